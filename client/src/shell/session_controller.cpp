/*
 * Drives the client from start-up to a signed-in session and back. start() connects the
 * application and session signals, then launches bootstrap(), which waits for the server, syncs
 * device data, restores and validates a kept session, and ends in phase ready or error. login()
 * and bootstrap() share _loadPostAuthState(), while logout() raises signOuts_ so that such work
 * stops if it was still waiting. Code that touches members after a co_await first tests a
 * QPointer, because the controller can be destroyed while the coroutine is suspended. State
 * changes are announced through notify().
 */
#include "shell/session_controller.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include "core/cache/app_cache_service.h"
#include "core/cache/app_user_db.h"
#include "core/net/pos_server_service.h"
#include "core/net/refusal_words.h"
#include "core/storage/main_db.h"
#include "core/util/display_words.h"
#include "shell/controls/snack.h"
#include "shell/pos_server_manager.h"
#include "shell/shell_hooks.h"

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcSession, "norvale.session")

SessionController*& registered() {
  // Returned by reference, so that registerInstance() can fill the slot and the destructor can
  // empty it.
  static SessionController* controller = nullptr;
  return controller;
}

const SnackOptions kFailure{.color = theme::danger, .icon = Icon::Error};

}  // namespace

SessionController::ServerAccess SessionController::defaultServerAccess() {
  ServerAccess access;
  access.waitUntilReady = [] { return PosServerManager::instance().waitUntilReady(); };
  access.retry = [] { return PosServerManager::instance().retry(); };
  access.checkHealth = [] { return POSServerService::checkHealth(); };
  return access;
}

SessionController::SessionController(ServerAccess server, SessionTimings timings, QObject* parent)
    : QObject(parent), server_(std::move(server)), timings_(timings) {}

SessionController::~SessionController() {
  // The stop step: no more lifecycle or session notices. The expiry callback would outlive
  // this object, so it goes too.
  disconnect(sessionListener_);
  disconnect(lifecycleListener_);
  if (started_) AuthRepository::instance().setSessionExpiredCallback(nullptr);
  // Only the registered controller empties the slot; one built directly with its own ServerAccess
  // leaves it as it is.
  if (registered() == this) registered() = nullptr;
}

SessionController& SessionController::registerInstance() {
  if (!registered()) {
    // The application object becomes the parent and deletes the controller. The slot is filled
    // before start() runs, so code reached from start() that calls instance() gets this object
    // instead of building a second one.
    registered() = new SessionController(defaultServerAccess(), {}, QCoreApplication::instance());
    registered()->start();
  }
  return *registered();
}

SessionController& SessionController::instance() { return registerInstance(); }

bool SessionController::isRegistered() { return registered() != nullptr; }

void SessionController::start() {
  if (started_) return;
  started_ = true;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycleListener_ = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) onApplicationActive();
    });
  }
  AuthRepository& auth = AuthRepository::instance();
  sessionListener_ = connect(&auth.sessionNotifier(), &ChangeNotifier::changed, this, [this] { _syncSessionState(); });
  QPointer<SessionController> self(this);
  // The callback holds a QPointer rather than a bare this, so a call after the controller is gone
  // does nothing.
  auth.setSessionExpiredCallback([self]() -> QCoro::Task<void> {
    if (self) co_await self->logout(true);
  });
  _syncSessionState();
  // Not awaited: a QCoro task begins at once and runs to its first suspension, then continues from
  // the event loop, so start() returns before start-up is complete.
  bootstrap();
}

void SessionController::setStatus(const QString& text) {
  statusText_ = text;
  notify();
}

void SessionController::setPhase(BootstrapPhase phase) {
  phase_ = phase;
  notify();
}

// Runs once unless forced; a forced run clears the earlier error and goes through all the steps
// again. Progress reaches observers through statusText_ and phase_.
QCoro::Task<void> SessionController::bootstrap(bool force) {
  QPointer<SessionController> self(this);
  if (_bootstrapped && !force) co_return;
  _bootstrapped = true;
  phase_ = BootstrapPhase::loading;
  errorText_.reset();
  lastLogoutExpired_ = false;
  notify();
  const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();

  std::optional<QString> failure;
  const auto ready = co_await _waitForServer();
  if (!self) co_return;
  if (!ready) failure = ready.error();

  if (!failure) {
    setStatus(QStringLiteral("Syncing device data..."));
    co_await _syncDeviceData();
    if (!self) co_return;

    setStatus(QStringLiteral("Restoring local session..."));
    AuthRepository& auth = AuthRepository::instance();
    // Phase ready does not mean signed in: having no session to restore, or a token that cannot be
    // freshened, also ends here, and without the minimum splash wait.
    if (!auth.restoreSession()) {
      setPhase(BootstrapPhase::ready);
      co_return;
    }
    const bool fresh = co_await auth.ensureFreshAccessToken();
    if (!self) co_return;
    if (!fresh) {
      setPhase(BootstrapPhase::ready);
      co_return;
    }

    setStatus(QStringLiteral("Validating session..."));
    const auto session = co_await auth.fetchCurrentSession();
    if (!self) co_return;
    if (!session) {
      // A session that cannot be validated counts as a start-up failure and shares the error path
      // below with a failed server wait.
      failure = session.error().message;
    } else {
      co_await _loadPostAuthState();
      if (!self) co_return;
      co_await _ensureMinimumSplashDuration(startedAt);
      if (!self) co_return;
      setPhase(BootstrapPhase::ready);
      co_return;
    }
  }

  // The successful paths have all returned by now, so failure holds a value.
  qCWarning(lcSession).noquote() << "Start-up failed:" << *failure;
  co_await _ensureMinimumSplashDuration(startedAt);
  if (!self) co_return;
  errorText_ = *failure;
  setPhase(BootstrapPhase::error);
}

QCoro::Task<std::expected<void, QString>> SessionController::_waitForServer() {
  QPointer<SessionController> self(this);
  setStatus(QStringLiteral("Starting POS Server..."));
  // The flag lasts from one bootstrap() to the next: the first run just waits, and a forced run
  // after a failed wait calls retry() first. Either function may be empty, in which case its step
  // is skipped; checkHealth is called without such a test and must be set.
  if (serverWaitFailed_ && server_.retry) {
    // The last wait failed: start the server over rather than wait for nothing.
    serverWaitFailed_ = false;
    co_await server_.retry();
    // The empty text is never shown: bootstrap() tests its own pointer to the same controller and
    // returns before reading the result.
    if (!self) co_return std::unexpected(QString());
  }
  if (server_.waitUntilReady) {
    const auto ready = co_await server_.waitUntilReady();
    if (!self) co_return std::unexpected(QString());
    if (!ready) {
      serverWaitFailed_ = true;
      co_return std::unexpected(plainErrorText(ready.error()));
    }
  }
  setStatus(QStringLiteral("Checking server health..."));
  // Tries up to healthChecks times and sleeps after each failed check, the last one included: with
  // 3 checks at 500 ms apart, the failure comes after 1500 ms plus the time of the checks
  // themselves.
  for (int attempt = 0; attempt < timings_.healthChecks; ++attempt) {
    const bool healthy = co_await server_.checkHealth();
    if (!self) co_return std::unexpected(QString());
    if (healthy) co_return {};
    co_await QCoro::sleepFor(timings_.healthInterval);
    if (!self) co_return std::unexpected(QString());
  }
  serverWaitFailed_ = true;
  co_return std::unexpected(plainErrorText(QStringLiteral("Local POS server is unavailable.")));
}

QCoro::Task<void> SessionController::_syncDeviceData() {
  QPointer<SessionController> self(this);
  auto refreshed = co_await PosConfigs::refreshConfigs();
  if (!self) co_return;
  PosConfigSnapshot snapshot;
  if (refreshed) {
    snapshot = std::move(*refreshed);
  } else {
    // When the refresh fails, start-up goes on with what getConfigs() returns instead of stopping.
    snapshot = co_await PosConfigs::getConfigs();
    if (!self) co_return;
  }
  applyConfigs(snapshot);
  notify();
  co_await AppUserDB::refresh();
}

// A snapshot without pairs leaves the licence data already in MainDB untouched, but still replaces
// the sync status and marks the configs as unread, which noStaffReasonFor() can report.
void SessionController::applyConfigs(const PosConfigSnapshot& snapshot) {
  configsRead_ = snapshot.hasPairs();
  if (snapshot.hasPairs()) MainDB::setLicenseData(snapshot.configs);
  syncStatus_ = snapshot.syncStatus;
}

QCoro::Task<void> SessionController::_loadPostAuthState() {
  QPointer<SessionController> self(this);
  // A sign-out while this work waits ends it: nothing of the signed-out session is loaded
  // after it (a late warm-up would run its reads without a session).
  const quint64 signOuts = signOuts_;
  co_await refreshConfigs();
  // signOuts_ is compared rather than isLoggedIn_, because a sign-out followed by a new sign-in
  // during the wait would leave isLoggedIn_ true although this work belongs to the earlier
  // session.
  if (!self || signOuts_ != signOuts) co_return;
  const auto staff = AuthRepository::instance().currentStaff();
  MainDB::setCurrentUserId(staff ? std::optional<QString>(staff->id) : std::nullopt);
  if (shellHooks().validateCurrentShift) {
    co_await shellHooks().validateCurrentShift();
    if (!self || signOuts_ != signOuts) co_return;
  }
  AppCacheService::warmUp();  // not awaited
}

QCoro::Task<void> SessionController::_ensureMinimumSplashDuration(qint64 startedAtMs) {
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startedAtMs;
  // With a minimum of 2000 ms, 1500 ms gone leaves a sleep of 500; after 2300 ms the rest is -300
  // and there is no sleep.
  const qint64 left = timings_.minimumSplash.count() - elapsed;
  if (left > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(left));
}

// Copies the repository's session into the fields shown to observers, so the staff member, the
// signed-in flag and MainDB's user id change together; without a session all three are cleared.
void SessionController::_syncSessionState() {
  const auto session = AuthRepository::instance().currentSession();
  currentStaff_ = session ? std::optional<AppUser>(session->staff) : std::nullopt;
  isLoggedIn_ = session.has_value();
  MainDB::setCurrentUserId(currentStaff_ ? std::optional<QString>(currentStaff_->id) : std::nullopt);
  notify();
}

// The strings are taken by value, so they live in the coroutine frame and outlast the caller's
// arguments across suspensions.
QCoro::Task<std::expected<void, AuthException>> SessionController::login(QString pin, QString staffId) {
  QPointer<SessionController> self(this);
  isLoggingIn_ = true;
  lastLogoutExpired_ = false;
  notify();

  const auto session = co_await AuthRepository::instance().login(pin, staffId);
  if (!self) co_return std::unexpected(AuthException{QStringLiteral("Sign-in interrupted."), true});
  if (!session) {
    AuthException error = session.error();
    // A transport error's own text goes to the log only, and both the snack and the caller get the
    // general sentence; a refusal keeps its message.
    if (error.transport) {
      qCWarning(lcSession).noquote() << "Sign-in failed:" << error.message;
      error.message = QStringLiteral("Unable to sign in. Check that the local server is reachable.");
    }
    snack(error.message, kFailure);
    isLoggingIn_ = false;
    notify();
    co_return std::unexpected(error);
  }
  const quint64 signOutsBefore = signOuts_;
  co_await _loadPostAuthState();
  // The sign-in itself had succeeded by this point, so the result is still success even though the
  // controller is gone.
  if (!self) co_return {};
  // isLoggingIn_ is left alone here: logout() has already cleared it, and a newer sign-in may have
  // set it again.
  if (signOuts_ != signOutsBefore) co_return {};  // the sign-out ended this sign-in already
  isLoggingIn_ = false;
  notify();
  co_return {};
}

QCoro::Task<void> SessionController::logout(bool expired) {
  QPointer<SessionController> self(this);
  // A sign-out ends a sign-in still loading its follow-up work: the sign-in screen that comes
  // back takes a PIN at once instead of waiting on that work.
  ++signOuts_;
  isLoggingIn_ = false;
  isLoggingOut_ = true;
  notify();
  AuthRepository& auth = AuthRepository::instance();
  // The expired path has no co_await, so it runs to its end in one go; the other one waits on the
  // repository and must test self afterwards.
  if (expired) {
    auth.clearSession();
  } else {
    co_await auth.logout();  // tells the server, then always clears the session
    if (!self) co_return;
  }
  // Runs after the session is cleared and before isLoggingOut_ drops, so observers see the
  // sign-out as finished only once the user id, shift, sale choices and caches have been reset.
  _resetLocalOperationalState();
  lastLogoutExpired_ = expired;
  isLoggingOut_ = false;
  phase_ = BootstrapPhase::ready;
  notify();
  if (expired) snack(QStringLiteral("Session expired. Please sign in again."), kFailure);
}

void SessionController::_resetLocalOperationalState() {
  MainDB::setCurrentUserId(std::nullopt);
  if (shellHooks().clearLocalShift) shellHooks().clearLocalShift();
  if (shellHooks().resetSaleChoices) shellHooks().resetSaleChoices();
  AppCacheService::clearAll();
}

// Does nothing when signed out. A failed refresh falls back to getConfigs() without a message,
// since this also runs unasked after sign-in and when the application becomes active.
QCoro::Task<void> SessionController::refreshConfigs() {
  QPointer<SessionController> self(this);
  if (!isLoggedIn_) co_return;
  isSyncing_ = true;
  notify();
  auto refreshed = co_await PosConfigs::refreshConfigs();
  if (!self) co_return;
  PosConfigSnapshot snapshot;
  if (refreshed) {
    snapshot = std::move(*refreshed);
  } else {
    snapshot = co_await PosConfigs::getConfigs();
    if (!self) co_return;
  }
  applyConfigs(snapshot);
  isSyncing_ = false;
  notify();
}

// Unlike refreshConfigs(), a failure here keeps the configs already applied and is told to the
// user.
QCoro::Task<void> SessionController::manualRefreshConfigs() {
  QPointer<SessionController> self(this);
  if (!isLoggedIn_) co_return;
  isSyncing_ = true;
  notify();
  const auto refreshed = co_await PosConfigs::refreshConfigs();
  if (!self) co_return;
  if (refreshed) {
    applyConfigs(*refreshed);
    snack(QStringLiteral("Configurations refreshed"));
  } else {
    snack(plainErrorText(refreshed.error()), kFailure);
  }
  isSyncing_ = false;
  notify();
}

// The first match wins: a running sync hides an earlier error, and an error hides the time of the
// last sync.
QString SessionController::syncStatusLabelFor(const std::optional<PosSyncStatus>& status) {
  if (!status) return QStringLiteral("Sync status unavailable");
  if (status->syncInProgress) return QStringLiteral("Sync in progress");
  if (status->lastSyncError && !status->lastSyncError->isEmpty()) {
    return QStringLiteral("Sync failed: ") + sentenceCase(*status->lastSyncError);
  }
  if (!status->lastSyncAt.isValid()) {
    if (status->active == false) return QStringLiteral("Cloud sync not set up");
    return QStringLiteral("Not synced yet");
  }
  // A sync of an earlier day names the day, so that an old sync does not pass for today's.
  const QDateTime at = status->lastSyncAt.toLocalTime();
  // Dates are compared in local time, so a sync at 23:50 is labelled with its day from midnight
  // on.
  if (at.date() != QDate::currentDate()) return QStringLiteral("Last sync ") + storeDateTime(at);
  return QStringLiteral("Last sync ") + storeTime(at);
}

QString SessionController::noStaffReasonFor(const std::optional<PosSyncStatus>& status, bool configsRead) {
  if (!configsRead || !status) {
    return QStringLiteral(
        "The settings of the local POS server could not be read, so it is not known whether "
        "staff were synced from the back office.");
  }
  if (status->syncInProgress)
    return QStringLiteral("Staff are being synced from the back office. Refresh in a moment.");
  if (status->lastSyncError && !status->lastSyncError->trimmed().isEmpty()) {
    return QStringLiteral("Staff could not be synced: the back office could not be reached. ") +
           refusalSentence(*status->lastSyncError);
  }
  // Tested before the sync time, so an inactive link is the reason given even when an earlier sync
  // is on record; syncStatusLabelFor() would show that sync's time instead.
  if (status->active == false) {
    return QStringLiteral("This POS is not linked to a back office account yet, so no staff have been synced.");
  }
  if (!status->lastSyncAt.isValid()) return QStringLiteral("No staff have been synced from the back office yet.");
  return QStringLiteral("The back office lists no active staff for this store.");
}

void SessionController::onApplicationActive() {
  if (isLoggedIn_) _refreshRemoteControlledState();
}

QCoro::Task<void> SessionController::_refreshRemoteControlledState() {
  QPointer<SessionController> self(this);
  const bool fresh = co_await AuthRepository::instance().ensureFreshAccessToken();
  if (!self) co_return;
  // isLoggedIn_ is read again because the session may have ended while the token was being
  // freshened.
  if (fresh && isLoggedIn_) co_await refreshConfigs();
}

}  // namespace norvale

#pragma once
// The process-wide session controller: carries the client from a cold start to a signed-in
// main shell and back. It runs the start-up sequence (wait for the local server, refresh the
// configuration snapshot and the staff list, validate a held session and load what follows a
// sign-in), signs staff in and out, mirrors the staff session into its own values and the main
// box, keeps the configuration snapshot fresh and words the synchronisation state.
//
// The start-up router picks what the window shows from its values.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "core/session/app_user.h"
#include "core/session/auth_repository.h"
#include "core/storage/pos_configs.h"

namespace norvale {

enum class BootstrapPhase { idle, loading, error, ready };

struct SessionTimings {
  int healthChecks = 20;                          // after the server is ready
  std::chrono::milliseconds healthInterval{500};  // after each unhealthy answer
  std::chrono::milliseconds minimumSplash{1400};  // a validation or a failure stays this long
};

class SessionController : public QObject {
  Q_OBJECT

 public:
  // How the controller reaches the server manager and the health check; the defaults are the
  // process's manager and the server link.
  struct ServerAccess {
    // Waits until a healthy server is known; an error when none will come without a retry.
    std::function<QCoro::Task<std::expected<void, QString>>()> waitUntilReady;
    // Starts the server over after a failed wait.
    std::function<QCoro::Task<void>()> retry;
    std::function<QCoro::Task<bool>()> checkHealth;
  };
  static ServerAccess defaultServerAccess();

  explicit SessionController(ServerAccess server = defaultServerAccess(), SessionTimings timings = {},
                             QObject* parent = nullptr);
  ~SessionController() override;

  // Registers the one controller of the process and runs its start steps; a second call is
  // ignored.
  static SessionController& registerInstance();
  static SessionController& instance();
  static bool isRegistered();

  // The start steps: watch the application's state (resume hook) and the session, install the
  // expiry callback, mirror the session once and start bootstrap() without waiting.
  void start();

  // --- values (changed() after any change) ---
  BootstrapPhase phase() const { return phase_; }
  const QString& statusText() const { return statusText_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  bool isLoggedIn() const { return isLoggedIn_; }
  bool isLoggingIn() const { return isLoggingIn_; }
  bool isLoggingOut() const { return isLoggingOut_; }
  bool isSyncing() const { return isSyncing_; }
  bool lastLogoutExpired() const { return lastLogoutExpired_; }
  const std::optional<AppUser>& currentStaff() const { return currentStaff_; }
  const std::optional<PosSyncStatus>& syncStatus() const { return syncStatus_; }

  // The start-up sequence; runs once unless `force`. A forced run after a failed wait for the
  // server first starts the server over.
  QCoro::Task<void> bootstrap(bool force = false);
  // Signs the staff member in. The error (also shown in a red message) is the server's refusal,
  // "Login failed. Check the staff ID and PIN." or "Unable to sign in. Check that the local
  // server is reachable.".
  QCoro::Task<std::expected<void, AuthException>> login(QString pin, QString staffId);
  // Signs out (when `expired`, only locally, with the expiry message). Always clears every
  // local trace of the session.
  QCoro::Task<void> logout(bool expired = false);
  // Silent refresh of the configuration snapshot while signed in.
  QCoro::Task<void> refreshConfigs();
  // The same with messages (the sync chip's refresh button).
  QCoro::Task<void> manualRefreshConfigs();
  // The sync chip's text.
  QString syncStatusLabel() const { return syncStatusLabelFor(syncStatus_); }
  // Why no staff may be there to sign in, from what the server said of its last synchronisation
  // with the back office: not reached (with its error), not set up, not synced yet, still
  // syncing, or synced with no active staff.
  QString noStaffReason() const { return noStaffReasonFor(syncStatus_, configsRead_); }
  static QString noStaffReasonFor(const std::optional<PosSyncStatus>& status, bool configsRead);
  // "Sync status unavailable", "Sync in progress", the last error, or "Last sync hh:mm AM".
  static QString syncStatusLabelFor(const std::optional<PosSyncStatus>& status);

  // The application came back to the foreground: renew the token and refresh quietly.
  void onApplicationActive();

  const SessionTimings& timings() const { return timings_; }

 signals:
  void changed();

 private:
  QCoro::Task<std::expected<void, QString>> _waitForServer();
  QCoro::Task<void> _syncDeviceData();
  // Takes the settings and the sync state a read of the server's configuration gave.
  void applyConfigs(const PosConfigSnapshot& snapshot);
  QCoro::Task<void> _loadPostAuthState();
  QCoro::Task<void> _ensureMinimumSplashDuration(qint64 startedAtMs);
  QCoro::Task<void> _refreshRemoteControlledState();
  void _syncSessionState();
  void _resetLocalOperationalState();
  void setStatus(const QString& text);
  void setPhase(BootstrapPhase phase);
  void notify() { emit changed(); }

  ServerAccess server_;
  SessionTimings timings_;
  bool started_ = false;
  bool _bootstrapped = false;
  bool serverWaitFailed_ = false;
  QMetaObject::Connection sessionListener_;
  QMetaObject::Connection lifecycleListener_;

  BootstrapPhase phase_ = BootstrapPhase::idle;
  QString statusText_ = QStringLiteral("Starting POS server...");
  std::optional<QString> errorText_;
  bool isLoggedIn_ = false;
  bool isLoggingIn_ = false;
  // Raised by every sign-out: a sign-in whose follow-up work a sign-out overtook leaves the
  // state alone when that work ends.
  quint64 signOuts_ = 0;
  bool isLoggingOut_ = false;
  bool isSyncing_ = false;
  bool lastLogoutExpired_ = false;
  std::optional<AppUser> currentStaff_;
  std::optional<PosSyncStatus> syncStatus_;
  bool configsRead_ = false;  // the server's settings (and its sync state with them) were read
};

// The text of an error the client raises with a plain message.
inline QString plainErrorText(const QString& message) { return QStringLiteral("Exception: ") + message; }

}  // namespace norvale

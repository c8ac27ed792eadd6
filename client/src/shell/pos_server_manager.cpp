/*
 * Keeps a POS server available on one local port, either by adopting one that already answers its
 * health check or by installing and launching its own child process. A start checks health, clears
 * a stale listener, launches the program and leaves a monitor running; an unexpected exit or a
 * failed check leads to a restart. The steps are coroutines sharing the state flags:
 * notifyChange() wakes those that sleep, while stopRequested_ and crashGeneration_ tell them to
 * give up. The manager may be deleted during a wait, so they test a QPointer to it before touching
 * members again.
 */
#include "shell/pos_server_manager.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

#include "platform/server_port.h"
#include "platform/stale_server.h"
#include "shell/server_program.h"

namespace norvale {
namespace {

Q_LOGGING_CATEGORY(lcServer, "norvale.server")

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr auto kPollCap = 250ms;  // waits look again at least this often, should a change go unnoticed

// The client's environment, but the server always listens on the port the client calls: an
// inherited PORT would send it elsewhere, and every health check would fail.
QProcessEnvironment serverEnvironment(int port) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("PORT"));
  // For the default port the variable stays unset and the server is left to its own default.
  if (port != kDefaultServerPort) environment.insert(QStringLiteral("PORT"), QString::number(port));
  return environment;
}

// Three significant digits without trailing zeros: 1500 ms gives "1.5" and 30000 ms gives "30".
QString seconds(milliseconds duration) { return QString::number(duration.count() / 1000.0, 'g', 3); }

}  // namespace

PosServerManager::Options PosServerManager::defaultOptions() {
  Options options;
  options.programSource = bundledServerProgram();
  options.supportFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  options.port = serverPort();
  return options;
}

PosServerManager& PosServerManager::instance() {
  // The application object owns the manager, so its destructor, which ends a child still running,
  // runs when the application is torn down.
  static PosServerManager* manager = new PosServerManager(defaultOptions(), QCoreApplication::instance());
  return *manager;
}

namespace {
QString serverLogPathOf(const PosServerManager::Options& options) {
  return options.serverLogPath.isEmpty() ? QDir(options.supportFolder).filePath(QStringLiteral("logs/pos-server.log"))
                                         : options.serverLogPath;
}
}  // namespace

PosServerManager::PosServerManager(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), serverLog_(serverLogPathOf(options_), options_.serverLog) {
  // Options left open are filled in here: a port of 0 or less and a missing stale-server helper
  // get the platform's own.
  if (options_.port <= 0) options_.port = serverPort();
  if (!options_.staleServer) options_.staleServer = makeStaleServer();
  // Both the program that _startServer() launches and the one a listener must be running before
  // cleanupStaleServer() ends it.
  programPath_ = QDir(options_.supportFolder).filePath(serverProgramName());
}

PosServerManager::~PosServerManager() {
  if (_process) {
    // Disconnected before the kill: the exit would otherwise reach onProcessFinished() on an
    // object being destroyed, and schedule a restart.
    _process->disconnect(this);
    if (_process->state() != QProcess::NotRunning) {
      qCWarning(lcServer).noquote()
          << QStringLiteral("Killing POS server (PID: %1) left running at exit.").arg(_process->processId());
      _process->kill();
      // A blocking wait, bounded by killWait, because a destructor cannot await.
      _process->waitForFinished(static_cast<int>(options_.timings.killWait.count()));
    }
  }
}

// An empty function brings back the HTTP check, since checkHealth() looks at the option on each
// call.
void PosServerManager::setHealthCheck(HealthCheck check) { options_.healthCheck = std::move(check); }

qint64 PosServerManager::serverPid() const { return _process ? _process->processId() : 0; }

QCoro::Task<> PosServerManager::initializeAndStart() {
  QPointer<PosServerManager> self(this);
  // A new start takes back an earlier shutdown and clears the old failure, which would make
  // waitUntilReady() give up at once.
  stopRequested_ = false;
  setFailure({});
  if (_isRunning || isStarting_) {  // its own server is there or on its way; the monitor reports it
    _ensureHealthMonitorRunning();
    co_return;
  }

  const bool healthy = co_await checkHealth();
  // shutdown() may have run during the wait, so the stop flag is read again after each await.
  if (!self || stopRequested_) co_return;
  if (healthy) {
    qCInfo(lcServer) << "Existing POS server is already healthy. Reusing it.";
    // Remembered so that shutdown() leaves this server running: it was not started here.
    _reusingExternalServer = true;
    setReady(true);
    _ensureHealthMonitorRunning();
    co_return;
  }

  co_await cleanupStaleServer(false);
  if (!self || stopRequested_) co_return;

  // Installed after the cleanup, because a stale server may still be running from the very file
  // that the copy replaces.
  const auto program = installServerProgram(options_.programSource, options_.supportFolder);
  if (!program) {
    qCWarning(lcServer).noquote() << "Failed to initialize POS server:" << program.error();
    setFailure(QStringLiteral("The POS server could not be installed: %1").arg(program.error()));
    co_return;
  }
  co_await _startServer();  // the copy is programPath_
  if (!self || stopRequested_) co_return;
  _ensureHealthMonitorRunning();
}

// Launches the installed program unless a healthy server has turned up. It is also entered
// directly by the crash restart and by _restartServer(), so it repeats the health check and the
// cleanup rather than rely on initializeAndStart().
QCoro::Task<> PosServerManager::_startServer() {
  QPointer<PosServerManager> self(this);
  if (_isRunning || isStarting_) co_return;
  // Set before the first await, so that a second caller returns instead of launching another
  // process. The paths out of here must clear it, or no later start would get through.
  isStarting_ = true;

  const bool healthy = co_await checkHealth();
  if (!self) co_return;
  if (stopRequested_) {
    isStarting_ = false;
    co_return;
  }
  if (healthy) {
    qCInfo(lcServer) << "POS server became healthy before launch. Skipping spawn.";
    _reusingExternalServer = true;
    isStarting_ = false;
    setReady(true);
    co_return;
  }
  co_await cleanupStaleServer(false);
  if (!self) co_return;
  if (stopRequested_) {
    isStarting_ = false;
    co_return;
  }

  qCInfo(lcServer) << "Starting POS server...";
  auto* process = new QProcess(this);
  process->setProgram(programPath_);
  process->setArguments({});
  process->setWorkingDirectory(options_.supportFolder);
  process->setProcessEnvironment(serverEnvironment(options_.port));
  // A line per request comes on the output stream: into the bounded file, as it comes.
  connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { keepServerOutput(process); });
  connect(process, &QProcess::readyReadStandardError, this, [this, process] { keepServerOutput(process); });
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
    onProcessFinished(process, exitCode, status == QProcess::CrashExit);
  });
  connect(process, &QProcess::started, this, &PosServerManager::notifyChange);
  connect(process, &QProcess::errorOccurred, this, &PosServerManager::notifyChange);

  // An exit during the wait below has the process deleted by onProcessFinished(); the guard then
  // turns null.
  QPointer<QProcess> guard(process);
  _process = process;
  expectedExit_ = false;
  setReady(false);
  process->start(QIODevice::ReadOnly);
  QElapsedTimer starting;
  starting.start();
  // The started and errorOccurred signals end the sleep early through notifyChange(), so the limit
  // matters only when neither comes.
  while (guard && guard->state() == QProcess::Starting && starting.elapsed() < options_.timings.startLimit.count()) {
    co_await sleepUnlessChanged(kPollCap);
    if (!self) co_return;
  }
  isStarting_ = false;
  if (!guard || _process != guard) co_return;  // it has ended already, and its exit was handled
  // Either the launch failed, for which QProcess emits no finished signal, or it is still starting
  // at the limit. Both are cleaned up here.
  if (guard->state() != QProcess::Running) {
    const QString error = guard->errorString();
    qCWarning(lcServer).noquote() << "Failed to start POS server process:" << error;
    // Disconnected first, so that the kill is not taken for a crash and answered with a restart.
    guard->disconnect(this);
    guard->kill();
    guard->deleteLater();
    _process = nullptr;
    _isRunning = false;
    setFailure(QStringLiteral("The POS server could not be started: %1").arg(error));
    co_return;
  }
  _isRunning = true;
  _reusingExternalServer = false;
  // Measures both the start-up grace of the health monitor and how long the server ran before it
  // exited.
  startClock_.start();
  qCInfo(lcServer) << "POS server started with PID:" << guard->processId();
  qCInfo(lcServer).noquote() << "POS server output is kept in" << serverLog_.path();
  emit serverStarted(guard->processId());
  // Wakes a sleeping monitor, which then polls at the short start-up interval. Running does not
  // mean ready: only a passed health check sets that.
  notifyChange();
}

// Drains both streams into the log file, and copies the error stream to the debug log. It runs on
// each ready signal and once more at exit.
void PosServerManager::keepServerOutput(QProcess* process) {
  if (const QByteArray out = process->readAllStandardOutput(); !out.isEmpty()) serverLog_.append(out);
  if (const QByteArray err = process->readAllStandardError(); !err.isEmpty()) {
    serverLog_.append(err);
    qCDebug(lcServer).noquote() << "[POS Server ERR]:" << QString::fromUtf8(err).trimmed();
  }
}

// Handles the end of a child process: clears the state, tells listeners, and schedules a restart
// unless the exit was wanted.
void PosServerManager::onProcessFinished(QProcess* process, int exitCode, bool crashed) {
  keepServerOutput(process);  // its last lines, written as it stopped
  process->deleteLater();
  // A process that is no longer the current one only has its output saved; its exit must not reset
  // the state of its successor.
  if (process != _process) return;
  const qint64 ranFor = startClock_.isValid() ? startClock_.elapsed() : 0;
  qCInfo(lcServer) << "POS server exited with code:" << exitCode << (crashed ? "(crashed)" : "");
  // Cleared before the signals go out, so that their receivers already see the server as stopped.
  _process = nullptr;
  _isRunning = false;
  setReady(false);
  emit serverExited(exitCode);
  notifyChange();

  // Read and cleared together: the mark set by stopProcess() covers this one exit, and a later
  // crash must count as a crash.
  const bool expected = expectedExit_;
  expectedExit_ = false;
  if (expected || stopRequested_ || _crashRestartScheduled) return;

  // Quick exits one after another (a port in use, a broken data folder) back off.
  const auto& t = options_.timings;
  // A run of at least stableRun starts the count again. With a crashRestartDelay of 2 s, for
  // example, quick exits wait 2, 4, 8 s and so on up to crashRestartDelayMax. The limit of 20
  // doublings keeps the shift and the product from overflowing before the maximum is applied.
  if (ranFor >= t.stableRun.count()) quickExits_ = 0;
  const int doublings = std::min(quickExits_, 20);
  const milliseconds delay =
      std::min<milliseconds>(t.crashRestartDelay * (qint64(1) << doublings), t.crashRestartDelayMax);
  ++quickExits_;
  lastProblem_ = crashed ? QStringLiteral("The POS server stopped unexpectedly.")
                         : QStringLiteral("The POS server exited with code %1.").arg(exitCode);
  _crashRestartScheduled = true;
  qCWarning(lcServer).noquote()
      << QStringLiteral("POS server crashed unexpectedly. Attempting to restart in %1 seconds...").arg(seconds(delay));
  emit crashRestartScheduled(static_cast<int>(delay.count()));
  // Not awaited: it runs on by itself, carrying the generation that is current now.
  crashRestartAfter(delay, crashGeneration_);
}

QCoro::Task<> PosServerManager::crashRestartAfter(milliseconds delay, int generation) {
  QPointer<PosServerManager> self(this);
  // notifyChange() does not shorten this sleep. A stop or a retry raises crashGeneration_ instead,
  // and the old wait finds on waking that its number no longer matches.
  co_await QCoro::sleepFor(delay);
  if (!self || generation != crashGeneration_) co_return;  // a stop or a retry took over
  _crashRestartScheduled = false;
  if (stopRequested_) co_return;
  co_await _startServer();
}

QCoro::Task<> PosServerManager::shutdown() {
  // Set before anything else, so that a coroutine woken by the calls below already sees the stop.
  stopRequested_ = true;
  ++crashGeneration_;
  _crashRestartScheduled = false;
  setReady(false);
  notifyChange();  // the monitor ends now rather than at its next turn
  if (_reusingExternalServer) {
    _reusingExternalServer = false;
    co_return;  // the outside server keeps running
  }
  co_await stopProcess();
}

// Asks the child to end, waits up to terminateWait, then kills it and waits up to killWait.
// Without a running child it returns at once.
QCoro::Task<> PosServerManager::stopProcess() {
  QPointer<PosServerManager> self(this);
  QPointer<QProcess> process = _process;
  // A null pointer counts as exited too, since onProcessFinished() has the process deleted.
  const auto exited = [&process] { return !process || process->state() == QProcess::NotRunning; };
  if (exited()) {
    _isRunning = false;
    co_return;
  }
  const auto& t = options_.timings;
  qCInfo(lcServer).noquote() << QStringLiteral("Shutting down POS server (PID: %1)...").arg(process->processId());
  // Must be set before terminate(), or onProcessFinished() would schedule a crash restart.
  expectedExit_ = true;
  process->terminate();
  QElapsedTimer clock;
  clock.start();
  while (!exited() && clock.elapsed() < t.terminateWait.count()) {
    co_await sleepUnlessChanged(kPollCap);
    if (!self) co_return;
  }
  if (!exited()) {
    qCWarning(lcServer) << "Force killing POS server...";
    process->kill();
    clock.restart();
    while (!exited() && clock.elapsed() < t.killWait.count()) {
      co_await sleepUnlessChanged(kPollCap);
      if (!self) co_return;
    }
    if (!exited()) qCWarning(lcServer) << "POS server did not exit after SIGKILL.";
  }
  if (exited()) {
    _isRunning = false;
    // Compared first, because another process may have taken its place during the wait.
    if (_process == process) _process = nullptr;
  }
}

QCoro::Task<> PosServerManager::_restartServer() {
  QPointer<PosServerManager> self(this);
  // The monitor and retry() can both ask for a restart; the second one returns while the first is
  // under way.
  if (_isRestarting) co_return;
  _isRestarting = true;
  qCInfo(lcServer) << "Restarting POS Server...";
  setReady(false);
  // An outside server that failed its check is given up here. It is no child of ours, so
  // stopProcess() passes over it and the cleanup below deals with its listener.
  _reusingExternalServer = false;
  co_await stopProcess();
  if (!self) co_return;
  co_await QCoro::sleepFor(options_.timings.restartPause);
  if (!self) co_return;
  if (!stopRequested_) {
    // Health is asked first this time, as a server may have recovered during the pause. The
    // cleanup then leaves it alone and _startServer() adopts it.
    co_await cleanupStaleServer(true);
    if (!self) co_return;
    if (!stopRequested_) co_await _startServer();
    if (!self) co_return;
  }
  _isRestarting = false;
}

void PosServerManager::_ensureHealthMonitorRunning() {
  if (_monitorStarted) return;
  _monitorStarted = true;
  _monitorHealth();
}

QCoro::Task<> PosServerManager::_monitorHealth() {
  QPointer<PosServerManager> self(this);
  // This refers into the manager, so after an await it may be used only once self has been
  // checked.
  const auto& t = options_.timings;
  co_await QCoro::sleepFor(t.firstCheck);
  while (self && !stopRequested_) {
    // With no server there is nothing to check: a crash restart may be pending, and the loop just
    // waits for its next turn.
    if (_isRunning || _reusingExternalServer) {
      const bool healthy = co_await checkHealth();
      if (!self) co_return;
      if (stopRequested_) break;
      if (healthy) {
        setReady(true);
      } else if (_isRunning && startClock_.isValid() && startClock_.elapsed() < t.startupGrace.count()) {
        // Still starting (migrating the database, synchronising): not a failure yet.
      } else if (_isRunning || _reusingExternalServer) {
        // Reached only if the server is still there after the check; one that exited meanwhile is
        // left to its crash restart.
        qCWarning(lcServer) << "POS server health check failed.";
        lastProblem_ = QStringLiteral("The POS server did not answer its health check.");
        co_await _restartServer();
        if (!self) co_return;
      }
    }
    // A server of our own that is not ready yet is looked at more often, so that readiness is
    // noticed soon.
    const milliseconds wait = (_isRunning && !ready_) ? t.startupPoll : t.monitorInterval;
    co_await sleepUnlessChanged(wait);
  }
  // Lets the next initializeAndStart() begin a new monitor after this one has ended.
  if (self) _monitorStarted = false;
}

// Frees the port from a server left over by an earlier run. Callers that have just checked health
// pass false to save a second request.
QCoro::Task<> PosServerManager::cleanupStaleServer(bool checkHealthFirst) {
  QPointer<PosServerManager> self(this);
  if (checkHealthFirst) {
    const bool healthy = co_await checkHealth();
    if (!self || healthy) co_return;  // a healthy server is not stale
  }
  const auto port = static_cast<quint16>(options_.port);
  const auto listener = options_.staleServer->listenerOn(port);
  if (!listener || (_process && listener->pid == _process->processId())) co_return;  // none, or its own
  const QString name =
      listener->program.isEmpty() ? QStringLiteral("unknown") : QFileInfo(listener->program).fileName();
  const QString pid = listener->pid > 0 ? QString::number(listener->pid) : QStringLiteral("unknown");

  // Only a listener with a known PID that runs our own installed program is ended. Anything else
  // on the port is reported as a failure, which ends waitUntilReady() at once.
  if (listener->pid <= 0 || !isSameProgram(listener->program, programPath_)) {
    qCWarning(lcServer).noquote()
        << QStringLiteral("Port %1 is owned by PID %2 (%3); not terminating.").arg(port).arg(pid, name);
    setFailure(QStringLiteral("Port %1 is used by another program (%2, PID %3).").arg(port).arg(name, pid));
    co_return;
  }

  qCWarning(lcServer).noquote() << QStringLiteral(
                                       "Port %1 is occupied by stale %2 (PID: %3). Terminating before restart.")
                                       .arg(port)
                                       .arg(name, pid);
  co_await options_.staleServer->end(*listener, programPath_, options_.timings.terminateWait);
  if (!self) co_return;
  // The port can stay taken for a moment after the process ends, so it is looked at up to
  // portChecks times. No listener, or one with another PID, ends the wait.
  for (int i = 0; i < options_.timings.portChecks; ++i) {
    co_await QCoro::sleepFor(options_.timings.portCheckInterval);
    if (!self) co_return;
    const auto now = options_.staleServer->listenerOn(port);
    if (!now || now->pid != listener->pid) co_return;
  }
  qCWarning(lcServer).noquote()
      << QStringLiteral("PID %1 still appears to own port %2 after termination.").arg(pid).arg(port);
  // Noted as a problem and not as a failure: waiters carry on, and see this text only if their
  // time runs out.
  lastProblem_ = QStringLiteral("A stale POS server (PID %1) still holds port %2.").arg(pid).arg(port);
}

// Starts over on request, also after a shutdown. A running server is kept if it is healthy or
// within its start-up grace and restarted otherwise; with none running, the whole start is
// repeated.
QCoro::Task<> PosServerManager::retry() {
  QPointer<PosServerManager> self(this);
  quickExits_ = 0;
  lastProblem_.clear();
  setFailure({});
  stopRequested_ = false;
  if (_isRunning) {
    const bool healthy = co_await checkHealth();
    if (!self) co_return;
    if (healthy) {
      setReady(true);
      co_return;
    }
    if (startClock_.elapsed() < options_.timings.startupGrace.count()) co_return;  // still starting
    co_await _restartServer();
    co_return;
  }
  ++crashGeneration_;  // a pending crash restart would only start the same server again
  _crashRestartScheduled = false;
  co_await initializeAndStart();
}

// Sleeps until a state change or the limit and looks again each time. Only failure_ ends the wait
// early; lastProblem_ may still be overcome by a restart, so it is merely added to the timeout
// message.
QCoro::Task<std::expected<void, QString>> PosServerManager::waitUntilReady() {
  QPointer<PosServerManager> self(this);
  const milliseconds limit = options_.timings.readyLimit;
  QElapsedTimer clock;
  clock.start();
  while (true) {
    if (ready_) co_return {};
    if (!failure_.isEmpty()) co_return std::unexpected(failure_);
    const milliseconds left = limit - milliseconds(clock.elapsed());
    if (left <= 0ms) break;
    co_await sleepUnlessChanged(left);
    if (!self) co_return std::unexpected(QStringLiteral("The POS server manager has stopped."));
  }
  QString message = QStringLiteral("The POS server did not become ready within %1 seconds.").arg(seconds(limit));
  if (!lastProblem_.isEmpty()) message += QLatin1Char(' ') + lastProblem_;
  co_return std::unexpected(message);
}

void PosServerManager::setReady(bool ready) {
  // Done even when readiness does not change, so that a healthy server never leaves an old failure
  // standing.
  if (ready) failure_.clear();
  if (ready == ready_) return;
  ready_ = ready;
  if (ready) lastProblem_.clear();
  emit readyChanged(ready);
  notifyChange();
}

// An empty message clears the failure without emitting failed(), and lastProblem_ keeps its text.
// Repeating the same message does nothing.
void PosServerManager::setFailure(const QString& message) {
  if (message == failure_) return;
  failure_ = message;
  if (!message.isEmpty()) {
    lastProblem_ = message;
    emit failed(message);
  }
  notifyChange();
}

QCoro::Task<> PosServerManager::sleepUnlessChanged(milliseconds duration) {
  QPointer<PosServerManager> self(this);
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(duration);
  // The timer lives in this coroutine's frame, so the list holds its address only while the
  // coroutine sleeps; the entry must go before the frame does.
  sleepers_.append(&timer);
  co_await timer;
  if (self) sleepers_.removeOne(&timer);
}

void PosServerManager::notifyChange() {
  emit stateChanged();
  // Cut the sleeps short; a timer that has fired already is on its way to resume its sleeper.
  for (QTimer* timer : std::as_const(sleepers_)) {
    // Restarted with 0 rather than resumed directly: the sleeper continues from the event loop,
    // after the caller has finished changing the state.
    if (timer->isActive()) timer->start(0);
  }
}

QCoro::Task<bool> PosServerManager::checkHealth() {
  if (options_.healthCheck) co_return co_await options_.healthCheck();
  co_return co_await defaultHealthCheck();
}

QCoro::Task<bool> PosServerManager::defaultHealthCheck() {
  QPointer<PosServerManager> self(this);
  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    // The server is on this machine, and a system proxy must not be asked for the loopback
    // address.
    network_->setProxy(QNetworkProxy::NoProxy);
  }
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(options_.port)));
  QPointer<QNetworkReply> reply = network_->get(request);
  // Aborting finishes the reply, which resumes the await below, so a silent server cannot hold up
  // the check beyond healthTimeout.
  QTimer::singleShot(options_.timings.healthTimeout, reply.data(), [reply] {
    if (reply) reply->abort();
  });
  co_await reply.data();
  if (!self || !reply) co_return false;
  reply->deleteLater();
  // Without an HTTP answer, as on a refused connection, the attribute is missing and toInt() gives
  // 0.
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return false;
  const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
  // Passes for {"success": true, "data": {"status": "ok"}}. A body that is not JSON parses to an
  // empty object and fails, as does a missing field.
  co_return body.value(QStringLiteral("success")).toBool() &&
      body.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toString() == QLatin1String("ok");
}

}  // namespace norvale

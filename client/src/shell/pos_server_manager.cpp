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
  if (port != kDefaultServerPort) environment.insert(QStringLiteral("PORT"), QString::number(port));
  return environment;
}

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
    : QObject(parent), _options(std::move(options)), _serverLog(serverLogPathOf(_options), _options.serverLog) {
  if (_options.port <= 0) _options.port = serverPort();
  if (!_options.staleServer) _options.staleServer = makeStaleServer();
  _programPath = QDir(_options.supportFolder).filePath(serverProgramName());
}

PosServerManager::~PosServerManager() {
  if (_process) {
    _process->disconnect(this);
    if (_process->state() != QProcess::NotRunning) {
      qCWarning(lcServer).noquote()
          << QStringLiteral("Killing POS server (PID: %1) left running at exit.").arg(_process->processId());
      _process->kill();
      _process->waitForFinished(static_cast<int>(_options.timings.killWait.count()));
    }
  }
}

void PosServerManager::setHealthCheck(HealthCheck check) { _options.healthCheck = std::move(check); }

qint64 PosServerManager::serverPid() const { return _process ? _process->processId() : 0; }

QCoro::Task<> PosServerManager::initializeAndStart() {
  QPointer<PosServerManager> self(this);
  _stopRequested = false;
  _setFailure({});
  if (_isRunning || _isStarting) {  // its own server is there or on its way; the monitor reports it
    _ensureHealthMonitorRunning();
    co_return;
  }

  const bool healthy = co_await _checkHealth();
  if (!self || _stopRequested) co_return;
  if (healthy) {
    qCInfo(lcServer) << "Existing POS server is already healthy. Reusing it.";
    _reusingExternalServer = true;
    _setReady(true);
    _ensureHealthMonitorRunning();
    co_return;
  }

  co_await _cleanupStaleServer(false);
  if (!self || _stopRequested) co_return;

  const auto program = installServerProgram(_options.programSource, _options.supportFolder);
  if (!program) {
    qCWarning(lcServer).noquote() << "Failed to initialize POS server:" << program.error();
    _setFailure(QStringLiteral("The POS server could not be installed: %1").arg(program.error()));
    co_return;
  }
  co_await _startServer();  // the copy is _programPath
  if (!self || _stopRequested) co_return;
  _ensureHealthMonitorRunning();
}

QCoro::Task<> PosServerManager::_startServer() {
  QPointer<PosServerManager> self(this);
  if (_isRunning || _isStarting) co_return;
  _isStarting = true;

  const bool healthy = co_await _checkHealth();
  if (!self) co_return;
  if (_stopRequested) {
    _isStarting = false;
    co_return;
  }
  if (healthy) {
    qCInfo(lcServer) << "POS server became healthy before launch. Skipping spawn.";
    _reusingExternalServer = true;
    _isStarting = false;
    _setReady(true);
    co_return;
  }
  co_await _cleanupStaleServer(false);
  if (!self) co_return;
  if (_stopRequested) {
    _isStarting = false;
    co_return;
  }

  qCInfo(lcServer) << "Starting POS server...";
  auto* process = new QProcess(this);
  process->setProgram(_programPath);
  process->setArguments({});
  process->setWorkingDirectory(_options.supportFolder);
  process->setProcessEnvironment(serverEnvironment(_options.port));
  // A line per request comes on the output stream: into the bounded file, as it comes.
  connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { _keepServerOutput(process); });
  connect(process, &QProcess::readyReadStandardError, this, [this, process] { _keepServerOutput(process); });
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
    _onProcessFinished(process, exitCode, status == QProcess::CrashExit);
  });
  connect(process, &QProcess::started, this, &PosServerManager::_notifyChange);
  connect(process, &QProcess::errorOccurred, this, &PosServerManager::_notifyChange);

  QPointer<QProcess> guard(process);
  _process = process;
  _expectedExit = false;
  _setReady(false);
  process->start(QIODevice::ReadOnly);
  QElapsedTimer starting;
  starting.start();
  while (guard && guard->state() == QProcess::Starting && starting.elapsed() < _options.timings.startLimit.count()) {
    co_await _sleepUnlessChanged(kPollCap);
    if (!self) co_return;
  }
  _isStarting = false;
  if (!guard || _process != guard) co_return;  // it has ended already, and its exit was handled
  if (guard->state() != QProcess::Running) {
    const QString error = guard->errorString();
    qCWarning(lcServer).noquote() << "Failed to start POS server process:" << error;
    guard->disconnect(this);
    guard->kill();
    guard->deleteLater();
    _process = nullptr;
    _isRunning = false;
    _setFailure(QStringLiteral("The POS server could not be started: %1").arg(error));
    co_return;
  }
  _isRunning = true;
  _reusingExternalServer = false;
  _startClock.start();
  qCInfo(lcServer) << "POS server started with PID:" << guard->processId();
  qCInfo(lcServer).noquote() << "POS server output is kept in" << _serverLog.path();
  emit serverStarted(guard->processId());
  _notifyChange();
}

void PosServerManager::_keepServerOutput(QProcess* process) {
  if (const QByteArray out = process->readAllStandardOutput(); !out.isEmpty()) _serverLog.append(out);
  if (const QByteArray err = process->readAllStandardError(); !err.isEmpty()) {
    _serverLog.append(err);
    qCDebug(lcServer).noquote() << "[POS Server ERR]:" << QString::fromUtf8(err).trimmed();
  }
}

void PosServerManager::_onProcessFinished(QProcess* process, int exitCode, bool crashed) {
  _keepServerOutput(process);  // its last lines, written as it stopped
  process->deleteLater();
  if (process != _process) return;
  const qint64 ranFor = _startClock.isValid() ? _startClock.elapsed() : 0;
  qCInfo(lcServer) << "POS server exited with code:" << exitCode << (crashed ? "(crashed)" : "");
  _process = nullptr;
  _isRunning = false;
  _setReady(false);
  emit serverExited(exitCode);
  _notifyChange();

  const bool expected = _expectedExit;
  _expectedExit = false;
  if (expected || _stopRequested || _crashRestartScheduled) return;

  // Quick exits one after another (a port in use, a broken data folder) back off.
  const auto& t = _options.timings;
  if (ranFor >= t.stableRun.count()) _quickExits = 0;
  const int doublings = std::min(_quickExits, 20);
  const milliseconds delay =
      std::min<milliseconds>(t.crashRestartDelay * (qint64(1) << doublings), t.crashRestartDelayMax);
  ++_quickExits;
  _lastProblem = crashed ? QStringLiteral("The POS server stopped unexpectedly.")
                         : QStringLiteral("The POS server exited with code %1.").arg(exitCode);
  _crashRestartScheduled = true;
  qCWarning(lcServer).noquote()
      << QStringLiteral("POS server crashed unexpectedly. Attempting to restart in %1 seconds...").arg(seconds(delay));
  emit crashRestartScheduled(static_cast<int>(delay.count()));
  _crashRestartAfter(delay, _crashGeneration);
}

QCoro::Task<> PosServerManager::_crashRestartAfter(milliseconds delay, int generation) {
  QPointer<PosServerManager> self(this);
  co_await QCoro::sleepFor(delay);
  if (!self || generation != _crashGeneration) co_return;  // a stop or a retry took over
  _crashRestartScheduled = false;
  if (_stopRequested) co_return;
  co_await _startServer();
}

QCoro::Task<> PosServerManager::shutdown() {
  _stopRequested = true;
  ++_crashGeneration;
  _crashRestartScheduled = false;
  _setReady(false);
  _notifyChange();  // the monitor ends now rather than at its next turn
  if (_reusingExternalServer) {
    _reusingExternalServer = false;
    co_return;  // the outside server keeps running
  }
  co_await _stopProcess();
}

QCoro::Task<> PosServerManager::_stopProcess() {
  QPointer<PosServerManager> self(this);
  QPointer<QProcess> process = _process;
  const auto exited = [&process] { return !process || process->state() == QProcess::NotRunning; };
  if (exited()) {
    _isRunning = false;
    co_return;
  }
  const auto& t = _options.timings;
  qCInfo(lcServer).noquote() << QStringLiteral("Shutting down POS server (PID: %1)...").arg(process->processId());
  _expectedExit = true;
  process->terminate();
  QElapsedTimer clock;
  clock.start();
  while (!exited() && clock.elapsed() < t.terminateWait.count()) {
    co_await _sleepUnlessChanged(kPollCap);
    if (!self) co_return;
  }
  if (!exited()) {
    qCWarning(lcServer) << "Force killing POS server...";
    process->kill();
    clock.restart();
    while (!exited() && clock.elapsed() < t.killWait.count()) {
      co_await _sleepUnlessChanged(kPollCap);
      if (!self) co_return;
    }
    if (!exited()) qCWarning(lcServer) << "POS server did not exit after SIGKILL.";
  }
  if (exited()) {
    _isRunning = false;
    if (_process == process) _process = nullptr;
  }
}

QCoro::Task<> PosServerManager::_restartServer() {
  QPointer<PosServerManager> self(this);
  if (_isRestarting) co_return;
  _isRestarting = true;
  qCInfo(lcServer) << "Restarting POS Server...";
  _setReady(false);
  _reusingExternalServer = false;
  co_await _stopProcess();
  if (!self) co_return;
  co_await QCoro::sleepFor(_options.timings.restartPause);
  if (!self) co_return;
  if (!_stopRequested) {
    co_await _cleanupStaleServer(true);
    if (!self) co_return;
    if (!_stopRequested) co_await _startServer();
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
  const auto& t = _options.timings;
  co_await QCoro::sleepFor(t.firstCheck);
  while (self && !_stopRequested) {
    if (_isRunning || _reusingExternalServer) {
      const bool healthy = co_await _checkHealth();
      if (!self) co_return;
      if (_stopRequested) break;
      if (healthy) {
        _setReady(true);
      } else if (_isRunning && _startClock.isValid() && _startClock.elapsed() < t.startupGrace.count()) {
        // Still starting (migrating the database, synchronising): not a failure yet.
      } else if (_isRunning || _reusingExternalServer) {
        qCWarning(lcServer) << "POS server health check failed.";
        _lastProblem = QStringLiteral("The POS server did not answer its health check.");
        co_await _restartServer();
        if (!self) co_return;
      }
    }
    const milliseconds wait = (_isRunning && !_ready) ? t.startupPoll : t.monitorInterval;
    co_await _sleepUnlessChanged(wait);
  }
  if (self) _monitorStarted = false;
}

QCoro::Task<> PosServerManager::_cleanupStaleServer(bool checkHealthFirst) {
  QPointer<PosServerManager> self(this);
  if (checkHealthFirst) {
    const bool healthy = co_await _checkHealth();
    if (!self || healthy) co_return;  // a healthy server is not stale
  }
  const auto port = static_cast<quint16>(_options.port);
  const auto listener = _options.staleServer->listenerOn(port);
  if (!listener || (_process && listener->pid == _process->processId())) co_return;  // none, or its own
  const QString name =
      listener->program.isEmpty() ? QStringLiteral("unknown") : QFileInfo(listener->program).fileName();
  const QString pid = listener->pid > 0 ? QString::number(listener->pid) : QStringLiteral("unknown");

  if (listener->pid <= 0 || !isSameProgram(listener->program, _programPath)) {
    qCWarning(lcServer).noquote()
        << QStringLiteral("Port %1 is owned by PID %2 (%3); not terminating.").arg(port).arg(pid, name);
    _setFailure(QStringLiteral("Port %1 is used by another program (%2, PID %3).").arg(port).arg(name, pid));
    co_return;
  }

  qCWarning(lcServer).noquote() << QStringLiteral(
                                       "Port %1 is occupied by stale %2 (PID: %3). Terminating before restart.")
                                       .arg(port)
                                       .arg(name, pid);
  co_await _options.staleServer->end(*listener, _programPath, _options.timings.terminateWait);
  if (!self) co_return;
  for (int i = 0; i < _options.timings.portChecks; ++i) {
    co_await QCoro::sleepFor(_options.timings.portCheckInterval);
    if (!self) co_return;
    const auto now = _options.staleServer->listenerOn(port);
    if (!now || now->pid != listener->pid) co_return;
  }
  qCWarning(lcServer).noquote()
      << QStringLiteral("PID %1 still appears to own port %2 after termination.").arg(pid).arg(port);
  _lastProblem = QStringLiteral("A stale POS server (PID %1) still holds port %2.").arg(pid).arg(port);
}

QCoro::Task<> PosServerManager::retry() {
  QPointer<PosServerManager> self(this);
  _quickExits = 0;
  _lastProblem.clear();
  _setFailure({});
  _stopRequested = false;
  if (_isRunning) {
    const bool healthy = co_await _checkHealth();
    if (!self) co_return;
    if (healthy) {
      _setReady(true);
      co_return;
    }
    if (_startClock.elapsed() < _options.timings.startupGrace.count()) co_return;  // still starting
    co_await _restartServer();
    co_return;
  }
  ++_crashGeneration;  // a pending crash restart would only start the same server again
  _crashRestartScheduled = false;
  co_await initializeAndStart();
}

QCoro::Task<std::expected<void, QString>> PosServerManager::waitUntilReady() {
  QPointer<PosServerManager> self(this);
  const milliseconds limit = _options.timings.readyLimit;
  QElapsedTimer clock;
  clock.start();
  while (true) {
    if (_ready) co_return {};
    if (!_failure.isEmpty()) co_return std::unexpected(_failure);
    const milliseconds left = limit - milliseconds(clock.elapsed());
    if (left <= 0ms) break;
    co_await _sleepUnlessChanged(left);
    if (!self) co_return std::unexpected(QStringLiteral("The POS server manager has stopped."));
  }
  QString message = QStringLiteral("The POS server did not become ready within %1 seconds.").arg(seconds(limit));
  if (!_lastProblem.isEmpty()) message += QLatin1Char(' ') + _lastProblem;
  co_return std::unexpected(message);
}

void PosServerManager::_setReady(bool ready) {
  if (ready) _failure.clear();
  if (ready == _ready) return;
  _ready = ready;
  if (ready) _lastProblem.clear();
  emit readyChanged(ready);
  _notifyChange();
}

void PosServerManager::_setFailure(const QString& message) {
  if (message == _failure) return;
  _failure = message;
  if (!message.isEmpty()) {
    _lastProblem = message;
    emit failed(message);
  }
  _notifyChange();
}

QCoro::Task<> PosServerManager::_sleepUnlessChanged(milliseconds duration) {
  QPointer<PosServerManager> self(this);
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(duration);
  _sleepers.append(&timer);
  co_await timer;
  if (self) _sleepers.removeOne(&timer);
}

void PosServerManager::_notifyChange() {
  emit stateChanged();
  // Cut the sleeps short; a timer that has fired already is on its way to resume its sleeper.
  for (QTimer* timer : std::as_const(_sleepers)) {
    if (timer->isActive()) timer->start(0);
  }
}

QCoro::Task<bool> PosServerManager::_checkHealth() {
  if (_options.healthCheck) co_return co_await _options.healthCheck();
  co_return co_await _defaultHealthCheck();
}

QCoro::Task<bool> PosServerManager::_defaultHealthCheck() {
  QPointer<PosServerManager> self(this);
  if (!_network) {
    _network = new QNetworkAccessManager(this);
    _network->setProxy(QNetworkProxy::NoProxy);
  }
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(_options.port)));
  QPointer<QNetworkReply> reply = _network->get(request);
  QTimer::singleShot(_options.timings.healthTimeout, reply.data(), [reply] {
    if (reply) reply->abort();
  });
  co_await reply.data();
  if (!self || !reply) co_return false;
  reply->deleteLater();
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return false;
  const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
  co_return body.value(QStringLiteral("success")).toBool() &&
      body.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toString() == QLatin1String("ok");
}

}  // namespace norvale

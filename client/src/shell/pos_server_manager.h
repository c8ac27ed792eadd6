#pragma once
// PosServerManager owns the local POS server process: it installs the program into the
// application-support folder, ends a stale copy that still holds the port, starts the server,
// watches it with health checks, starts it again after a crash or a failed check, and stops it
// with the window. A healthy server that already answers on the port is used instead and left
// running. Callers wait for a healthy server through waitUntilReady(). What the server writes
// (a line per request among it) is kept in a log file of its own, bounded (see ServerLog), not
// in the client's debug log, which gets only the server's error stream.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>

#include "shell/server_log.h"

class QNetworkAccessManager;
class QProcess;
class QTimer;

namespace norvale {

class StaleServer;

// Every wait of the manager, in one place; tests shorten them.
struct ServerTimings {
  using Millis = std::chrono::milliseconds;
  Millis firstCheck{1000};         // the monitor's first health check after it starts
  Millis monitorInterval{30000};   // between checks of a server that was healthy
  Millis startupPoll{500};         // between checks of a server that has not been healthy yet
  Millis startupGrace{60000};      // after a start, failed checks do not count (migrations, sync)
  Millis readyLimit{60000};        // how long waitUntilReady() waits
  Millis startLimit{30000};        // for the operating system to start the process
  Millis healthTimeout{5000};      // one health check, whole exchange
  Millis crashRestartDelay{3000};  // after the first unexpected exit; doubled per quick exit
  Millis crashRestartDelayMax{60000};
  Millis stableRun{60000};        // a run this long is not a quick exit: the delay starts over
  Millis restartPause{2000};      // between stop and start of a restart
  Millis terminateWait{3000};     // for the exit after the termination request
  Millis killWait{2000};          // for the exit after the kill
  Millis portCheckInterval{300};  // port checks after ending a stale server
  int portChecks = 10;
};

class PosServerManager : public QObject {
  Q_OBJECT

 public:
  // Whether the server answers healthy: GET /health, 200 with `success` true and `data.status`
  // "ok", within the health time limit.
  using HealthCheck = std::function<QCoro::Task<bool>()>;

  struct Options {
    QString programSource;  // the program the client carries
    QString supportFolder;  // where the copy runs and the server keeps its data folder
    int port = 0;           // the port the client calls
    ServerTimings timings;
    HealthCheck healthCheck;                   // none: a GET of /health on the port
    std::shared_ptr<StaleServer> staleServer;  // none: this machine's
    QString serverLogPath;                     // none: "logs/pos-server.log" in the support folder
    ServerLog::Limits serverLog;
  };

  // The program beside the client, the application-support folder, serverPort().
  static Options defaultOptions();

  // The process's manager with the default options; needs the application object, and is
  // destroyed with it.
  static PosServerManager& instance();

  explicit PosServerManager(Options options, QObject* parent = nullptr);
  // Kills a server this manager started that is still running (a normal close stops it first
  // through shutdown()).
  ~PosServerManager() override;

  // The health check of the server link, set at start-up.
  void setHealthCheck(HealthCheck check);

  // Makes a server available: reuses a healthy one, or installs and starts the program. Never
  // raises; failures are logged and reach waitUntilReady().
  QCoro::Task<> initializeAndStart();

  // Stops the server this manager started (termination request, a kill after terminateWait,
  // then at most killWait more) or lets go of a reused one, which keeps running. No restart
  // follows until initializeAndStart() or retry().
  QCoro::Task<> shutdown();

  // Starts over after a failure: forgets earlier quick exits and failures, and starts a server
  // now unless a healthy or still-starting one is there.
  QCoro::Task<> retry();

  // Waits until a healthy server is known. An error when a start failed in a way that only a
  // retry() can mend, or when none became healthy within readyLimit.
  QCoro::Task<std::expected<void, QString>> waitUntilReady();

  bool isReady() const { return ready_; }
  bool isRunning() const { return _isRunning; }
  bool isReusingExternalServer() const { return _reusingExternalServer; }
  qint64 serverPid() const;
  int port() const { return options_.port; }
  QString programPath() const { return programPath_; }
  QString serverLogPath() const { return serverLog_.path(); }
  const ServerTimings& timings() const { return options_.timings; }

 signals:
  void readyChanged(bool ready);
  void failed(const QString& message);
  void serverStarted(qint64 pid);
  void serverExited(int exitCode);
  void crashRestartScheduled(int delayMs);
  // Any change of readiness, failure, start or stop.
  void stateChanged();

 private:
  QCoro::Task<bool> checkHealth();
  QCoro::Task<bool> defaultHealthCheck();
  QCoro::Task<> _startServer();
  QCoro::Task<> stopProcess();
  QCoro::Task<> _restartServer();
  QCoro::Task<> _monitorHealth();
  QCoro::Task<> crashRestartAfter(std::chrono::milliseconds delay, int generation);
  QCoro::Task<> cleanupStaleServer(bool checkHealthFirst);
  void _ensureHealthMonitorRunning();
  void onProcessFinished(QProcess* process, int exitCode, bool crashed);
  // Keeps what the server wrote to its output or error stream.
  void keepServerOutput(QProcess* process);
  void setReady(bool ready);
  void setFailure(const QString& message);
  // Sleeps `duration`, or less when notifyChange() comes first. (Coroutines here take no
  // parameters of class type: with this compiler a converted temporary argument can be
  // destroyed twice.)
  QCoro::Task<> sleepUnlessChanged(std::chrono::milliseconds duration);
  void notifyChange();

  Options options_;
  QString programPath_;  // the copy in the support folder
  ServerLog serverLog_;
  QPointer<QProcess> _process;
  QNetworkAccessManager* network_ = nullptr;
  QElapsedTimer startClock_;  // since the start of the current process
  QList<QTimer*> sleepers_;   // the timers of sleepUnlessChanged() calls

  bool ready_ = false;
  bool _isRunning = false;
  bool isStarting_ = false;
  bool stopRequested_ = false;
  bool expectedExit_ = false;
  bool _isRestarting = false;
  bool _crashRestartScheduled = false;
  bool _monitorStarted = false;
  bool _reusingExternalServer = false;
  int crashGeneration_ = 0;
  int quickExits_ = 0;
  QString failure_;      // a failure only retry() mends; waiters get it at once
  QString lastProblem_;  // the latest trouble, told to a waiter whose wait runs out
};

}  // namespace norvale

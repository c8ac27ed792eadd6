#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "shell/pos_server_manager.h"
#include "shell/server_program.h"
#include "support/child_process.h"
#include "support/programs.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace std::chrono_literals;
using norvale::PosServerManager;
using norvale::test::isHealthy;
using norvale::test::isListening;
using norvale::test::isProcessAlive;

namespace {

norvale::ServerTimings fastTimings() {
  norvale::ServerTimings t;
  t.firstCheck = 50ms;
  t.monitorInterval = 500ms;
  t.startupPoll = 100ms;
  t.startupGrace = 30s;
  t.readyLimit = 30s;
  t.healthTimeout = 1s;
  t.crashRestartDelay = 200ms;
  t.crashRestartDelayMax = 800ms;
  t.restartPause = 100ms;
  t.terminateWait = 1s;
  t.killWait = 1s;
  t.portCheckInterval = 100ms;
  return t;
}

QString describe(const std::expected<void, QString>& result) { return result ? QString() : result.error(); }

}  // namespace

// The manager runs the real server program of this build in a temporary application-support
// folder, on a free port given through NORVALE_SERVER_PORT.
class TstPosServerManager : public QObject {
  Q_OBJECT

  QTemporaryDir* _support = nullptr;
  quint16 _port = 0;
  std::optional<norvale::test::ScopedEnv> _clientPort;
  std::unique_ptr<PosServerManager> _manager;

  PosServerManager& manager(norvale::ServerTimings timings = fastTimings(),
                            PosServerManager::HealthCheck check = nullptr) {
    PosServerManager::Options options;
    options.programSource = norvale::test::serverBinary();
    options.supportFolder = _support->path();
    options.timings = timings;
    options.healthCheck = std::move(check);
    _manager = std::make_unique<PosServerManager>(options);
    return *_manager;
  }

  std::expected<void, QString> startAndWait(PosServerManager& m) {
    QCoro::waitFor(m.initializeAndStart());
    return QCoro::waitFor(m.waitUntilReady());
  }

 private slots:
  void init() {
    _support = new QTemporaryDir;
    _port = norvale::test::freeLoopbackPort();
    _clientPort.emplace("NORVALE_SERVER_PORT", QByteArray::number(_port));
  }

  void cleanup() {
    if (_manager) QCoro::waitFor(_manager->shutdown());
    _manager.reset();
    delete _support;
    _clientPort.reset();
  }

  // It installs the program into the support folder, runs it from there on the port the
  // client calls (whatever PORT the client's own environment holds), and stops it again.
  void startsTheServerAndStopsIt() {
    std::optional<norvale::test::ScopedEnv> otherPort(std::in_place, "PORT", "1");
    auto& m = manager();
    const auto ready = startAndWait(m);
    otherPort.reset();
    QVERIFY2(ready, qPrintable(describe(ready)));
    QCOMPARE(m.port(), int(_port));
    QVERIFY(m.isRunning());
    QVERIFY(!m.isReusingExternalServer());
    QVERIFY(isHealthy(_port));

    const qint64 pid = m.serverPid();
    const QString copy = QDir(_support->path()).filePath(norvale::serverProgramName());
    QCOMPARE(m.programPath(), copy);
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
             QFileInfo(copy).canonicalFilePath());
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath(),
             QFileInfo(_support->path()).canonicalFilePath());
    QVERIFY(QFile::exists(_support->filePath("data/pos.db")));

    // Asked again while its own server runs, it keeps that server as its own, to stop it later.
    QCoro::waitFor(m.initializeAndStart());
    QVERIFY(!m.isReusingExternalServer());
    QCOMPARE(m.serverPid(), pid);

    QCoro::waitFor(m.shutdown());
    QVERIFY(!isProcessAlive(pid));
    QVERIFY(!m.isRunning());
    QVERIFY(!m.isReady());
    QTest::qWait(3 * fastTimings().crashRestartDelay.count());  // past the crash-restart delay: a stop is no crash
    QVERIFY(!isListening(_port));
    QCOMPARE(m.serverPid(), 0);
  }

  // What the server writes, a line per request among it, goes into its own log file, bounded
  // by size and number of files, and not into the client's debug log; a clean stop loses none
  // of it.
  void keepsTheServerOutputInABoundedLog() {
    static QStringList debugLines;
    debugLines.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      debugLines << text;
    });
    const auto restore = qScopeGuard([&] { qInstallMessageHandler(previous); });

    PosServerManager::Options options;
    options.programSource = norvale::test::serverBinary();
    options.supportFolder = _support->path();
    options.timings = fastTimings();
    options.serverLog = {.fileBytes = 4096, .files = 3};
    _manager = std::make_unique<PosServerManager>(options);
    auto& m = *_manager;
    QVERIFY(startAndWait(m));
    QCOMPARE(m.serverLogPath(), _support->filePath("logs/pos-server.log"));
    for (int i = 0; i < 200; ++i) QVERIFY(isHealthy(_port));
    QCoro::waitFor(m.shutdown());

    QByteArray newest;
    for (int i = 0; i < 4; ++i) {
      QFile f(i == 0 ? m.serverLogPath() : QStringLiteral("%1.%2").arg(m.serverLogPath()).arg(i));
      if (i == 3) {
        QVERIFY2(!f.exists(), "only three files are kept");
        break;
      }
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
      const QByteArray text = f.readAll();
      QVERIFY2(text.size() <= 4096, qPrintable(f.fileName()));
      QVERIFY2(text.endsWith('\n'), qPrintable(f.fileName()));
      if (i == 0) newest = text;
    }
    // The last request lines and the stop's own line, written as the server stopped.
    // In the request log's form: time, status, latency and address in columns, method, path.
    static const QRegularExpression requestLine(
        QStringLiteral(R"(^\d\d:\d\d:\d\d \| 200 \| (?= *\d+\.\d{3}(µs|ms|s) \|).{13} \|       127\.0\.0\.1 \| GET     \| /health$)"),
        QRegularExpression::MultilineOption);
    QVERIFY2(requestLine.match(QString::fromUtf8(newest)).hasMatch(), newest.constData());
    QVERIFY2(newest.contains("Server stopped."), newest.constData());
    for (const QString& line : debugLines) QVERIFY2(!line.contains("| GET "), qPrintable(line));
  }

  void restartsTheServerAfterItIsKilled() {
    auto& m = manager();
    QVERIFY(startAndWait(m));
    const qint64 first = m.serverPid();
    QSignalSpy delays(&m, &PosServerManager::crashRestartScheduled);
    QSignalSpy started(&m, &PosServerManager::serverStarted);

    ::kill(static_cast<pid_t>(first), SIGKILL);
    QVERIFY(started.wait(10000));
    const auto ready = QCoro::waitFor(m.waitUntilReady());
    QVERIFY2(ready, qPrintable(describe(ready)));
    QVERIFY(m.serverPid() != first);
    QVERIFY(isHealthy(_port));
    QCOMPARE(delays.size(), 1);
    QCOMPARE(delays.first().first().toInt(), 200);
  }

  void stopDuringTheCrashRestartDelayStartsNothing() {
    auto& m = manager();
    QVERIFY(startAndWait(m));
    QSignalSpy delays(&m, &PosServerManager::crashRestartScheduled);
    QSignalSpy started(&m, &PosServerManager::serverStarted);
    ::kill(static_cast<pid_t>(m.serverPid()), SIGKILL);
    QVERIFY(delays.wait(5000));
    QCoro::waitFor(m.shutdown());
    QTest::qWait(3 * fastTimings().crashRestartDelay.count());  // nothing starts once the delay is over
    QCOMPARE(started.size(), 0);
    QVERIFY(!isListening(_port));
  }

  void reusesAHealthyServerAndLeavesItRunning() {
    QTemporaryDir elsewhere;
    auto external = norvale::test::startServer(norvale::test::serverBinary(), elsewhere.path(), _port);
    QVERIFY(external);

    auto& m = manager();
    QVERIFY(startAndWait(m));
    QVERIFY(m.isReusingExternalServer());
    QVERIFY(!m.isRunning());
    QVERIFY(!QFile::exists(m.programPath()));  // nothing installed, nothing started

    QCoro::waitFor(m.shutdown());
    QVERIFY(external->isRunning());
    QVERIFY(isHealthy(_port));
  }

  // A copy of the server program that holds the port but answers nothing is ended, and a fresh
  // server takes the port.
  void endsAStaleServerHoldingThePort() {
    const auto installed = norvale::installServerProgram(norvale::test::serverBinary(), _support->path());
    QVERIFY(installed);
    auto stale = norvale::test::startServer(installed->path, _support->path(), _port);
    QVERIFY(stale);
    const qint64 stalePid = stale->pid();
    ::kill(static_cast<pid_t>(stalePid), SIGSTOP);
    QVERIFY(!isHealthy(_port, 500ms));

    auto& m = manager();
    const auto ready = startAndWait(m);
    QVERIFY2(ready, qPrintable(describe(ready)));
    QVERIFY(!isProcessAlive(stalePid));
    QVERIFY(m.serverPid() != stalePid);
    QVERIFY(isHealthy(_port));
  }

  // Another program on the port (here this test program, listening without ever answering) is
  // never ended. The server started beside it cannot listen and exits; callers get the reason at
  // once, restarts back off, and a retry once the port is free brings the server up.
  void leavesAnotherProgramOnThePortAlone() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 64) == 0);
    auto closeListener = qScopeGuard([&] { ::close(listener); });

    auto& m = manager();
    QSignalSpy delays(&m, &PosServerManager::crashRestartScheduled);
    const auto ready = startAndWait(m);
    QVERIFY(!ready);
    QVERIFY2(ready.error().contains(QStringLiteral("Port %1 is used by another program").arg(_port)),
             qPrintable(ready.error()));

    QVERIFY(QTest::qWaitFor([&] { return delays.size() >= 3; }, 30000));
    QCOMPARE(delays.at(0).first().toInt(), 200);
    QCOMPARE(delays.at(1).first().toInt(), 400);
    QCOMPARE(delays.at(2).first().toInt(), 800);

    closeListener.dismiss();
    ::close(listener);
    QCoro::waitFor(m.retry());
    const auto retried = QCoro::waitFor(m.waitUntilReady());
    QVERIFY2(retried, qPrintable(describe(retried)));
    QVERIFY(isHealthy(_port));
  }

  // Failed checks of a server that is still starting do not count until the start-up grace has
  // passed; a caller's wait has its own limit.
  void givesAStartingServerItsGrace() {
    auto timings = fastTimings();
    timings.readyLimit = 1s;
    timings.startupGrace = 2500ms;
    auto& m = manager(timings, []() -> QCoro::Task<bool> { co_return false; });  // never healthy
    QSignalSpy started(&m, &PosServerManager::serverStarted);

    QCoro::waitFor(m.initializeAndStart());
    QCOMPARE(started.size(), 1);
    const qint64 first = m.serverPid();
    const auto ready = QCoro::waitFor(m.waitUntilReady());
    QVERIFY(!ready);
    QVERIFY2(ready.error().contains("did not become ready within 1 seconds"), qPrintable(ready.error()));
    QCOMPARE(started.size(), 1);
    QCOMPARE(m.serverPid(), first);

    QVERIFY(started.wait(10000));  // the grace ran out: stopped and started again
    QVERIFY(!isProcessAlive(first));
  }
};

NORVALE_TEST(TstPosServerManager)
#include "tst_pos_server_manager.moc"

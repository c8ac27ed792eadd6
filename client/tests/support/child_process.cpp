/*
 * Starts server programs as child processes for tests and tells whether they are up, by port, by
 * process id and by their health reply. startServer launches a ChildProcess with the port in its
 * environment, then polls the health address until it answers or time runs out. A child's output
 * goes to a file, so it can still be logged when the start fails. Destroying the ChildProcess ends
 * its process, so the caller must hold the returned pointer for as long as it needs the server.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "platform/stale_server.h"

namespace norvale::test {

using namespace std::chrono_literals;

// The listener closes on return, so the port is only free at that moment and another process can
// take it before the caller binds it. 0 means no port was found.
quint16 freeLoopbackPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  return server.serverPort();
}

bool listensOn(qint64 pid, quint16 port) {
  const auto listener = makeStaleServer()->listenerOn(port);
  return listener && listener->pid == pid;
}

bool isHealthy(quint16 port, std::chrono::milliseconds limit) {
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
  request.setTransferTimeout(static_cast<int>(limit.count()));
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  // Waiting runs the event loop the reply needs. The extra 500 ms lets the transfer timeout finish
  // the reply first.
  if (!QTest::qWaitFor([&] { return reply->isFinished(); }, static_cast<int>(limit.count()) + 500)) return false;
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return false;
  const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
  return body.value("success").toBool() && body.value("data").toObject().value("status").toString() == "ok";
}

bool waitForHealthy(quint16 port, std::chrono::milliseconds limit) {
  return QTest::qWaitFor([port] { return isHealthy(port, 1s); }, static_cast<int>(limit.count()));
}

bool isListening(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  return socket.waitForConnected(1000);
}

bool isProcessAlive(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  // The command name stands in parentheses and may contain ")" itself, so the last one counts: in
  // "42 (a) b) Z 1" it is at 8 and the state at 10. Z is a zombie, which counts as not alive.
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

ChildProcess::ChildProcess(QString program, QStringList arguments, QString workingDirectory,
                           QProcessEnvironment environment)
    : _process(std::make_unique<QProcess>()) {
  _process->setProgram(program);
  _process->setArguments(arguments);
  _process->setWorkingDirectory(workingDirectory);
  _process->setProcessEnvironment(environment);
  _process->setProcessChannelMode(QProcess::MergedChannels);
  if (_output.open()) _process->setStandardOutputFile(_output.fileName());
}

ChildProcess::~ChildProcess() {
  if (_process->state() != QProcess::NotRunning) {
    _process->kill();
    _process->waitForFinished(5000);
  }
}

void endWithThisProcess(QProcess& process) {
  // The modifier runs in the child before the program is loaded, so it must be set before start();
  // the parent's id is captured here, ahead of the fork.
  process.setChildProcessModifier([parent = getpid()] {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // this process ended before the line above
  });
}

bool ChildProcess::start() {
  endWithThisProcess(*_process);
  _process->start();
  return _process->waitForStarted(10000);
}

QString ChildProcess::output() {
  QFile file(_output.fileName());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::unique_ptr<ChildProcess> startServer(const QString& program, const QString& folder, quint16 port) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PORT", QString::number(port));
  auto child = std::make_unique<ChildProcess>(program, QStringList{}, folder, environment);
  if (!child->start() || !waitForHealthy(port, 30s)) {
    qWarning().noquote() << "The server" << program << "did not become healthy on port" << port << ":"
                         << child->output();
    // Returning drops child, whose destructor kills a process that is still running.
    return nullptr;
  }
  return child;
}

}  // namespace norvale::test

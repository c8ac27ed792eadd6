#include "support/child_process.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

namespace norvale::test {

using namespace std::chrono_literals;

quint16 freeLoopbackPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  return server.serverPort();
}

bool listensOn(qint64 pid, quint16 port) {
  // The listening socket's inode, from the system's table of TCP sockets (local address
  // 127.0.0.1 in its hexadecimal form, state 0A = listening).
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  QByteArray inode;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
      inode = fields[9];
      break;
    }
  }
  if (inode.isEmpty()) return false;
  const QByteArray wanted = "socket:[" + inode + "]";
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
    char target[64];
    const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
    if (n > 0 && QByteArray(target, static_cast<int>(n)) == wanted) return true;
  }
  return false;
}

bool isHealthy(quint16 port, std::chrono::milliseconds limit) {
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
  request.setTransferTimeout(static_cast<int>(limit.count()));
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  if (!QTest::qWaitFor([&] { return reply->isFinished(); }, static_cast<int>(limit.count()) + 500)) return false;
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return false;
  const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
  return body.value("success").toBool() && body.value("data").toObject().value("status").toString() == "ok";
}

bool waitForHealthy(quint16 port, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < limit.count()) {
    if (isHealthy(port, 1s)) return true;
    QTest::qWait(100);
  }
  return false;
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

bool ChildProcess::start() {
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
    return nullptr;
  }
  return child;
}

}  // namespace norvale::test

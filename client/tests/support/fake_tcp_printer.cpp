/*
 * Stands in for a network printer: it accepts loopback connections and keeps what each one sends
 * as a job of its own. The event loop does the receiving, so a test has to let it run, as
 * waitForClosedJobs does.
 */
#include "support/fake_tcp_printer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace norvale::test {

FakeTcpPrinter::FakeTcpPrinter() : server_(new QTcpServer(this)) {
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      socket->setParent(this);
      // `jobs_` only grows, so this index stays right for the socket's whole life.
      const qsizetype index = jobs_.size();
      jobs_.append(QByteArray());
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { jobs_[index] += socket->readAll(); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
        // Takes the last bytes before the count goes up, so a job counted as closed is complete.
        jobs_[index] += socket->readAll();
        ++closed_;
        socket->deleteLater();
      });
    }
  });
}

FakeTcpPrinter::~FakeTcpPrinter() = default;

quint16 FakeTcpPrinter::port() const { return server_->serverPort(); }

QString FakeTcpPrinter::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

bool FakeTcpPrinter::waitForClosedJobs(int count, int timeoutMs) {
  return QTest::qWaitFor([&] { return closed_ >= count; }, timeoutMs);
}

void FakeTcpPrinter::stopTakingConnections() { server_->pauseAccepting(); }

quint16 closedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace norvale::test

#pragma once
// A network printer on 127.0.0.1 that records every byte of every connection.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

namespace norvale::test {

class FakeTcpPrinter : public QObject {
 public:
  FakeTcpPrinter();
  ~FakeTcpPrinter() override;

  quint16 port() const;
  // "127.0.0.1:<port>", the address a network printer record holds.
  QString address() const;

  // The bytes of each connection so far, in the order the connections came.
  const QList<QByteArray>& jobs() const { return jobs_; }
  int closedJobs() const { return closed_; }
  // Waits (running the event loop) until this many connections have closed.
  bool waitForClosedJobs(int count, int timeoutMs = 5000);

  // New connections are no longer taken in: they wait in the system's queue, where nothing is
  // read, as with a printer that has stopped taking data.
  void stopTakingConnections();

 private:
  QTcpServer* server_;
  QList<QByteArray> jobs_;
  int closed_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

}  // namespace norvale::test

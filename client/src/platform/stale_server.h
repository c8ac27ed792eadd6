#pragma once
// Finding and ending a stale copy of the POS server that still holds the server's port. Only a
// process whose executable is the server program the caller runs may be ended; any other
// listener is reported and left alone.

#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

// A process listening on a TCP port of this machine.
struct PortListener {
  qint64 pid = 0;   // 0: the socket is there but its process cannot be seen (another user's)
  QString program;  // its executable; empty when it cannot be read
};

class StaleServer {
 public:
  virtual ~StaleServer() = default;

  // The process listening on `port` (IPv4 or IPv6, any address), or none.
  virtual std::optional<PortListener> listenerOn(quint16 port) = 0;

  // Ends `listener` when its executable is `serverProgram`: a termination request, then a kill
  // when it is still there after `grace`. True once it has exited. Any other program is refused
  // (false, nothing sent).
  virtual QCoro::Task<bool> end(PortListener listener, QString serverProgram, std::chrono::milliseconds grace) = 0;
};

// The implementation for this machine: the kernel's socket tables and process folders.
std::unique_ptr<StaleServer> makeStaleServer();

// Whether two paths name the same executable (links resolved; a replaced file still matches
// the path it was started from).
bool isSameProgram(const QString& running, const QString& expected);

// The inodes of the sockets that listen on `port` in one socket table in the kernel's text form
// (the tcp or tcp6 file of the process file system).
QList<quint64> listeningSocketInodes(QByteArrayView table, quint16 port);

}  // namespace norvale

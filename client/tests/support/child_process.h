#pragma once
// Programs that tests start themselves (a server on a port of its own, another listener), and
// the small network checks around them.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <chrono>
#include <memory>

namespace norvale::test {

// A TCP port on the loopback address that nothing listens on (the kernel's pick, released).
quint16 freeLoopbackPort();

// One GET /health on 127.0.0.1:<port>: 200 with `success` true and `data.status` "ok".
bool isHealthy(quint16 port, std::chrono::milliseconds limit = std::chrono::seconds(2));
// Checks until healthy or `limit` has passed.
bool waitForHealthy(quint16 port, std::chrono::milliseconds limit);
// Whether a TCP connection to 127.0.0.1:<port> is accepted.
bool isListening(quint16 port);

// Whether the process exists and is not a zombie.
bool isProcessAlive(qint64 pid);
// Whether the process `pid` itself holds the socket listening on `port` (and not another
// test's server that took the port first).
bool listensOn(qint64 pid, quint16 port);

// Makes the program `process` starts end (SIGTERM) as soon as this process ends, whichever way
// it ends (a failed check that exits, a signal, a crash, no destructor run), so that no server
// a test or a benchmark started outlives it. Called before the process starts; this thread is
// the one whose end the system watches, so a process is started on a thread that outlives it.
void endWithThisProcess(QProcess& process);

// A child program that is killed when the object goes.
class ChildProcess {
 public:
  ChildProcess(QString program, QStringList arguments, QString workingDirectory,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool start();
  qint64 pid() const { return _process->processId(); }
  bool isRunning() const { return _process->state() != QProcess::NotRunning; }
  // Its output so far (standard output and error together), for failure messages.
  QString output();

 private:
  std::unique_ptr<QProcess> _process;
  QTemporaryFile _output;  // where its output goes: a pipe nobody reads would fill and block it
};

// The server program `program` started in `folder` on `port`; null (with a warning) when it did
// not become healthy.
std::unique_ptr<ChildProcess> startServer(const QString& program, const QString& folder, quint16 port);

}  // namespace norvale::test

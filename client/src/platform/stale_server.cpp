#include "platform/stale_server.h"

#include <unistd.h>

#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>

namespace norvale {
namespace {

using namespace std::chrono_literals;

constexpr QByteArrayView kListenState = "0A";  // TCP_LISTEN in the kernel's tables
constexpr auto kExitPoll = 50ms;
constexpr auto kKillWait = 2s;

QString readLink(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  char buffer[4096];
  const ssize_t n = ::readlink(encoded.constData(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(n)));
}

QString programOf(qint64 pid) {
  QString program = readLink(QStringLiteral("/proc/%1/exe").arg(pid));
  // The kernel marks an executable that was replaced or removed since the process started.
  static const QString deleted = QStringLiteral(" (deleted)");
  if (program.endsWith(deleted)) program.chop(deleted.size());
  return program;
}

// Alive: the process folder is there and the process is not a zombie waiting for its parent. A
// main thread that has ended while other threads still wind down (and still hold the process's
// sockets) counts as alive.
bool isAlive(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  // "pid (command) S ...": the state follows the last closing parenthesis.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return false;
  const char state = text.at(close + 2);
  if (state != 'Z' && state != 'X') return true;
  return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1;
}

QCoro::Task<bool> waitForExit(qint64 pid, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (isAlive(pid)) {
    if (std::chrono::milliseconds(clock.elapsed()) >= limit) co_return false;
    co_await QCoro::sleepFor(kExitPoll);
  }
  co_return true;
}

class ProcStaleServer final : public StaleServer {
 public:
  std::optional<PortListener> listenerOn(quint16 port) override {
    QList<quint64> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      QFile file(QString::fromLatin1(table));
      if (file.open(QIODevice::ReadOnly)) inodes += listeningSocketInodes(file.readAll(), port);
    }
    if (inodes.isEmpty()) return std::nullopt;
    QStringList links;
    for (quint64 inode : inodes) links << QStringLiteral("socket:[%1]").arg(inode);

    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      bool isPid = false;
      const qint64 pid = entry.toLongLong(&isPid);
      if (!isPid) continue;
      const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
      // Another user's descriptors cannot be read; such a listener stays without a process.
      for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (links.contains(readLink(fds.filePath(fd)))) return PortListener{pid, programOf(pid)};
      }
    }
    return PortListener{};
  }

  QCoro::Task<bool> end(PortListener listener, QString serverProgram, std::chrono::milliseconds grace) override {
    const qint64 pid = listener.pid;
    // Read the executable again right before each signal: the process id may have been reused.
    auto stillTheServer = [&] { return pid > 0 && isSameProgram(programOf(pid), serverProgram); };
    if (!stillTheServer()) {
      qWarning().noquote() << "Not ending PID" << pid << "(" << listener.program << "): not" << serverProgram;
      co_return false;
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ::kill(static_cast<pid_t>(pid), SIGCONT);  // a stopped process must run to act on it
    if (co_await waitForExit(pid, grace)) co_return true;
    if (!stillTheServer()) co_return !isAlive(pid);
    qWarning().noquote() << "PID" << pid << "did not end after the termination request; killing it.";
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    co_return co_await waitForExit(pid, kKillWait);
  }
};

}  // namespace

std::unique_ptr<StaleServer> makeStaleServer() { return std::make_unique<ProcStaleServer>(); }

bool isSameProgram(const QString& running, const QString& expected) {
  if (running.isEmpty() || expected.isEmpty()) return false;
  auto normal = [](const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
  };
  return normal(running) == normal(expected);
}

QList<quint64> listeningSocketInodes(QByteArrayView table, quint16 port) {
  QList<quint64> inodes;
  const QByteArray text = table.toByteArray();
  const QList<QByteArray> lines = text.split('\n');
  // The first line holds the column titles.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].simplified().split(' ');
    // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode
    if (fields.size() < 10) continue;
    const QByteArray& local = fields[1];
    const qsizetype colon = local.lastIndexOf(':');
    if (colon < 0) continue;
    bool portOk = false;
    const uint localPort = local.mid(colon + 1).toUInt(&portOk, 16);
    if (!portOk || localPort != port || fields[3] != kListenState) continue;
    bool inodeOk = false;
    const quint64 inode = fields[9].toULongLong(&inodeOk);
    if (inodeOk && inode != 0) inodes << inode;
  }
  return inodes;
}

}  // namespace norvale

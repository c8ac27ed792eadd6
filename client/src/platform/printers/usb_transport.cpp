/*
 * Prints raw bytes on USB printers and keeps an up-to-date list of the printers found. A job for
 * an absolute path is written straight to the device node by a DeviceJob; a job for another
 * address is piped into the spooler's lp command. Discovery runs on a repeating timer: a scan
 * lists the device nodes, asks lpstat for the queues in a child process, and publishes both lists
 * joined once that process ends. A set timer pointer also means that discovery is on, and a set
 * process pointer that a listing is still running.
 */
#include "platform/printers/usb_transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <cstring>

namespace norvale {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Three significant digits at most, without trailing zeros: 15000 ms gives "15" and 2500 ms gives
// "2.5".
QString seconds(std::chrono::milliseconds ms) { return QString::number(ms.count() / 1000.0, 'g', 3); }

// One job written to a device node without ever blocking the UI thread: the node is opened
// non-blocking and written whenever it can take more.
class DeviceJob : public QObject {
  Q_OBJECT
 public:
  DeviceJob(QString path, QByteArray bytes, std::chrono::milliseconds limit)
      : path_(std::move(path)), bytes_(std::move(bytes)), limit_(limit) {}

  ~DeviceJob() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool isDone() const { return done_; }
  const SendResult& result() const { return result_; }

  // Fails at the open, or writes what the device takes now and leaves the rest to the notifier.
  // Either way the job may be done before this returns. An empty job still needs the node to open,
  // then succeeds.
  void start() {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENODEV || error == ENXIO) {
        finish(std::unexpected(QStringLiteral("The USB printer %1 is not connected.").arg(path_)));
      } else if (error == EACCES || error == EPERM) {
        finish(std::unexpected(
            QStringLiteral("This user may not write to the USB printer %1 (it must be allowed to use printers).")
                .arg(path_)));
      } else {
        finish(std::unexpected(QStringLiteral("Could not open the USB printer %1: %2").arg(path_, systemError(error))));
      }
      return;
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      finish(std::unexpected(QStringLiteral("The USB printer %1 stopped taking the print job (nothing for %2 seconds).")
                                 .arg(path_, seconds(limit_))));
    });
    // The clock starts before the first write so that a job finishing inside writeMore can stop
    // it.
    timer_.start(limit_);
    writeMore();
  }

 signals:
  void finished();

 private:
  void writeMore() {
    while (!done_ && written_ < bytes_.size()) {
      const ssize_t n = ::write(fd_, bytes_.constData() + written_, static_cast<size_t>(bytes_.size() - written_));
      if (n > 0) {
        written_ += n;
        // Each accepted chunk restarts the limit, so it bounds silence and not the whole job: with
        // 15 seconds, a long printout may take minutes if some bytes go through in time.
        timer_.start(limit_);
        continue;
      }
      // A write that takes nothing sets no errno, so it is counted as an I/O error instead of
      // being tried forever.
      const int error = n < 0 ? errno : EIO;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        // The device can take no more for now. The notifier is made at the first such pause and
        // reused later; it calls back here once the node is writable, and written_ marks where to
        // go on.
        if (!notifier_) {
          notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
          connect(notifier_, &QSocketNotifier::activated, this, [this] { writeMore(); });
        }
        notifier_->setEnabled(true);
        return;
      }
      finish(std::unexpected(
          QStringLiteral("The USB printer %1 failed while printing: %2").arg(path_, systemError(error))));
      return;
    }
    if (done_) return;
    // The notifier must stop watching before its descriptor is closed. Clearing fd_ keeps the
    // destructor from closing the same number a second time, when it may already belong to another
    // file.
    if (notifier_) notifier_->setEnabled(false);
    const int fd = std::exchange(fd_, -1);
    // A late device error can surface at close and fails the job too. EINTR passes, since Linux
    // has released the descriptor by then.
    if (::close(fd) != 0 && errno != EINTR) {
      finish(std::unexpected(
          QStringLiteral("The USB printer %1 failed while printing: %2").arg(path_, systemError(errno))));
      return;
    }
    finish({});
  }

  // Only the first outcome counts; later calls do nothing. The result is stored before the signal
  // goes out, so whoever wakes on it can read it.
  void finish(SendResult result) {
    if (done_) return;
    done_ = true;
    timer_.stop();
    if (notifier_) notifier_->setEnabled(false);
    result_ = std::move(result);
    emit finished();
  }

  QString path_;
  QByteArray bytes_;
  std::chrono::milliseconds limit_;
  // -1 before the open and once writeMore has closed it; otherwise the destructor closes it.
  int fd_ = -1;
  qsizetype written_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  QTimer timer_;
  bool done_ = false;
  // Starts out as a success value, so it means nothing until done_ is set.
  SendResult result_;
};

QString spoolerProgram(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

}  // namespace

UsbPrinterTransport::UsbPrinterTransport(QObject* parent) : UsbPrinterTransport(Options{}, parent) {}

UsbPrinterTransport::UsbPrinterTransport(Options options, QObject* parent)
    : PrinterTransport(parent), options_(std::move(options)) {}

UsbPrinterTransport::~UsbPrinterTransport() { stopDiscovery(); }

// "/dev/usb/lp0" is a device node, "kitchen" a queue; surrounding blanks are ignored.
bool UsbPrinterTransport::isDevicePath(const QString& address) { return QDir::isAbsolutePath(address.trimmed()); }

// Used both before a name goes on lp's command line and to filter lpstat's output. "-o" fails for
// its leading dash and "Front Desk" for its space.
std::expected<void, QString> UsbPrinterTransport::checkQueueName(const QString& name) {
  const auto invalid = [&] {
    return std::unexpected(QStringLiteral("The print queue name \"%1\" is not valid.").arg(name));
  };
  if (name.isEmpty() || name.size() > 127 || name.startsWith('-')) return invalid();
  for (const QChar c : name) {
    if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == '/' || c == '\\' || c == '#' || c == '\'' || c == '"') {
      return invalid();
    }
  }
  return {};
}

// Reads the id as key:value fields split by semicolons; the first non-empty maker and model win.
// "MFG:Maker;MDL:X1;" on lp0 gives "Maker X1 (lp0)", and an empty id gives "USB printer (lp0)".
QString UsbPrinterTransport::deviceDisplayName(const QString& node, const QByteArray& ieee1284Id) {
  QString maker, model;
  for (const QByteArray& field : ieee1284Id.split(';')) {
    const qsizetype colon = field.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray key = field.left(colon).trimmed().toUpper();
    const QString value = QString::fromLatin1(field.mid(colon + 1)).trimmed();
    if ((key == "MFG" || key == "MANUFACTURER") && maker.isEmpty()) maker = value;
    if ((key == "MDL" || key == "MODEL") && model.isEmpty()) model = value;
  }
  QString label = (maker + ' ' + model).simplified();
  if (label.isEmpty()) label = QStringLiteral("USB printer");
  return QStringLiteral("%1 (%2)").arg(label, node);
}

QCoro::Task<SendResult> UsbPrinterTransport::send(PrinterDevice device, QByteArray bytes) {
  const QString address = device.address.trimmed();
  if (address.isEmpty()) co_return std::unexpected(QStringLiteral("The USB printer has no address."));
  if (isDevicePath(address)) co_return co_await sendToDevice(address, std::move(bytes));
  co_return co_await sendToQueue(address, std::move(bytes));
}

QCoro::Task<SendResult> UsbPrinterTransport::sendToDevice(QString path, QByteArray bytes) {
  DeviceJob job(std::move(path), std::move(bytes), options_.writeLimit);
  job.start();
  // A job that ended inside start has already emitted finished, and waiting for it now would never
  // end.
  if (!job.isDone()) co_await qCoro(&job, &DeviceJob::finished);
  co_return job.result();
}

QCoro::Task<SendResult> UsbPrinterTransport::sendToQueue(QString queue, QByteArray bytes) {
  if (auto ok = checkQueueName(queue); !ok) co_return std::unexpected(ok.error());
  const QString lp = spoolerProgram("lp");
  if (lp.isEmpty()) {
    co_return std::unexpected(QStringLiteral("The print spooler is not installed (the lp command was not found)."));
  }
  QProcess process;
  process.setProgram(lp);
  // No file is named, so lp reads the job from its standard input; "raw" keeps the spooler from
  // converting the printer commands.
  process.setArguments({QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-t"),
                        QString::fromLatin1(kJobTitle)});
  process.start(QIODevice::ReadWrite);
  if (!co_await qCoro(process).waitForStarted(options_.spoolerLimit)) {
    co_return std::unexpected(QStringLiteral("The print spooler could not be started: %1").arg(process.errorString()));
  }
  if (process.write(bytes) != bytes.size()) {
    process.kill();
    co_await qCoro(process).waitForFinished(options_.spoolerLimit);
    co_return std::unexpected(QStringLiteral("The print job could not be handed to the print spooler."));
  }
  // End of input tells lp that the job is complete; without it lp would wait for more until the
  // limit ran out.
  process.closeWriteChannel();
  if (!co_await qCoro(process).waitForFinished(options_.spoolerLimit)) {
    process.kill();
    // Gives the killed process up to a second to go, so that the QProcess is not destroyed while
    // it still runs. This wait blocks the thread.
    process.waitForFinished(1000);
    co_return std::unexpected(QStringLiteral("The print spooler did not take the print job within %1 seconds.")
                                  .arg(seconds(options_.spoolerLimit)));
  }
  // Checked before the exit code, which means nothing after a crash.
  if (process.exitStatus() != QProcess::NormalExit) {
    co_return std::unexpected(QStringLiteral("The print spooler stopped before taking the print job."));
  }
  if (process.exitCode() != 0) {
    QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (reason.isEmpty()) reason = QStringLiteral("exit code %1").arg(process.exitCode());
    co_return std::unexpected(QStringLiteral("The print queue %1 refused the print job: %2").arg(queue, reason));
  }
  // Success means that the spooler accepted the job, not that it is on paper yet.
  co_return SendResult{};
}

std::expected<void, QString> UsbPrinterTransport::startDiscovery() {
  stopDiscovery();
  nodes_.clear();
  queues_.clear();
  rescanTimer_ = new QTimer(this);
  connect(rescanTimer_, &QTimer::timeout, this, &UsbPrinterTransport::rescan);
  rescanTimer_->start(options_.rescanInterval);
  // The first scan comes on the next turn of the event loop, not a full interval later, so the
  // caller gets its return value before any result. With the timer as context, deleting the timer
  // also drops a scan still pending.
  QTimer::singleShot(0, rescanTimer_, [this] { rescan(); });
  return {};
}

// Disconnects the lister before killing it, so that its finished handler cannot run for a stopped
// discovery. Objects go through deleteLater because the call may come from one of their own
// signals. Waiting for the killed process can block for up to a second.
void UsbPrinterTransport::stopDiscovery() {
  if (rescanTimer_) {
    rescanTimer_->stop();
    rescanTimer_->deleteLater();
    rescanTimer_ = nullptr;
  }
  if (lister_) {
    lister_->disconnect(this);
    lister_->kill();
    lister_->waitForFinished(1000);
    lister_->deleteLater();
    lister_ = nullptr;
  }
}

QList<PrinterDevice> UsbPrinterTransport::deviceNodes() const {
  QList<PrinterDevice> found;
  const QDir folder(options_.deviceFolder);
  // QDir::System is needed because device nodes are not regular files.
  const auto entries =
      folder.entryInfoList({QStringLiteral("lp*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    QFile id(QDir(options_.deviceInfoFolder).filePath(entry.fileName() + QStringLiteral("/device/ieee1284_id")));
    QByteArray ieee1284;
    // An id that cannot be read leaves the bytes empty, and the printer is still listed under the
    // generic name.
    if (id.open(QIODevice::ReadOnly)) ieee1284 = id.read(4096);
    found.append({deviceDisplayName(entry.fileName(), ieee1284), entry.absoluteFilePath(), PrinterConnectionType::USB});
  }
  return found;
}

void UsbPrinterTransport::rescan() {
  nodes_ = deviceNodes();
  // The fresh nodes are not lost: the running listing publishes them when it ends.
  if (lister_) return;  // the previous listing of queues is still running
  const QString lpstat = spoolerProgram("lpstat");
  if (lpstat.isEmpty()) {
    queues_.clear();
    publish();
    return;
  }
  lister_ = new QProcess(this);
  lister_->setProgram(lpstat);
  lister_->setArguments({QStringLiteral("-e")});
  connect(lister_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    // Cleared first, so that the next scan can start a new listing.
    QProcess* process = std::exchange(lister_, nullptr);
    process->deleteLater();
    if (status == QProcess::NormalExit && code == 0) {
      queues_.clear();
      for (const QByteArray& line : process->readAllStandardOutput().split('\n')) {
        const QString queue = QString::fromLocal8Bit(line).trimmed();
        // The empty piece after the last newline fails the name check and drops out here. A
        // queue's name serves as both label and address.
        if (checkQueueName(queue)) queues_.append({queue, queue, PrinterConnectionType::USB});
      }
    } else {
      // The queues of the last good listing stay, so one failed lpstat run does not make them
      // vanish from the list.
      qDebug().noquote() << "Listing print queues failed:"
                         << QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    }
    publish();
  });
  connect(lister_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // A process that fails to start emits no finished signal. Without this handler lister_ would
    // stay set and later scans would stop at their guard. Other errors are left to the finished
    // handler.
    if (error != QProcess::FailedToStart || !lister_) return;
    std::exchange(lister_, nullptr)->deleteLater();
    publish();
  });
  lister_->start(QIODevice::ReadOnly);
}

// Sends the complete list, nodes before queues, as receivers expect the whole list each time.
void UsbPrinterTransport::publish() {
  if (!rescanTimer_) return;  // stopped meanwhile
  emit devicesFound(nodes_ + queues_);
}

}  // namespace norvale

#include "usb_transport.moc"

/*
 * Sends a print job as raw bytes over one TCP connection and reports success once nothing is left
 * to be acknowledged. send() parses the address and runs a NetworkJob, which moves from connecting
 * to writing to polling the system's send queue. One timer guards both the connection and the
 * writing, and is restarted whenever data moves. As in any job here, the first outcome is final
 * and later events are ignored.
 */
#include "platform/printers/network_transport.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#ifdef __linux__
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace norvale {
namespace {

// Bytes the printer has not acknowledged yet (-1 when the system cannot tell).
int unacknowledgedBytes(QTcpSocket& socket) {
#ifdef __linux__
  int pending = 0;
  // SIOCOUTQ gives the bytes in the TCP send queue that the other side has not acknowledged. A
  // closed socket has the descriptor -1 and falls through to the unknown answer.
  if (socket.socketDescriptor() >= 0 && ::ioctl(static_cast<int>(socket.socketDescriptor()), SIOCOUTQ, &pending) == 0) {
    return pending;
  }
#else
  Q_UNUSED(socket);
#endif
  return -1;
}

// One print job over one connection: connect, write, wait until the printer has acknowledged
// every byte, close.
class NetworkJob : public QObject {
  Q_OBJECT
 public:
  NetworkJob(NetworkPrinterTransport::Endpoint endpoint, QByteArray bytes, NetworkPrinterTransport::Limits limits)
      : endpoint_(std::move(endpoint)), bytes_(std::move(bytes)), limits_(limits) {
    // An IPv6 host gets brackets to keep its colons apart from the port: "fe80::1" with port 9100
    // is shown as "[fe80::1]:9100".
    label_ = endpoint_.host.contains(':') ? QStringLiteral("[%1]:%2").arg(endpoint_.host).arg(endpoint_.port)
                                          : QStringLiteral("%1:%2").arg(endpoint_.host).arg(endpoint_.port);
  }

  bool isDone() const { return done_; }
  const SendResult& result() const { return result_; }

  void start() {
    connect(&socket_, &QTcpSocket::connected, this, &NetworkJob::onConnected);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &NetworkJob::onProgress);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &NetworkJob::onError);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NetworkJob::onTimeout);
    // Qt has no signal for acknowledged bytes, so the send queue is read every 20 ms once Qt's own
    // buffer is empty.
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, &NetworkJob::checkAcknowledged);
    timer_.start(limits_.connect);
    socket_.connectToHost(endpoint_.host, endpoint_.port);
  }

 signals:
  void finished();

 private:
  void onConnected() {
    // From here on a timeout is reported as a stalled job instead of an unanswered connection, and
    // a close by the printer can count as success.
    connected_ = true;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    timer_.start(limits_.write);
    socket_.write(bytes_);
  }

  // bytesWritten only means that the system took the bytes from Qt, so an empty Qt buffer leads to
  // the acknowledgement check and not straight to success.
  void onProgress() {
    timer_.start(limits_.write);
    if (socket_.bytesToWrite() == 0) checkAcknowledged();
  }

  // Only a change in the count restarts the timer. Readings of 4000 and then 1500 each give the
  // printer the full limit again, while a count stuck at 1500 lets it run out and fail the job. An
  // unknown count (-1) is taken as finished, since nothing more can be learned.
  void checkAcknowledged() {
    if (done_ || socket_.bytesToWrite() > 0) return;
    const int pending = unacknowledgedBytes(socket_);
    if (pending > 0) {
      if (pending != lastPending_) {
        lastPending_ = pending;
        timer_.start(limits_.write);  // the printer is still taking data
      }
      if (!poll_.isActive()) poll_.start();
      return;
    }
    poll_.stop();
    socket_.disconnectFromHost();
    finish({});
  }

  void onError(QAbstractSocket::SocketError error) {
    if (done_) return;
    switch (error) {
      case QAbstractSocket::ConnectionRefusedError:
        fail(QStringLiteral("The printer at %1 refused the connection.").arg(label_));
        break;
      case QAbstractSocket::HostNotFoundError:
        fail(QStringLiteral("The printer address %1 was not found.").arg(endpoint_.host));
        break;
      case QAbstractSocket::RemoteHostClosedError:
        // A printer that closes after taking everything has printed it.
        if (connected_ && socket_.bytesToWrite() == 0 && unacknowledgedBytes(socket_) <= 0) {
          finish({});
        } else {
          fail(QStringLiteral("The printer at %1 closed the connection before the job was sent.").arg(label_));
        }
        break;
      default:
        fail(QStringLiteral("Could not send to the printer at %1: %2").arg(label_, socket_.errorString()));
        break;
    }
  }

  void onTimeout() {
    if (done_) return;
    // Three significant digits without trailing zeros: 5000 ms reads "5" and 1500 ms reads "1.5".
    const auto seconds = [](std::chrono::milliseconds ms) { return QString::number(ms.count() / 1000.0, 'g', 3); };
    if (!connected_) {
      fail(QStringLiteral("The printer at %1 did not answer within %2 seconds.").arg(label_, seconds(limits_.connect)));
    } else {
      fail(QStringLiteral("The printer at %1 stopped taking the print job (nothing for %2 seconds).")
               .arg(label_, seconds(limits_.write)));
    }
  }

  // abort() drops the connection at once and discards what is still buffered, unlike the orderly
  // close after a successful job.
  void fail(const QString& message) {
    socket_.abort();
    finish(std::unexpected(message));
  }

  void finish(SendResult result) {
    if (done_) return;
    done_ = true;
    timer_.stop();
    poll_.stop();
    result_ = std::move(result);
    emit finished();
  }

  NetworkPrinterTransport::Endpoint endpoint_;
  QByteArray bytes_;
  NetworkPrinterTransport::Limits limits_;
  QString label_;
  QTcpSocket socket_;
  QTimer timer_;
  QTimer poll_;
  bool connected_ = false;
  bool done_ = false;
  // Starts at a value no positive count can equal, so the first reading restarts the timer.
  int lastPending_ = -1;
  SendResult result_;
};

}  // namespace

NetworkPrinterTransport::NetworkPrinterTransport(QObject* parent) : NetworkPrinterTransport(Limits{}, parent) {}

NetworkPrinterTransport::NetworkPrinterTransport(Limits limits, QObject* parent)
    : PrinterTransport(parent), limits_(limits) {}

// The number of colons decides the form: "[fe80::1]:9101" gives host fe80::1 and port 9101,
// "printer:9101" is split at its single colon, and "fe80::1" is taken whole as a host. Without a
// port the endpoint keeps 9100, but a colon with nothing after it is refused.
std::expected<NetworkPrinterTransport::Endpoint, QString> NetworkPrinterTransport::parseAddress(
    const QString& address) {
  const QString text = address.trimmed();
  const auto invalid = [&] {
    return std::unexpected(QStringLiteral("The printer address \"%1\" is not valid.").arg(text));
  };
  if (text.isEmpty()) return std::unexpected(QStringLiteral("The printer has no network address."));
  Endpoint endpoint;
  QString portText;
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    if (close < 0) return invalid();
    endpoint.host = text.mid(1, close - 1);
    const QString rest = text.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(':')) return invalid();
      portText = rest.mid(1);
      if (portText.isEmpty()) return invalid();
    }
  } else if (text.count(':') == 1) {
    endpoint.host = text.section(':', 0, 0);
    portText = text.section(':', 1);
    if (portText.isEmpty()) return invalid();
  } else {
    endpoint.host = text;  // a name, an IPv4 address or a bare IPv6 address
  }
  // Catches "[]" and ":9100", where the split leaves no host.
  if (endpoint.host.isEmpty()) return invalid();
  for (const QChar c : endpoint.host) {
    if (c.isSpace() || c == '/' || c == '[' || c == ']') return invalid();
  }
  if (!portText.isEmpty()) {
    // Signs and spaces are refused here. The range check then turns down 0 and 65536, and a number
    // too large for toUInt() clears ok.
    for (const QChar c : portText) {
      if (!c.isDigit()) return invalid();
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return invalid();
    endpoint.port = static_cast<quint16>(port);
  }
  return endpoint;
}

// The address is checked before the empty job is accepted, so a bad address fails even with
// nothing to print.
QCoro::Task<SendResult> NetworkPrinterTransport::send(PrinterDevice device, QByteArray bytes) {
  const auto endpoint = parseAddress(device.address);
  if (!endpoint) co_return std::unexpected(endpoint.error());
  if (bytes.isEmpty()) co_return SendResult{};
  NetworkJob job(*endpoint, std::move(bytes), limits_);
  job.start();
  if (!job.isDone()) co_await qCoro(&job, &NetworkJob::finished);
  co_return job.result();
}

// Answers success although nothing is searched: PrinterLayer::startDiscovery() stops the whole
// scan when one kind fails.
std::expected<void, QString> NetworkPrinterTransport::startDiscovery() { return {}; }

void NetworkPrinterTransport::stopDiscovery() {}

}  // namespace norvale

#include "network_transport.moc"

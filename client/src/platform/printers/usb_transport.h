#pragma once
// USB printers: either the printer's own device node (/dev/usb/lp0 and the like) or a raw queue
// of the system's print spooler, submitted with `lp -o raw`. Discovery lists both.

#include <QString>
#include <chrono>

#include "platform/printers/printer_transport.h"

class QProcess;
class QTimer;

namespace norvale {

class UsbPrinterTransport final : public PrinterTransport {
  Q_OBJECT
 public:
  static constexpr const char* kJobTitle = "ESC/POS Print Job";

  struct Options {
    // Where printer device nodes (lp*) appear.
    QString deviceFolder = QStringLiteral("/dev/usb");
    // Where the kernel describes them: <folder>/<lpN>/device/ieee1284_id.
    QString deviceInfoFolder = QStringLiteral("/sys/class/usbmisc");
    // How often discovery lists the printers again.
    std::chrono::milliseconds rescanInterval{2000};
    // Longest wait for a device to take more of the job.
    std::chrono::milliseconds writeLimit{15000};
    // Longest wait for the spooler to accept a job.
    std::chrono::milliseconds spoolerLimit{30000};
  };

  explicit UsbPrinterTransport(QObject* parent = nullptr);
  UsbPrinterTransport(Options options, QObject* parent = nullptr);
  ~UsbPrinterTransport() override;

  PrinterConnectionType kind() const override { return PrinterConnectionType::USB; }
  // An absolute address is a device node; any other address names a spooler queue.
  QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes) override;
  std::expected<void, QString> startDiscovery() override;
  void stopDiscovery() override;

  static bool isDevicePath(const QString& address);
  // A queue name the spooler accepts and that cannot be taken for an option of `lp`.
  static std::expected<void, QString> checkQueueName(const QString& name);
  // The name shown for a device node: maker and model from the device's IEEE 1284 id when the
  // kernel gives one, else "USB printer", then the node's name in brackets.
  static QString deviceDisplayName(const QString& node, const QByteArray& ieee1284Id);

 private:
  QCoro::Task<SendResult> sendToDevice(QString path, QByteArray bytes);
  QCoro::Task<SendResult> sendToQueue(QString queue, QByteArray bytes);
  void rescan();
  QList<PrinterDevice> deviceNodes() const;
  void publish();

  Options options_;
  QTimer* rescanTimer_ = nullptr;
  QProcess* lister_ = nullptr;
  QList<PrinterDevice> nodes_;
  QList<PrinterDevice> queues_;
};

}  // namespace norvale

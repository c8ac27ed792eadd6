#pragma once
// One way of reaching thermal printers (USB, Bluetooth LE or the network): sending a print job's
// raw bytes to a printer and finding printers of its kind.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <expected>

#include "platform/printers/printer_device.h"

namespace norvale {

// A print job either reached the printer or failed with a message a cashier can read.
using SendResult = std::expected<void, QString>;

class PrinterTransport : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PrinterTransport() override;

  virtual PrinterConnectionType kind() const = 0;

  // Sends every byte to the printer; completes once the printer (or the spooler) has taken them
  // all, or with the reason it could not.
  virtual QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes) = 0;

  // Starts looking for printers; found printers arrive through devicesFound, each time as the
  // whole list found since the start. An error here means nothing was started.
  virtual std::expected<void, QString> startDiscovery() = 0;
  // Stops looking; harmless when nothing runs.
  virtual void stopDiscovery() = 0;

 signals:
  void devicesFound(const QList<norvale::PrinterDevice>& devices);
  void discoveryFailed(const QString& message);
};

}  // namespace norvale

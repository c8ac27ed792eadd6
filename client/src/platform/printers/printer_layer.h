#pragma once
// The thermal-printer layer: one per process, shared by everything that prints. It routes each
// job to the transport of the printer's kind and merges what discovery finds into one list
// (USB printers first, then Bluetooth LE, then network).

#include <QHash>
#include <QList>
#include <QObject>
#include <array>
#include <memory>

#include "platform/printers/printer_transport.h"

namespace norvale {

class PrinterLayer : public QObject {
  Q_OBJECT
 public:
  // A layer over the given transports (one per kind; a missing one makes its kind unavailable).
  PrinterLayer(std::unique_ptr<PrinterTransport> usb, std::unique_ptr<PrinterTransport> ble,
               std::unique_ptr<PrinterTransport> network, QObject* parent = nullptr);
  ~PrinterLayer() override;

  // The process's layer over the real transports, made on first use.
  static PrinterLayer& shared();

  // Jobs for one printer go out one after another, in the order they were handed in, so two
  // printouts never mix; jobs for different printers run side by side.
  QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes);

  // Starts discovery of the given kinds (any other discovery stops); the found list starts empty.
  // Fails, with nothing running, when a kind cannot be discovered.
  std::expected<void, QString> startDiscovery(const QList<PrinterConnectionType>& kinds);
  void stopDiscovery();
  // Everything found since discovery started.
  QList<PrinterDevice> devices() const;

 signals:
  // The whole list found so far, delivered again every time a transport reports.
  void devicesChanged(const QList<norvale::PrinterDevice>& devices);
  void discoveryError(const QString& message);
  // A printer finished a job (internal: wakes the jobs waiting for it).
  void printerFreed();

 private:
  PrinterTransport* transport(PrinterConnectionType kind) const;

  // Indexed by PrinterConnectionType: USB, BLE, NETWORK.
  std::array<std::unique_ptr<PrinterTransport>, 3> transports_;
  std::array<QList<PrinterDevice>, 3> found_;
  // Per printer (kind and address): the number of the job printing now and the next number to give.
  QHash<QString, std::pair<quint64, quint64>> turns_;
};

}  // namespace norvale

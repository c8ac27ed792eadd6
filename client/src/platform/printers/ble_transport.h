#pragma once
// Bluetooth LE printers through Qt Bluetooth: discovery scans for advertising devices; a job goes
// to the first characteristic that accepts writes, in writes no longer than the link allows.

#include <QString>
#include <chrono>

#include "platform/printers/printer_transport.h"

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;

namespace norvale {

enum class BluetoothAdapterState { Missing, Off, On };

// Whether this computer has a Bluetooth adapter and whether it is switched on.
BluetoothAdapterState bluetoothAdapterState();

class BlePrinterTransport final : public PrinterTransport {
  Q_OBJECT
 public:
  struct Limits {
    // Longest wait for any step (connecting, finding the print service, a write answered).
    std::chrono::milliseconds step{15000};
    // Pause between two writes that the printer does not answer, so its buffer keeps up.
    std::chrono::milliseconds pacing{20};
  };

  explicit BlePrinterTransport(QObject* parent = nullptr);
  BlePrinterTransport(Limits limits, QObject* parent = nullptr);
  ~BlePrinterTransport() override;

  PrinterConnectionType kind() const override { return PrinterConnectionType::BLE; }
  QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes) override;
  std::expected<void, QString> startDiscovery() override;
  void stopDiscovery() override;

  // Why Bluetooth cannot be used now, or nothing when it can.
  static std::optional<QString> unavailableReason();

 private:
  void onDeviceSeen(const QBluetoothDeviceInfo& info);

  Limits limits_;
  QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
  QList<PrinterDevice> found_;
};

}  // namespace norvale

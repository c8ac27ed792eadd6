#pragma once
// The runtime handle of one thermal printer as the printer layer knows it: what discovery
// delivers and what a print job is sent to.

#include <QList>
#include <QString>

namespace norvale {

// The kind of link to a printer.
enum class PrinterConnectionType { USB, BLE, NETWORK };

// "USB", "BLE" or "NETWORK": the form the default-printer record keeps for a discovered printer.
QString connectionTypeName(PrinterConnectionType type);

struct PrinterDevice {
  QString name;
  // USB: a printer device path (/dev/usb/lp0) or the name of a raw spooler queue;
  // Bluetooth LE: the device address; network: "host" or "host:port" (port 9100 when absent).
  QString address;
  PrinterConnectionType connectionType = PrinterConnectionType::USB;
  bool paired = false;  // Bluetooth LE devices only: the computer is paired with it

  bool operator==(const PrinterDevice&) const = default;
};

}  // namespace norvale

// What the printer settings tell a cashier about each kind of Bluetooth trouble.
#include "printing/ui/bluetooth_issue_text.h"

namespace norvale {

QString bluetoothIssueMessage(BluetoothIssueType issue) {
  switch (issue) {
    case BluetoothIssueType::notSupported:
      return QStringLiteral("Your device does not support Bluetooth. Please use a USB printer instead.");
    case BluetoothIssueType::disabled:
      return QStringLiteral("Please enable Bluetooth in Windows Settings > Bluetooth & devices.");
    case BluetoothIssueType::noPermission:
      return QStringLiteral("Please grant Bluetooth permission in your device settings.");
    case BluetoothIssueType::unknown:
      break;
  }
  return QStringLiteral("An unknown error occurred. Please try restarting the app or your device.");
}

}  // namespace norvale

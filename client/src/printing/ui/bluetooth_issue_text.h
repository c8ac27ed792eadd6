// What the printer settings tell a cashier about each kind of Bluetooth trouble.
#pragma once

#include <QString>

#include "printing/bluetooth_service.h"

namespace norvale {

// The advice shown for a Bluetooth issue met while scanning for printers.
QString bluetoothIssueMessage(BluetoothIssueType issue);

}  // namespace norvale

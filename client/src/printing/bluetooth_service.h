#pragma once
// Whether Bluetooth can be used to find and reach printers, asked before a Bluetooth scan.

#include <QString>
#include <expected>
#include <functional>
#include <optional>

#include "platform/printers/ble_transport.h"

namespace norvale {

// The kinds of Bluetooth problem, in this order.
enum class BluetoothIssueType { notSupported, disabled, noPermission, unknown };

struct BluetoothCheckResult {
  bool isAvailable = false;
  std::optional<BluetoothIssueType> issue;  // none when available
};

class BluetoothService {
 public:
  // How the adapter is asked; the computer's own adapter when none is given.
  using Probe = std::function<std::expected<BluetoothAdapterState, QString>()>;
  explicit BluetoothService(Probe probe = {});

  // No adapter: not supported; adapter switched off: disabled; a failed question: unknown.
  // Never fails.
  BluetoothCheckResult checkBluetoothAvailability() const;

 private:
  Probe probe_;
};

}  // namespace norvale

/*
 * Turns the adapter's state, or a failed probe, into an answer of available or not, with the kind
 * of problem.
 */
#include "printing/bluetooth_service.h"

#include <QtDebug>

namespace norvale {

BluetoothService::BluetoothService(Probe probe) : probe_(std::move(probe)) {
  // Filling in a default keeps probe_ callable for the check, since calling an empty std::function
  // throws.
  if (!probe_) probe_ = [] { return std::expected<BluetoothAdapterState, QString>(bluetoothAdapterState()); };
}

BluetoothCheckResult BluetoothService::checkBluetoothAvailability() const {
  const auto state = probe_();
  if (!state) {
    qDebug().noquote() << "Error checking Bluetooth availability: " + state.error();
    return {false, BluetoothIssueType::unknown};
  }
  switch (*state) {
    case BluetoothAdapterState::Missing:
      return {false, BluetoothIssueType::notSupported};
    case BluetoothAdapterState::Off:
      return {false, BluetoothIssueType::disabled};
    case BluetoothAdapterState::On:
      break;
  }
  return {true, std::nullopt};
}

}  // namespace norvale

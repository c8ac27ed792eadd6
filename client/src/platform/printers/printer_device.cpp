/*
 * Gives the text name of a connection type; a value outside the enum is named "USB" as well.
 */
#include "platform/printers/printer_device.h"

namespace norvale {

QString connectionTypeName(PrinterConnectionType type) {
  switch (type) {
    case PrinterConnectionType::BLE:
      return QStringLiteral("BLE");
    case PrinterConnectionType::NETWORK:
      return QStringLiteral("NETWORK");
    case PrinterConnectionType::USB:
      break;
  }
  return QStringLiteral("USB");
}

}  // namespace norvale

// How the printer settings read a stored printer entry: its address, and whether it is the default.
#include "printing/ui/saved_printer_entry.h"

#include <QJsonValue>

#include "printing/print_configs.h"

namespace norvale::saved_printers {

QString savedAddress(const QJsonObject& entry) {
  for (const char* key : {"address", "deviceId", "macAddress", "ipAddress"}) {
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isString() && !value.toString().isEmpty()) return value.toString();
  }
  return {};
}

bool isDefault(const QString& name, const QString& address) {
  const QJsonObject stored = PrintDB::getDefaultPrinter().toObject();
  return !stored.isEmpty() && stored.value(QStringLiteral("name")).toString() == name &&
         stored.value(QStringLiteral("address")).toString() == address;
}

}  // namespace norvale::saved_printers

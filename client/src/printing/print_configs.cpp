/*
 * Reads and writes the printer settings in the main box and turns saved entries into printer
 * handles. A change to the saved list reads the whole list, edits that copy and writes it back
 * through setPrinterList(), which also signals SavedPrinters. The name is the key of an entry and
 * is compared exactly, case included; adding and discovery trim it first, while updatePrinter()
 * and removePrinter() take it as given. The default printer has its own key, so of the list
 * changes only removePrinter() touches it.
 */
#include "printing/print_configs.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>
#include <cmath>

#include "core/storage/box.h"
#include "printing/receipt_configs.h"

namespace norvale {
namespace {

const QString kPrinterList = QStringLiteral("printerList");
// PrintDB and PrintConfigs both use this key and the paper size key, so what is saved through one
// is read by the other on its next call.
const QString kDefaultPrinter = QStringLiteral("defaultPrinter");
const QString kPaperSize = QStringLiteral("paperSize");
const QString kOpenDrawer = QStringLiteral("openDrawerAfterPrint");

// A stored value as text: texts as they are, numbers and flags written out, nothing as "".
QString asText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Whole numbers below 1e15 are held exactly by a double and fit a qint64, so they are
      // written without point or exponent: 58.0 gives "58". Other numbers get 17 significant
      // digits, enough to read back the same double: 0.1 gives "0.10000000000000001".
      if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

// A missing key reads as undefined and a stored JSON null as null; both count as not set. An empty
// text counts as present, so the callers' fallbacks do not replace it.
bool present(const QJsonValue& value) { return !value.isNull() && !value.isUndefined(); }

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

PrinterConnectionType connectionTypeFromString(const QString& text) {
  const QString kind = text.trimmed().toLower();
  if (kind == QLatin1String("ble") || kind == QLatin1String("bluetooth")) return PrinterConnectionType::BLE;
  if (kind == QLatin1String("network") || kind == QLatin1String("wifi")) return PrinterConnectionType::NETWORK;
  return PrinterConnectionType::USB;
}

// PrintDB

QJsonValue PrintDB::getDefaultPrinter() { return DB::main().get(kDefaultPrinter); }

bool PrintDB::saveDefaultPrinter(const QString& name, const QString& connectionType, const QString& address) {
  return DB::main().put(kDefaultPrinter,
                        QJsonObject{{"name", name}, {"connectionType", connectionType}, {"address", address}});
}

QString PrintDB::getPaperSize() {
  const QJsonValue v = DB::main().get(kPaperSize);
  return present(v) ? asText(v) : QStringLiteral("72mm");
}

bool PrintDB::savePaperSize(const QString& size) { return DB::main().put(kPaperSize, size); }

// A stored value that is not a JSON flag, such as the text "true", also reads as false.
bool PrintDB::getOpenDrawerAfterPrint() { return DB::main().get(kOpenDrawer).toBool(false); }

bool PrintDB::saveOpenDrawerAfterPrint(bool open) { return DB::main().put(kOpenDrawer, open); }

// PrintConfigs

QList<QJsonObject> PrintConfigs::printerList() {
  const QJsonValue stored = DB::main().get(kPrinterList);
  QList<QJsonObject> printers;
  if (!stored.isArray()) {
    // A missing list is the normal state before a first printer is saved and stays silent; only a
    // stored value of another type is logged.
    if (present(stored)) qWarning().noquote() << "The saved printer list is not a list; it reads as empty";
    return printers;
  }
  for (const QJsonValue& entry : stored.toArray()) {
    // Entries that are not maps are left out here, so they also disappear from the box with the
    // next change that is built on this list.
    if (entry.isObject()) printers.append(entry.toObject());
  }
  return printers;
}

SavedPrinters& SavedPrinters::notifier() {
  static SavedPrinters* instance = new SavedPrinters;  // lives as long as the process
  return *instance;
}

bool PrintConfigs::setPrinterList(const QList<QJsonObject>& printers) {
  QJsonArray list;
  for (const QJsonObject& p : printers) list.append(p);
  const bool stored = DB::main().put(kPrinterList, list);
  // Sent after the write, and also when the write failed. The signal carries no list, so a
  // listener reads the box to learn what it holds now.
  emit SavedPrinters::notifier().changed();
  return stored;
}

// Gives the stored text unchanged, so "A4" comes back as "A4", while printedPaperSize() names the
// thermal width used for it.
QString PrintConfigs::paperSize() {
  const QJsonValue v = DB::main().get(kPaperSize);
  return present(v) ? asText(v) : printedPaperSize();
}

QString PrintConfigs::printedPaperSize() {
  switch (ReceiptConfigs::getPaperSize()) {
    case PaperSize::Mm58:
      return QStringLiteral("58mm");
    case PaperSize::Mm80:
      return QStringLiteral("80mm");
    case PaperSize::Mm72:
      break;
  }
  return QStringLiteral("72mm");
}

QString PrintConfigs::defaultPrinter() {
  const QJsonValue v = DB::main().get(kDefaultPrinter);
  // A map without a name gives "", and so does an absent value through asText() on the next line.
  if (v.isObject()) return asText(v.toObject().value("name"));
  return asText(v);
}

bool PrintConfigs::clearDefaultPrinter() { return DB::main().remove(kDefaultPrinter); }

// The first entry of that name wins. Only names stored as text can match: an entry whose name is
// the number 12 is not found by "12".
std::optional<QJsonObject> PrintConfigs::getPrinterDetails(const QString& name) {
  for (const QJsonObject& p : printerList()) {
    if (p.value("name").isString() && p.value("name").toString() == name) return p;
  }
  return std::nullopt;
}

QList<QJsonObject> PrintConfigs::getEnabledPrinters() {
  QList<QJsonObject> enabled;
  for (const QJsonObject& p : printerList()) {
    const QJsonValue flag = p.value("isEnabled");
    if (flag.isBool() && flag.toBool()) enabled.append(p);
  }
  return enabled;
}

QStringList PrintConfigs::enabledPrinterNames() {
  QStringList names;
  for (const QJsonObject& p : getEnabledPrinters()) names.append(asText(p.value("name")));
  return names;
}

bool PrintConfigs::saveDiscoveredPrinter(const QString& address, const QString& connectionType, const QString& name) {
  const QString a = address.trimmed();
  const QString kind = connectionType.trimmed().toLower();
  const QString n = name.trimmed();
  if (a.isEmpty() || kind.isEmpty() || n.isEmpty()) return false;
  // Picks the address to keep for one kind: the new one when the printer was picked under that
  // kind, else the saved one, else none. A printer saved under "usb" with deviceId "D1" and picked
  // again under "ble" at "M1" keeps "D1" and gets macAddress "M1".
  const auto addressFor = [&](const char* ownKind, const std::optional<QJsonObject>& saved,
                              const char* field) -> std::optional<QString> {
    if (kind == QLatin1String(ownKind)) return a;
    if (saved && present(saved->value(field))) return asText(saved->value(field));
    return std::nullopt;
  };
  const auto saved = getPrinterDetails(n);
  const auto deviceId = addressFor("usb", saved, "deviceId");
  const auto ipAddress = addressFor("network", saved, "ipAddress");
  const auto macAddress = addressFor("ble", saved, "macAddress");
  if (!saved) return addNewPrinter(a, kind, deviceId, ipAddress, macAddress, n);
  return updatePrinter(a, kind, deviceId, ipAddress, macAddress, n);
}

bool PrintConfigs::addNewPrinter(const QString& address, const QString& connectionType,
                                 const std::optional<QString>& deviceId, const std::optional<QString>& ipAddress,
                                 const std::optional<QString>& macAddress, const QString& name) {
  const QString n = name.trimmed();
  const QString kind = connectionType.trimmed().toLower();
  // The name identifies an entry, so one already in use is refused and nothing is written or
  // signalled.
  if (n.isEmpty() || kind.isEmpty() || getPrinterDetails(n)) return false;
  QList<QJsonObject> printers = printerList();
  // Addresses that were not given are stored as "" rather than left out; printerDeviceFromMap()
  // passes over blank ones.
  printers.append(QJsonObject{
      {"name", n},
      {"connectionType", kind},
      {"address", address.trimmed()},
      {"ipAddress", ipAddress.value_or(QString()).trimmed()},
      {"macAddress", macAddress.value_or(QString()).trimmed()},
      {"deviceId", deviceId.value_or(QString()).trimmed()},
      {"isEnabled", true},
      {"addedDate", nowMs()},
  });
  return setPrinterList(printers);
}

bool PrintConfigs::updatePrinter(const QString& address, const QString& connectionType,
                                 const std::optional<QString>& deviceId, const std::optional<QString>& ipAddress,
                                 const std::optional<QString>& macAddress, const QString& name) {
  QList<QJsonObject> printers = printerList();
  for (QJsonObject& p : printers) {
    if (!p.value("name").isString() || p.value("name").toString() != name) continue;
    p.insert("connectionType", connectionType.trimmed().toLower());
    p.insert("address", address.trimmed());
    // An address that is not given leaves the stored one as it was, while an empty text overwrites
    // it with "".
    if (ipAddress) p.insert("ipAddress", ipAddress->trimmed());
    if (macAddress) p.insert("macAddress", macAddress->trimmed());
    if (deviceId) p.insert("deviceId", deviceId->trimmed());
    // Saving a printer again also switches it back on if it was off.
    p.insert("isEnabled", true);
    p.insert("lastModified", nowMs());
    // Returns at the first match, so a second entry of the same name stays unchanged. An unknown
    // name writes nothing.
    return setPrinterList(printers);
  }
  return false;
}

bool PrintConfigs::removePrinter(const QString& name) {
  QList<QJsonObject> printers = printerList();
  printers.removeIf(
      [&](const QJsonObject& p) { return p.value("name").isString() && p.value("name").toString() == name; });
  bool ok = setPrinterList(printers);
  // clearDefaultPrinter() stands before "&& ok" so that it runs even when writing the list failed;
  // the answer is true only when both steps succeeded.
  if (defaultPrinter() == name) ok = clearDefaultPrinter() && ok;
  return ok;
}

std::optional<PrinterDevice> PrintConfigs::printerDeviceFromMap(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject map = value.toObject();
  const QString name = asText(map.value("name")).trimmed();
  std::optional<QString> address;
  // The order decides which address wins: a blank address with deviceId "D1" and macAddress "M1"
  // gives "D1".
  for (const char* key : {"address", "deviceId", "macAddress"}) {
    const QJsonValue v = map.value(key);
    if (present(v) && !asText(v).trimmed().isEmpty()) {
      address = asText(v).trimmed();
      break;
    }
  }
  // Tried last, and it may still be blank, which is why the next line checks the address for
  // emptiness again.
  if (!address && present(map.value("ipAddress"))) address = asText(map.value("ipAddress")).trimmed();
  if (name.isEmpty() || !address || address->isEmpty()) return std::nullopt;
  const QJsonValue kind = map.value("connectionType");
  return PrinterDevice{name, *address, connectionTypeFromString(present(kind) ? asText(kind) : QStringLiteral("usb"))};
}

}  // namespace norvale

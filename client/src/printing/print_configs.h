#pragma once
// The printers this device knows, kept in the main box "bMain": the saved printer list, the
// default (receipt) printer, the paper size and the cash-drawer switch. Nothing is held in
// memory; every call reads or writes the box.
//
// Saved printer (one entry of "printerList", keyed by its exact name): name, connectionType
// ("usb", "ble" or "network"), address (what a job is sent to), ipAddress / macAddress / deviceId
// (the address under the kind it was saved as, else ""), isEnabled, addedDate and lastModified
// (epoch milliseconds).
//
// Writers answer true when the change is on disk.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/printers/printer_device.h"

namespace norvale {

// Trimmed and lower-cased: "ble" and "bluetooth" are Bluetooth LE, "network" and "wifi" the
// network, anything else (the empty text too) USB.
PrinterConnectionType connectionTypeFromString(const QString& text);

// Default printer, paper size and drawer switch as printing reads them.
class PrintDB {
 public:
  // "defaultPrinter" as stored: a map of name, connectionType and address, or undefined.
  static QJsonValue getDefaultPrinter();
  static bool saveDefaultPrinter(const QString& name, const QString& connectionType, const QString& address);
  // "paperSize", "72mm" when absent.
  static QString getPaperSize();
  static bool savePaperSize(const QString& size);
  // "openDrawerAfterPrint", false when absent.
  static bool getOpenDrawerAfterPrint();
  static bool saveOpenDrawerAfterPrint(bool open);
};

// Tells the screens that offer saved printers (the category form's kitchen printer) that the
// saved list was written, so they offer what is saved now.
class SavedPrinters : public QObject {
  Q_OBJECT
 public:
  static SavedPrinters& notifier();

 signals:
  void changed();
};

// The saved printer list and the settings screen's view of the printer keys.
class PrintConfigs {
 public:
  // The stored entries that are maps, in order (a stored value that is no list reads as empty).
  static QList<QJsonObject> printerList();
  // Writes the list and tells SavedPrinters::notifier().
  static bool setPrinterList(const QList<QJsonObject>& printers);
  // "paperSize", or when absent the paper printing uses without one ("72mm"): the settings
  // screen highlights the size every printout is built for.
  static QString paperSize();
  // The thermal size printing uses: "58mm", "72mm" or "80mm" ("72mm" for "A4", "A5", nothing).
  static QString printedPaperSize();
  // The default printer's name; a stored value that is no map, as text; "" when absent.
  static QString defaultPrinter();
  static bool clearDefaultPrinter();

  static std::optional<QJsonObject> getPrinterDetails(const QString& name);
  // Entries whose isEnabled is exactly true, in list order, and their names.
  static QList<QJsonObject> getEnabledPrinters();
  static QStringList enabledPrinterNames();

  // Saves a printer picked from discovery: adds it, or updates the entry of that name, keeping
  // the addresses it had under the other kinds. Nothing happens when a text is empty.
  static bool saveDiscoveredPrinter(const QString& address, const QString& connectionType, const QString& name);
  static bool addNewPrinter(const QString& address, const QString& connectionType,
                            const std::optional<QString>& deviceId, const std::optional<QString>& ipAddress,
                            const std::optional<QString>& macAddress, const QString& name);
  static bool updatePrinter(const QString& address, const QString& connectionType,
                            const std::optional<QString>& deviceId, const std::optional<QString>& ipAddress,
                            const std::optional<QString>& macAddress, const QString& name);
  // Removes every entry of that name; clears the default printer when it has that name.
  static bool removePrinter(const QString& name);

  // The handle of a stored printer map: its trimmed name and the first non-blank of address,
  // deviceId and macAddress (else ipAddress); none without a name or an address.
  static std::optional<PrinterDevice> printerDeviceFromMap(const QJsonValue& map);
};

}  // namespace norvale

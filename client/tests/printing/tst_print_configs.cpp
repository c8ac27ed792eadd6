// The printer records of the main box: how stored maps become printer handles, how printers
// picked from discovery are saved, and how the default printer follows removals.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/box.h"
#include "printing/print_configs.h"
#include "printing/receipt_configs.h"
#include "support/test_main.h"

using namespace norvale;

// addColumn and QFETCH pass values through QVariant, so both types must be registered before the
// data tables use them. The macro has to stand at global scope with the full type name, outside
// the anonymous namespace.
Q_DECLARE_METATYPE(norvale::PrinterConnectionType)
Q_DECLARE_METATYPE(std::optional<norvale::PrinterDevice>)

namespace {

// Text that doesn't parse, or whose top level isn't an object, gives an empty object. A typo in a
// literal therefore shows up as a map without keys, not as a parse error.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

}  // namespace

// Qt Test runs init before each test function and each data row, so every case begins with its own
// folder and no record can leak from one case into the next. The tests write through PrintDB,
// PrintConfigs or the raw box and read back through another of them, which checks that they agree
// on keys and formats.
class TstPrintConfigs : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  void init() {
    // QTemporaryDir deletes its folder when destroyed, so the member keeps it alive for the whole
    // case. drawerSwitch depends on that when it opens the same path a second time.
    dir_ = std::make_unique<QTemporaryDir>();
    DB::open(dir_->path());
  }

  void nothingStored() {
    QCOMPARE(PrintDB::getPaperSize(), QString("72mm"));
    QCOMPARE(PrintConfigs::paperSize(), QString("72mm"));  // the settings screen highlights what prints
    QCOMPARE(ReceiptConfigs::getPaperSize(), PaperSize::Mm72);
    // 42 follows from the 512 dots expected for this paper further down: 58mm has 384 dots and 32
    // characters, which is 12 dots each, and 512 / 12 leaves 42 whole characters.
    QCOMPARE(ReceiptConfigs::getGenerator().charsPerLine(), 42);
    QVERIFY(!ReceiptConfigs::getDefaultPrinterDevice());
    QCOMPARE(PrintConfigs::defaultPrinter(), QString());
    QVERIFY(!PrintDB::getOpenDrawerAfterPrint());
    QVERIFY(PrintConfigs::printerList().isEmpty());
  }

  // A paper size that isn't a receipt width is stored as given, but receipts are still laid out
  // for 72mm. With A5 stored the generator gives 512 dots, while paperSize() keeps returning the
  // text A5.
  void storedPaperDrivesTheGenerator() {
    QVERIFY(PrintDB::savePaperSize("58mm"));
    QCOMPARE(ReceiptConfigs::getGenerator().printableWidth(), 384);
    QVERIFY(PrintDB::savePaperSize("A5"));
    QCOMPARE(ReceiptConfigs::getGenerator().printableWidth(), 512);
    QCOMPARE(PrintConfigs::paperSize(), QString("A5"));
  }

  // Matching ignores case and surrounding blanks. Words that aren't recognised, the empty one
  // included, fall back to USB instead of failing.
  void connectionTypes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<PrinterConnectionType>("type");
    QTest::newRow("WIFI") << "WIFI" << PrinterConnectionType::NETWORK;
    QTest::newRow("network") << "network" << PrinterConnectionType::NETWORK;
    QTest::newRow("bluetooth with a blank") << "bluetooth " << PrinterConnectionType::BLE;
    QTest::newRow("BLE") << " BLE" << PrinterConnectionType::BLE;
    QTest::newRow("usb") << "usb" << PrinterConnectionType::USB;
    QTest::newRow("other word") << "serial" << PrinterConnectionType::USB;
    QTest::newRow("empty") << "" << PrinterConnectionType::USB;
  }
  void connectionTypes() {
    QFETCH(QString, text);
    QFETCH(PrinterConnectionType, type);
    QCOMPARE(connectionTypeFromString(text), type);
  }

  // A device needs a name and one usable address. The address field comes first, and when it is
  // blank, null or missing another address field takes its place; without a connectionType the
  // device counts as USB.
  void deviceFromMap_data() {
    using D = std::optional<PrinterDevice>;
    const auto usb = PrinterConnectionType::USB;
    QTest::addColumn<QJsonValue>("map");
    QTest::addColumn<D>("device");
    QTest::newRow("empty address, nothing else") << QJsonValue(json(R"({"name":"P","address":""})")) << D();
    // The address trims to nothing, so deviceId is used and is trimmed as well: " /dev/usb/lp0 "
    // becomes "/dev/usb/lp0".
    QTest::newRow("blank address, deviceId")
        << QJsonValue(json(R"({"name":"P","address":" ","deviceId":" /dev/usb/lp0 "})"))
        << D(PrinterDevice{"P", "/dev/usb/lp0", usb});
    QTest::newRow("address wins") << QJsonValue(json(R"({"name":"P","address":"q","deviceId":"d"})"))
                                  << D(PrinterDevice{"P", "q", usb});
    QTest::newRow("null address, deviceId")
        << QJsonValue(json(R"({"name":"P","address":null,"deviceId":"d"})")) << D(PrinterDevice{"P", "d", usb});
    QTest::newRow("mac address, trimmed name")
        << QJsonValue(json(R"({"name":" Bar ","address":"","macAddress":"AA:BB","connectionType":"BLE"})"))
        << D(PrinterDevice{"Bar", "AA:BB", PrinterConnectionType::BLE});
    QTest::newRow("ip address last")
        << QJsonValue(json(R"({"name":"K","deviceId":"","ipAddress":" 10.0.0.5 ","connectionType":"network"})"))
        << D(PrinterDevice{"K", "10.0.0.5", PrinterConnectionType::NETWORK});
    // An empty ipAddress is no address either, so with no other field left the result is an empty
    // optional.
    QTest::newRow("empty ip address") << QJsonValue(json(R"({"name":"K","ipAddress":""})")) << D();
    QTest::newRow("no name") << QJsonValue(json(R"({"address":"x"})")) << D();
    QTest::newRow("blank name") << QJsonValue(json(R"({"name":"  ","address":"x"})")) << D();
    QTest::newRow("not a map") << QJsonValue("P") << D();
  }
  void deviceFromMap() {
    QFETCH(QJsonValue, map);
    QFETCH(std::optional<PrinterDevice>, device);
    QCOMPARE(PrintConfigs::printerDeviceFromMap(map), device);
  }

  void defaultPrinterDevice() {
    // Host and port travel as one address string, and the kind is stored as text that is turned
    // into the enum on reading.
    QVERIFY(PrintDB::saveDefaultPrinter("Front", "NETWORK", "192.168.1.40:9100"));
    QCOMPARE(ReceiptConfigs::getDefaultPrinterDevice(),
             std::optional(PrinterDevice{"Front", "192.168.1.40:9100", PrinterConnectionType::NETWORK}));
    QCOMPARE(PrintConfigs::defaultPrinter(), QString("Front"));
    // A stored default that is no map gives no device; the settings screen shows it as text.
    QVERIFY(DB::main().put("defaultPrinter", "Front"));
    QVERIFY(!ReceiptConfigs::getDefaultPrinterDevice());
    QCOMPARE(PrintConfigs::defaultPrinter(), QString("Front"));
  }

  // The same printer found first over USB, then over Bluetooth LE.
  void savingDiscoveredPrinters() {
    // Taken before the first save, so both time stamps must be at or after it. The checks use >=
    // because a save can fall in the same millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(PrintConfigs::saveDiscoveredPrinter(" /dev/usb/lp0 ", "USB", " Counter "));
    auto saved = PrintConfigs::getPrinterDetails("Counter");
    QVERIFY(saved);
    // The kind is stored in lower case and the address and name are trimmed. A USB address is
    // copied into deviceId, and the fields of the other kinds are stored as empty strings.
    QCOMPARE(saved->value("connectionType").toString(), QString("usb"));
    QCOMPARE(saved->value("address").toString(), QString("/dev/usb/lp0"));
    QCOMPARE(saved->value("deviceId").toString(), QString("/dev/usb/lp0"));
    QCOMPARE(saved->value("ipAddress").toString(), QString(""));
    QCOMPARE(saved->value("macAddress").toString(), QString(""));
    QCOMPARE(saved->value("isEnabled"), QJsonValue(true));
    QVERIFY(saved->value("addedDate").toDouble() >= before);
    QVERIFY(!saved->contains("lastModified"));

    // The trimmed name "Counter" already exists, so this save updates that entry instead of adding
    // a second one.
    QVERIFY(PrintConfigs::saveDiscoveredPrinter("66:55:44:33:22:11", "BLE", "Counter"));
    QCOMPARE(PrintConfigs::printerList().size(), 1);
    saved = PrintConfigs::getPrinterDetails("Counter");
    QCOMPARE(saved->value("connectionType").toString(), QString("ble"));
    QCOMPARE(saved->value("address").toString(), QString("66:55:44:33:22:11"));
    QCOMPARE(saved->value("macAddress").toString(), QString("66:55:44:33:22:11"));
    // The update leaves the deviceId of the USB find in place. That does no harm to lookups,
    // because address now holds the Bluetooth value and wins over deviceId when the map becomes a
    // device.
    QCOMPARE(saved->value("deviceId").toString(), QString("/dev/usb/lp0"));
    QVERIFY(saved->value("lastModified").toDouble() >= before);
  }

  // Each row leaves out one of the three values; a value of blanks counts as left out.
  void savingNeedsNameKindAndAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("no name") << "/dev/usb/lp0"
                             << "USB"
                             << " ";
    QTest::newRow("no kind") << "/dev/usb/lp0"
                             << ""
                             << "Counter";
    QTest::newRow("no address") << "  "
                                << "USB"
                                << "Counter";
  }
  void savingNeedsNameKindAndAddress() {
    QFETCH(QString, address);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QVERIFY(!PrintConfigs::saveDiscoveredPrinter(address, kind, name));
    // A refused save must not even create an empty list under the key.
    QVERIFY(!DB::main().contains("printerList"));
  }

  // Names are trimmed before comparing but stay case-sensitive: " Kitchen " collides with
  // "Kitchen", while "kitchen" is another name that isn't found. updatePrinter doesn't add an
  // unknown name, it returns false.
  void namesAreExactAndUnique() {
    QVERIFY(PrintConfigs::addNewPrinter("a", "usb", {}, {}, {}, "Kitchen"));
    QVERIFY(!PrintConfigs::addNewPrinter("b", "usb", {}, {}, {}, " Kitchen "));
    QCOMPARE(PrintConfigs::printerList().size(), 1);
    QVERIFY(!PrintConfigs::getPrinterDetails("kitchen"));
    QVERIFY(!PrintConfigs::updatePrinter("c", "usb", {}, {}, {}, "kitchen"));
    // The address is still "a", so neither refused call touched the stored record.
    QCOMPARE(PrintConfigs::getPrinterDetails("Kitchen")->value("address").toString(), QString("a"));
  }

  void removingFollowsTheDefault() {
    QVERIFY(PrintConfigs::saveDiscoveredPrinter("q1", "USB", "A"));
    QVERIFY(PrintConfigs::saveDiscoveredPrinter("q2", "USB", "B"));
    QVERIFY(PrintDB::saveDefaultPrinter("A", "usb", "q1"));

    QVERIFY(PrintConfigs::removePrinter("B"));
    QCOMPARE(PrintConfigs::defaultPrinter(), QString("A"));
    QVERIFY(PrintConfigs::removePrinter("A"));
    // The key itself goes away with the printer, so later reads behave as if no default had ever
    // been chosen.
    QVERIFY(!DB::main().contains("defaultPrinter"));
    QVERIFY(PrintConfigs::printerList().isEmpty());

    // A default picked from discovery and never saved under its name stays.
    QVERIFY(PrintConfigs::saveDiscoveredPrinter("q3", "USB", "C"));
    QVERIFY(PrintDB::saveDefaultPrinter("Found", "USB", "q9"));
    QVERIFY(PrintConfigs::removePrinter("C"));
    QCOMPARE(PrintConfigs::defaultPrinter(), QString("Found"));
  }

  void storedListIsReadLeniently() {
    // Seven entries, of which "junk" and 5 aren't objects and are skipped, leaving five printers.
    QJsonArray list{json(R"({"name":"A","isEnabled":true})"),
                    "junk",
                    5,
                    json(R"({"name":"B","isEnabled":false})"),
                    json(R"({"name":"C","isEnabled":"true"})"),
                    json(R"({"name":"D"})"),
                    json(R"({"name":"E","isEnabled":true})")};
    QVERIFY(DB::main().put("printerList", list));
    QCOMPARE(PrintConfigs::printerList().size(), 5);
    // Only a JSON true enables a printer. B has false, C has the string "true" and D has no such
    // key, so all three are left out.
    QCOMPARE(PrintConfigs::enabledPrinterNames(), QStringList({"A", "E"}));

    QVERIFY(DB::main().put("printerList", "not a list"));
    QVERIFY(PrintConfigs::printerList().isEmpty());
  }

  void drawerSwitch() {
    QVERIFY(PrintDB::saveOpenDrawerAfterPrint(true));
    QVERIFY(PrintDB::getOpenDrawerAfterPrint());
    // The box is the only state: a fresh open of the same folder reads the same.
    DB::open(dir_->path());
    QVERIFY(PrintDB::getOpenDrawerAfterPrint());
  }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// here, after the class.
NORVALE_TEST(TstPrintConfigs)
#include "tst_print_configs.moc"

// Printing through the service: a built printout reaches a network printer byte for byte, the
// drawer pulse goes to the default printer or is refused without one, scans deliver the layer's
// lists until stopped, and the Bluetooth check.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/box.h"
#include "platform/printers/printer_layer.h"
#include "printing/bluetooth_service.h"
#include "printing/print_configs.h"
#include "printing/printer_service.h"
#include "printing/receipt_configs.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"

using namespace norvale;
using norvale::test::FakeTcpPrinter;

namespace {

// A transport whose discovery the test drives.
class ScriptedTransport : public PrinterTransport {
 public:
  // Leaving out startError makes startDiscovery succeed; giving one makes each start fail with
  // that text.
  ScriptedTransport(PrinterConnectionType kind, std::optional<QString> startError = {})
      : kind_(kind), startError_(std::move(startError)) {}
  PrinterConnectionType kind() const override { return kind_; }
  QCoro::Task<SendResult> send(PrinterDevice, QByteArray) override { co_return SendResult{}; }
  // A refused start returns before the flag is set, so running is true only after a start that
  // succeeded and until stopDiscovery.
  std::expected<void, QString> startDiscovery() override {
    if (startError_) return std::unexpected(*startError_);
    running = true;
    return {};
  }
  void stopDiscovery() override { running = false; }
  // Emits whatever running says, so a test can also send a list after the scan was stopped.
  void deliver(const QList<PrinterDevice>& devices) { emit devicesFound(devices); }
  void breakDown(const QString& message) { emit discoveryFailed(message); }

  bool running = false;

 private:
  PrinterConnectionType kind_;
  std::optional<QString> startError_;
};

}  // namespace

// QTest keeps data columns as QVariant, so both types in the bluetoothCheck table need a metatype
// declaration, which has to stand outside any namespace.
Q_DECLARE_METATYPE(norvale::BluetoothAdapterState)
Q_DECLARE_METATYPE(std::optional<norvale::BluetoothIssueType>)

class TstPrinterService : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir_;

 private slots:
  // QTest calls this before each test function, so each starts on a database in a fresh folder.
  // drawerWithoutPrinterSendsNothing depends on it: a default printer left by the test before
  // would receive the pulse.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    DB::open(dir_->path());
  }

  void builtPrintoutReachesTheNetworkPrinter() {
    FakeTcpPrinter printer;
    QVERIFY(PrintDB::savePaperSize("80mm"));
    EscPosBuilder b = ReceiptConfigs::getGenerator();
    QImage logo(600, 60, QImage::Format_RGB32);
    logo.fill(Qt::white);
    // A sloping line of single black dots: x ends at 597, so x / 10 ends at 59, the last of the 60
    // rows.
    for (int x = 0; x < 600; x += 3) logo.setPixel(x, x / 10, qRgb(0, 0, 0));
    QByteArray doc = b.image(logo);
    doc += centerText(b, "TAX INVOICE", {.bold = true});
    // The column widths add up to 12 (7 + 2 + 1 + 2). The name holds two characters outside ASCII,
    // and value() throws if the row could not be built.
    doc +=
        b.row(
             {{"Caf\u00e9 Latte \u2019s", 7, {}}, {"12.5", 2, {}}, {"2", 1, {}}, {"25", 2, {.align = PosAlign::Right}}})
            .value();
    doc += b.hr();
    doc += b.barcodeCode39("INV-0042").value();
    doc += b.feed() + b.drawerPulse() + b.cut();

    PrinterService service;
    const auto sent =
        QCoro::waitFor(service.printUSB(doc, {"Front", printer.address(), PrinterConnectionType::NETWORK}));
    // The message argument is evaluated on success too, so error() is only read when there is one.
    QVERIFY2(sent, sent ? "" : qPrintable(sent.error()));
    // A job is complete once its connection has closed; reading jobs() earlier could see part of
    // the document.
    QVERIFY(printer.waitForClosedJobs(1));
    QCOMPARE(printer.jobs().size(), 1);
    QVERIFY(printer.jobs().first() == doc);
  }

  void drawerPulseGoesToTheDefaultPrinter() {
    FakeTcpPrinter printer;
    QVERIFY(PrintConfigs::addNewPrinter(printer.address(), "network", {}, printer.address(), {}, "Front"));
    // Adding a printer does not make it the default; this separate call does, and openDrawer is
    // given no printer of its own.
    QVERIFY(PrintDB::saveDefaultPrinter("Front", "network", printer.address()));
    const auto opened = QCoro::waitFor(openDrawer());
    QVERIFY(opened);
    QVERIFY(printer.waitForClosedJobs(1));
    // The job is ESC p with its three parameters and nothing else: no text, feed or cut goes along
    // with the pulse.
    QCOMPARE(printer.jobs().first().toHex(' '), QByteArray("1b 70 30 33 30"));
  }

  void drawerWithoutPrinterSendsNothing() {
    FakeTcpPrinter printer;
    // Saved, but never made the default.
    QVERIFY(PrintConfigs::addNewPrinter(printer.address(), "network", {}, printer.address(), {}, "Front"));
    const auto opened = QCoro::waitFor(openDrawer());
    // QVERIFY leaves the test function when it fails, so error() below is never read from a result
    // that holds a value.
    QVERIFY(!opened);
    QCOMPARE(opened.error().kind, PrintProblem::Kind::NoPrinter);
    QCOMPARE(opened.error().message, QString("No printer configured"));
    QTest::qWait(50);  // what must not happen: a pulse sent would have reached the printer by now
    QVERIFY(printer.jobs().isEmpty());
  }

  void drawerOnAFailingPrinterIsReported() {
    const QString gone = QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort());
    // The type is in capitals here and in lower case in the tests above; both spellings have to
    // lead to the network connection.
    QVERIFY(PrintDB::saveDefaultPrinter("Front", "NETWORK", gone));
    const auto opened = QCoro::waitFor(openDrawer());
    QVERIFY(!opened);
    QCOMPARE(opened.error().kind, PrintProblem::Kind::Failed);
    QCOMPARE(opened.error().message, QStringLiteral("The printer at %1 refused the connection.").arg(gone));
  }

  void scanDeliversListsUntilStopped() {
    // The layer takes ownership of both transports; these plain pointers only steer them and are
    // valid as long as the layer lives. The service is declared after the layer, so it is
    // destroyed first.
    auto* usb = new ScriptedTransport(PrinterConnectionType::USB);
    auto* ble = new ScriptedTransport(PrinterConnectionType::BLE);
    PrinterLayer layer{std::unique_ptr<PrinterTransport>(usb), std::unique_ptr<PrinterTransport>(ble), nullptr};
    PrinterService service(&layer);
    QList<QList<PrinterDevice>> lists;
    QStringList errors;
    service.startScan([&](const QString& e) { errors << e; }, [&](const QList<PrinterDevice>& d) { lists << d; },
                      {PrinterConnectionType::BLE, PrinterConnectionType::USB});
    QVERIFY(usb->running && ble->running);

    const PrinterDevice mobile{"Mobile", "66:55:44:33:22:11", PrinterConnectionType::BLE};
    const PrinterDevice counter{"Counter", "/dev/usb/lp0", PrinterConnectionType::USB};
    ble->deliver({mobile});
    usb->deliver({counter});
    usb->deliver({counter});  // listed again: delivered again
    // Each delivery hands over the merged list of both transports, not just the sender's. Mobile
    // arrived first and BLE was asked for first, yet the USB printer leads once it is known.
    QCOMPARE(lists, (QList<QList<PrinterDevice>>{{mobile}, {counter, mobile}, {counter, mobile}}));

    // A breakdown leaves the fake's running flag set, so only a call to stopDiscovery can clear it
    // before the check below.
    ble->breakDown("Bluetooth adapter lost");
    QCOMPARE(errors, QStringList{"Bluetooth adapter lost"});

    service.stopScan();
    QVERIFY(!usb->running && !ble->running);
    // Even an empty list would add a fourth entry if the callback were still connected.
    usb->deliver({});
    QCOMPARE(lists.size(), 3);
    service.stopScan();  // again: nothing happens
  }

  void scanThatCannotStart() {
    auto* ble = new ScriptedTransport(PrinterConnectionType::BLE, "Bluetooth is switched off on this computer.");
    // The USB slot is empty, which gives the second way to fail: the BLE scan is refused by its
    // transport, the USB scan has no transport to ask. Both are reported through the error
    // callback.
    PrinterLayer layer{nullptr, std::unique_ptr<PrinterTransport>(ble), nullptr};
    PrinterService service(&layer);
    QStringList errors;
    service.startScan([&](const QString& e) { errors << e; }, {}, {PrinterConnectionType::BLE});
    service.startScan([&](const QString& e) { errors << e; }, {}, {PrinterConnectionType::USB});
    QCOMPARE(errors, (QStringList{"Bluetooth is switched off on this computer.",
                                  "USB printers cannot be found on this computer."}));
  }

  void bluetoothScanOnThisComputer() {
    // QSKIP leaves the function, so the checks below run only on a computer without an adapter.
    if (bluetoothAdapterState() != BluetoothAdapterState::Missing) QSKIP("this computer has a Bluetooth adapter");
    PrinterService service;
    QStringList errors;
    service.startScan([&](const QString& e) { errors << e; }, {}, {PrinterConnectionType::BLE});
    QCOMPARE(errors, QStringList{"Bluetooth is not available on this computer."});
    QCOMPARE(BluetoothService().checkBluetoothAvailability().issue, std::optional(BluetoothIssueType::notSupported));
  }

  void bluetoothCheck_data() {
    // Column names and types must match the QFETCH calls in bluetoothCheck exactly, or the fetch
    // aborts the test.
    QTest::addColumn<bool>("probeFails");
    QTest::addColumn<BluetoothAdapterState>("state");
    QTest::addColumn<bool>("available");
    QTest::addColumn<std::optional<BluetoothIssueType>>("issue");
    QTest::newRow("no adapter") << false << BluetoothAdapterState::Missing << false
                                << std::optional(BluetoothIssueType::notSupported);
    QTest::newRow("switched off") << false << BluetoothAdapterState::Off << false
                                  << std::optional(BluetoothIssueType::disabled);
    QTest::newRow("on") << false << BluetoothAdapterState::On << true << std::optional<BluetoothIssueType>();
    // The state says On although it is never returned: the failed probe alone must make Bluetooth
    // unavailable, with the issue unknown.
    QTest::newRow("question failed") << true << BluetoothAdapterState::On << false
                                     << std::optional(BluetoothIssueType::unknown);
  }
  void bluetoothCheck() {
    QFETCH(bool, probeFails);
    QFETCH(BluetoothAdapterState, state);
    QFETCH(bool, available);
    QFETCH(std::optional<BluetoothIssueType>, issue);
    // The return type is spelled out because the two returns have different types, which a lambda
    // cannot deduce. The captured references stay valid, as the service does not outlive this
    // function.
    BluetoothService service([&]() -> std::expected<BluetoothAdapterState, QString> {
      if (probeFails) return std::unexpected(QString("no answer from the Bluetooth service"));
      return state;
    });
    const BluetoothCheckResult result = service.checkBluetoothAvailability();
    QCOMPARE(result.isAvailable, available);
    QCOMPARE(result.issue, issue);
  }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code is included after
// it, where the full class is visible.
NORVALE_TEST(TstPrinterService)
#include "tst_printer_service.moc"

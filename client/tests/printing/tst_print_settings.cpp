// The print settings screen, driven offscreen: the paper sizes it highlights and stores, the
// drawer switch, scans through a scripted discovery (found printers saved and made the default,
// saved printers made default and removed), the Bluetooth check, scan errors and the end of a
// scan, and network printers entered by address and tried with a test page on a fake printer.
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/box_fixture.h"
#include "platform/printers/printer_layer.h"
#include "printing/escpos_builder.h"
#include "printing/print_configs.h"
#include "printing/print_image_cache.h"
#include "printing/printing_screens.h"
#include "printing/receipt_configs.h"
#include "printing/receipt_controller.h"
#include "printing/ui/print_settings.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/settings/settings_page.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"
#include "support/client_helpers.h"
#include "support/fake_tcp_printer.h"
#include "support/programs.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using norvale::test::BoxFixture;

namespace {

// A transport whose discovery the test drives.
class ScriptedDiscovery : public PrinterTransport {
 public:
  explicit ScriptedDiscovery(PrinterConnectionType kind) : kind_(kind) {}
  PrinterConnectionType kind() const override { return kind_; }
  // Finishes at once with a default result and drops the bytes, so nothing is printed through this
  // transport.
  QCoro::Task<SendResult> send(PrinterDevice, QByteArray) override { co_return SendResult{}; }
  // Starting can't fail here. The counter only grows, so a test can tell a scan that never started
  // from one that started and stopped again.
  std::expected<void, QString> startDiscovery() override {
    ++starts;
    running = true;
    return {};
  }
  void stopDiscovery() override { running = false; }
  // Emits whether or not a scan is running, which lets a test send a late result after the screen
  // has stopped the scan.
  void deliver(const QList<PrinterDevice>& devices) { emit devicesFound(devices); }
  void breakDown(const QString& message) { emit discoveryFailed(message); }

  bool running = false;
  int starts = 0;

 private:
  PrinterConnectionType kind_;
};

// Tests deliver this one before kKitchen, and the found rows keep that order: index 0 is Counter,
// index 1 is Kitchen.
const PrinterDevice kCounter{"Counter", "/dev/usb/lp0", PrinterConnectionType::USB};
const PrinterDevice kKitchen{"Kitchen", "kitchen-queue", PrinterConnectionType::USB};

}  // namespace

// Each test calls open() for a screen built on a layer of scripted transports, clicks its widgets
// by object name, and then compares what is shown with what PrintDB and PrintConfigs have stored.
// Scan results come in through usb_ and ble_, while network test pages go to a FakeTcpPrinter on a
// loopback port.
class TstPrintSettings : public QObject {
  Q_OBJECT
  BoxFixture boxes_;
  // layer_ owns both transports; these raw pointers only steer them and are valid from init until
  // cleanup resets the layer.
  ScriptedDiscovery* usb_ = nullptr;
  ScriptedDiscovery* ble_ = nullptr;
  std::unique_ptr<PrinterLayer> layer_;
  // The probe lambda reads this member each time the screen asks, and an error value stands for a
  // question that got no answer.
  std::expected<BluetoothAdapterState, QString> adapter_ = BluetoothAdapterState::On;

  // Copied into the screen by open(), so a test that wants a shorter scan must set it before that
  // call.
  std::chrono::milliseconds scanTimeout_{15000};

  // A fresh visit of the screen, shown as the window's page.
  PrintSettings* open() {
    // The two test page limits add up to 3 seconds, below the 5 seconds the tests wait for a test
    // page to end, so a page that hangs still ends within the wait.
    auto* screen = new PrintSettings({.layer = layer_.get(),
                                      .bluetoothProbe = [this] { return adapter_; },
                                      .scanTimeout = scanTimeout_,
                                      .testPageLimits = {std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)}});
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    // A second open() in the same test puts a new screen in place of the old one, so from then on
    // only the newly returned pointer should be used.
    Navigator::instance().setRoot(screen);
    window->show();
    return screen;
  }

  // Looks for a QPushButton unless told otherwise. A widget of that name but another class counts
  // as missing, and the warning names it before the caller receives null.
  template <class W = QPushButton>
  static W* find(QWidget* screen, const QString& name) {
    W* widget = screen->findChild<W*>(name);
    if (!widget) qWarning().noquote() << "no widget" << name;
    return widget;
  }

  // The widgets of that name on screen now.
  static QList<QWidget*> rows(QWidget* screen, const QString& name) {
    // Runs pending events first, so that updates the screen has queued are in place before its
    // widgets are collected.
    QCoreApplication::processEvents();
    QList<QWidget*> visible;
    for (QWidget* w : screen->findChildren<QWidget*>(name)) {
      // Asks about visibility relative to the screen, so rows hidden inside it are dropped
      // whatever the state of the window around it.
      if (w->isVisibleTo(screen)) visible.append(w);
    }
    return visible;
  }

  // When there isn't exactly one label the result is a text such as "<0 labels>", so the failing
  // comparison reports the count.
  static QString currentPrinterText(QWidget* screen) {
    const auto labels = rows(screen, "currentPrinterText");
    return labels.size() == 1 ? static_cast<QLabel*>(labels.first())->text()
                              : QString("<%1 labels>").arg(labels.size());
  }

  // A failed QVERIFY marks the test as failed but returns from this helper only, so the calling
  // test runs on to its next line. The enabled check matters because a click on a disabled button
  // would simply do nothing.
  static void click(QWidget* screen, const QString& name) {
    QPushButton* button = find(screen, name);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }

 private slots:
  void init() {
    BoxFixture::set({});
    // Tests overwrite these two members, and the same test object serves all of them, so the usual
    // values are put back each time.
    adapter_ = BluetoothAdapterState::On;
    scanTimeout_ = std::chrono::milliseconds(15000);
    // The pointers are kept before ownership passes to the layer, which deletes the transports;
    // nothing here may delete them.
    usb_ = new ScriptedDiscovery(PrinterConnectionType::USB);
    ble_ = new ScriptedDiscovery(PrinterConnectionType::BLE);
    layer_ = std::make_unique<PrinterLayer>(std::unique_ptr<PrinterTransport>(usb_),
                                            std::unique_ptr<PrinterTransport>(ble_), nullptr);
    Navigator::instance().reset();
  }
  void cleanup() {
    // The navigator lets go of its page before the layer is destroyed, because the screen was
    // given a plain pointer to that layer. Qt Test also calls this after a failed test, so the
    // order holds there too.
    Navigator::instance().reset();
    layer_.reset();
  }

  void pageSizes() {
    // Nothing stored: the screen highlights 72mm, the paper printing uses.
    PrintSettings* screen = open();
    QCOMPARE(screen->pageSize(), QString("72mm"));
    QVERIFY(find(screen, "pageSize_72mm")->isChecked());
    QVERIFY(!find(screen, "pageSize_80mm")->isChecked());
    QCOMPARE(ReceiptConfigs::getPaperSize(), PaperSize::Mm72);
    QCOMPARE(currentPrinterText(screen), QString("No printer selected"));
    // Runs only when the variable names a folder, and writes one picture per window size, such as
    // print-settings-1024x768.png.
    if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
      click(screen, "connection_NETWORK");
      for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        QVERIFY(test::resizeWindow(Navigator::instance().window(), size));
        QVERIFY(test::settleScreen());
        Navigator::instance().window()->grab().save(
            QString("%1/print-settings-%2x%3.png").arg(dir).arg(size.width()).arg(size.height()));
      }
      // Goes back to USB, so the rest of the test sees the same screen with or without the
      // pictures.
      click(screen, "connection_USB");
    }

    // Inkjet highlights A4 without storing it; pressing A5 stores it.
    click(screen, "printerType_inkjet");
    QCOMPARE(screen->pageSize(), QString("A4"));
    QVERIFY(find(screen, "pageSize_A4")->isChecked());
    QVERIFY(!DB::main().contains("paperSize"));
    click(screen, "pageSize_A5");
    // Pressing a size stores it at once. The stored text is A5, yet receipts keep using the 72mm
    // layout, as the next check shows.
    QCOMPARE(PrintDB::getPaperSize(), QString("A5"));
    QCOMPARE(ReceiptConfigs::getPaperSize(), PaperSize::Mm72);
    // Back to thermal: 72mm highlighted, the paper A5 prints on, and A5 still stored.
    click(screen, "printerType_thermal");
    QCOMPARE(screen->pageSize(), QString("72mm"));
    QCOMPARE(PrintDB::getPaperSize(), QString("A5"));
    click(screen, "pageSize_58mm");
    QCOMPARE(ReceiptConfigs::getPaperSize(), PaperSize::Mm58);

    // A4 stored: a new visit opens under thermal with 72mm highlighted and stores nothing.
    PrintDB::savePaperSize("A4");
    // The stored A4 doesn't bring the inkjet choice back, and merely opening the screen must not
    // replace it with the highlighted 72mm.
    screen = open();
    QCOMPARE(screen->printerType(), QString("thermal"));
    QCOMPARE(screen->pageSize(), QString("72mm"));
    QCOMPARE(PrintDB::getPaperSize(), QString("A4"));
  }

  // Whatever is stored, the size the screen highlights is the one the test page (and every
  // receipt) is built for: a rule as wide as that paper holds characters.
  void theHighlightedSizeIsTheSizePrinted_data() {
    // An empty "stored" means the test saves nothing before opening the screen. ruleLength is the
    // number of characters that fit on a line of the highlighted paper.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<int>("ruleLength");
    QTest::newRow("nothing stored") << QString() << "72mm" << 42;
    QTest::newRow("58mm") << "58mm" << "58mm" << 32;
    QTest::newRow("72mm") << "72mm" << "72mm" << 42;
    QTest::newRow("80mm") << "80mm" << "80mm" << 48;
    // A4 has no receipt layout of its own, so it is highlighted and printed as 72mm with 42
    // characters.
    QTest::newRow("A4 chosen under inkjet") << "A4" << "72mm" << 42;
  }
  void theHighlightedSizeIsTheSizePrinted() {
    QFETCH(QString, stored);
    QFETCH(QString, highlighted);
    QFETCH(int, ruleLength);
    if (!stored.isEmpty()) PrintDB::savePaperSize(stored);
    // Declared before the screen opens because its port goes into the form; it has to keep
    // listening until the test page has arrived.
    norvale::test::FakeTcpPrinter printer;
    PrintSettings* screen = open();
    QCOMPARE(screen->pageSize(), highlighted);
    // Checks every thermal size, so a second highlighted button would fail the test as well.
    for (const QString& size : PrintSettings::pageSizesOf("thermal")) {
      QCOMPARE(find(screen, "pageSize_" + size)->isChecked(), size == highlighted);
    }
    click(screen, "connection_NETWORK");
    find<QLineEdit>(screen, "networkName")->setText("Counter");
    find<QLineEdit>(screen, "networkHost")->setText("127.0.0.1");
    find<QLineEdit>(screen, "networkPort")->setText(QString::number(printer.port()));
    click(screen, "networkTestPage");
    // Waits for a job whose connection has closed, so the bytes compared below are the whole page
    // and not a part of it.
    QVERIFY(printer.waitForClosedJobs(1));
    const QByteArray page = printer.jobs().first();
    QVERIFY2(page.contains("Paper: " + highlighted.toLatin1()), page.constData());
    // A longer rule also ends in ruleLength dashes and a newline, so this check alone would accept
    // it. The next one rules that out: for 72mm, 42 dashes must be there and 43 must not.
    QVERIFY(page.contains(QByteArray(ruleLength, '-') + "\n"));
    QVERIFY(!page.contains(QByteArray(ruleLength + 1, '-')));
    // The printer may have the page before the screen has finished its side, so the test waits for
    // that before the screen is torn down.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isTestingPage(), 5000);
  }

  void drawerSwitch() {
    // Stored before the screen opens, since the switch takes its first position from the box.
    PrintDB::saveOpenDrawerAfterPrint(true);
    PrintSettings* screen = open();
    // Looked up as QAbstractButton because the switch needn't be a QPushButton, which find would
    // otherwise ask for.
    auto* drawer = find<QAbstractButton>(screen, "drawerSwitch");
    QVERIFY(drawer->isChecked());
    QTest::mouseClick(drawer, Qt::LeftButton);
    QCOMPARE(PrintDB::getOpenDrawerAfterPrint(), false);
    QTest::mouseClick(drawer, Qt::LeftButton);
    QCOMPARE(PrintDB::getOpenDrawerAfterPrint(), true);
  }

  void scanSaveAndChooseTheDefault() {
    PrintSettings* screen = open();
    QVERIFY(rows(screen, "foundPrinter").isEmpty());
    click(screen, "scanButton");
    QVERIFY(screen->isScanning());
    QVERIFY(usb_->running);
    QVERIFY(!ble_->running);  // only the chosen kind
    QCOMPARE(find(screen, "scanButton")->text(), QString("Stop Scanning"));

    // Finding printers only lists them; the saved list stays empty, with its hint showing, until
    // one is tapped.
    usb_->deliver({kCounter, kKitchen});
    QCOMPARE(rows(screen, "foundPrinter").size(), 2);
    QVERIFY(rows(screen, "savedPrinter").isEmpty());
    QCOMPARE(rows(screen, "savedHint").size(), 1);

    // Tapping a found printer saves it and makes it the default.
    QTest::mouseClick(static_cast<QPushButton*>(rows(screen, "foundPrinter").at(1)), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QString("Printer saved to list"));
    // A default taken from a found row carries the kind in upper case, while the printer list
    // stores it in lower case. Both read back the same because connectionTypeFromString ignores
    // case.
    QCOMPARE(PrintDB::getDefaultPrinter().toObject(),
             (QJsonObject{{"name", "Kitchen"}, {"connectionType", "USB"}, {"address", "kitchen-queue"}}));
    QCOMPARE(PrintConfigs::printerList().size(), 1);
    QCOMPARE(PrintConfigs::printerList().first().value("deviceId").toString(), QString("kitchen-queue"));
    QCOMPARE(currentPrinterText(screen), QString("Name: Kitchen\nAddress: kitchen-queue"));
    auto saved = rows(screen, "savedPrinter");
    QCOMPARE(saved.size(), 1);
    // The default shows in three places that must agree: the property and the badge on the saved
    // card, and the check mark on the found row of the same printer.
    QVERIFY(saved.first()->property("isDefault").toBool());
    QVERIFY(saved.first()->findChild<QLabel*>("defaultBadge"));
    QVERIFY(rows(screen, "foundPrinter").at(1)->findChild<QLabel*>("defaultCheck"));
    QVERIFY(!rows(screen, "foundPrinter").at(0)->findChild<QLabel*>("defaultCheck"));

    // Tapping it again updates the entry of that name rather than adding a second.
    QTest::mouseClick(static_cast<QPushButton*>(rows(screen, "foundPrinter").at(1)), Qt::LeftButton);
    QCOMPARE(PrintConfigs::printerList().size(), 1);
    // lastModified is written on an update and not on the first save, so its presence proves that
    // the second tap took the update path.
    QVERIFY(PrintConfigs::printerList().first().contains("lastModified"));

    // A second saved printer made the default from its card.
    QTest::mouseClick(static_cast<QPushButton*>(rows(screen, "foundPrinter").at(0)), Qt::LeftButton);
    QCOMPARE(rows(screen, "savedPrinter").size(), 2);
    // Tapping Counter had already made it the default, so without this change the click on its
    // card would prove nothing. Now the click has to move the default from Kitchen back to
    // Counter.
    PrintDB::saveDefaultPrinter("Kitchen", "usb", "kitchen-queue");  // changed elsewhere
    QTest::mouseClick(rows(screen, "savedPrinter").at(1)->findChild<QPushButton*>("setDefaultPrinter"), Qt::LeftButton);
    QCOMPARE(currentSnackText(), QString("Default printer updated"));
    // This time the kind comes from the saved entry, hence the lower case "usb".
    QCOMPARE(PrintDB::getDefaultPrinter().toObject(),
             (QJsonObject{{"name", "Counter"}, {"connectionType", "usb"}, {"address", "/dev/usb/lp0"}}));

    // Removing the default clears the current printer; removing another keeps it.
    QTest::mouseClick(rows(screen, "savedPrinter").at(0)->findChild<QPushButton*>("removeSavedPrinter"),
                      Qt::LeftButton);
    QCOMPARE(currentSnackText(), QString("Printer removed"));
    QCOMPARE(PrintConfigs::printerList().size(), 1);
    QVERIFY(PrintDB::getDefaultPrinter().isObject());
    QTest::mouseClick(rows(screen, "savedPrinter").at(0)->findChild<QPushButton*>("removeSavedPrinter"),
                      Qt::LeftButton);
    // Undefined, not an empty object: a missing default is told apart from a stored one by its
    // type.
    QVERIFY(PrintDB::getDefaultPrinter().isUndefined());
    QCOMPARE(currentPrinterText(screen), QString("No printer selected"));
    QVERIFY(rows(screen, "savedPrinter").isEmpty());

    // Stopping ends the updates; the list stays until the screen is left.
    click(screen, "scanButton");
    QVERIFY(!screen->isScanning());
    QVERIFY(!usb_->running);
    QCOMPARE(find(screen, "scanButton")->text(), QString("Scan for Printers"));
    // Arrives after the stop and must be ignored. Had the screen taken this list of one printer as
    // the new result, the count would have dropped from 2 to 1.
    usb_->deliver({kCounter});
    QCOMPARE(screen->foundPrinters().size(), 2);
    // Hiding the screen counts as leaving it, and that is what empties the found list.
    screen->hide();
    QVERIFY(screen->foundPrinters().isEmpty());
  }

  void aDisabledSavedPrinterCannotBeTheDefault() {
    QVERIFY(PrintConfigs::addNewPrinter("/dev/usb/lp0", "usb", "/dev/usb/lp0", {}, {}, "Counter"));
    QList<QJsonObject> list = PrintConfigs::printerList();
    // printerList() returned a copy, so this edit reaches the box only through the setPrinterList
    // call that follows.
    list[0].insert("isEnabled", false);
    PrintConfigs::setPrinterList(list);
    PrintSettings* screen = open();
    click(screen, "scanButton");
    usb_->deliver({kKitchen});
    // The button of a disabled printer is still there on the card, but it can't be pressed.
    QVERIFY(!rows(screen, "savedPrinter").at(0)->findChild<QPushButton*>("setDefaultPrinter")->isEnabled());
  }

  // Each row names the choices made on the screen and the snack expected in place of a scan. The
  // adapter state travels as an int so that -1 can stand for a failed question, which has no value
  // in the enum.
  void scansThatDoNotStart_data() {
    QTest::addColumn<QString>("printerType");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("adapter");  // -1: the question failed
    QTest::addColumn<QString>("message");
    // Inkjet is refused even over USB, so the adapter value of this row isn't what stops the scan.
    QTest::newRow("inkjet") << "inkjet"
                            << "USB" << 2 << "Inkjet print option coming soon";
    QTest::newRow("bluetooth off") << "thermal"
                                   << "BLE" << int(BluetoothAdapterState::Off)
                                   << "Please enable Bluetooth in Windows Settings > Bluetooth & devices.";
    QTest::newRow("no adapter") << "thermal"
                                << "BLE" << int(BluetoothAdapterState::Missing)
                                << "Your device does not support Bluetooth. Please use a USB printer instead.";
    QTest::newRow("question failed") << "thermal"
                                     << "BLE" << -1
                                     << "An unknown error occurred. Please try restarting the app or your device.";
  }
  void scansThatDoNotStart() {
    QFETCH(QString, printerType);
    QFETCH(QString, connection);
    QFETCH(int, adapter);
    QFETCH(QString, message);
    // The error text "no answer" never reaches the user; the row expects the general message
    // instead.
    if (adapter < 0) {
      adapter_ = std::unexpected(QString("no answer"));
    } else {
      adapter_ = static_cast<BluetoothAdapterState>(adapter);
    }
    PrintSettings* screen = open();
    click(screen, "printerType_" + printerType);
    click(screen, "connection_" + connection);
    click(screen, "scanButton");
    QVERIFY(!screen->isScanning());
    // Checks the counters and not the running flags, because a scan that started and was stopped
    // at once would leave the flags false.
    QCOMPARE(usb_->starts + ble_->starts, 0);
    QCOMPARE(currentSnackText(), message);
  }

  void bluetoothScanWhenAvailable() {
    PrintSettings* screen = open();
    click(screen, "connection_BLE");
    QCOMPARE(screen->connectionType(), PrinterConnectionType::BLE);
    click(screen, "scanButton");
    QVERIFY(ble_->running);
    QVERIFY(!usb_->running);
    // The address of a BLE printer is a MAC address, so saving it fills macAddress, where a USB
    // printer fills deviceId.
    ble_->deliver({{"Mobile", "66:55:44:33:22:11", PrinterConnectionType::BLE}});
    QTest::mouseClick(static_cast<QPushButton*>(rows(screen, "foundPrinter").at(0)), Qt::LeftButton);
    QCOMPARE(PrintConfigs::printerList().first().value("macAddress").toString(), QString("66:55:44:33:22:11"));
    QCOMPARE(PrintDB::getDefaultPrinter().toObject().value("connectionType").toString(), QString("BLE"));
  }

  void aScanErrorEndsTheScan() {
    PrintSettings* screen = open();
    click(screen, "scanButton");
    usb_->deliver({kCounter});
    usb_->breakDown("spooler stopped");
    QVERIFY(!screen->isScanning());
    // The transport's own text is turned into a sentence behind the fixed opening: "spooler
    // stopped" gets a capital and a full stop.
    QCOMPARE(currentSnackText(), QString("Error scanning for printers. Spooler stopped."));
    QCOMPARE(find(screen, "scanButton")->text(), QString("Scan for Printers"));
    QCOMPARE(screen->foundPrinters().size(), 1);  // what was found stays listed
  }

  // A scan ends by itself with what it found; a scan for network printers never starts.
  void aScanEndsWithItsResult() {
    // Has to come before open(), which copies it. The 200 ms leave time for the delivery below and
    // keep the wait for the end short.
    scanTimeout_ = std::chrono::milliseconds(200);
    PrintSettings* screen = open();
    click(screen, "scanButton");
    usb_->deliver({kCounter});
    // No button is pressed here: the scan runs out by itself and must also stop the transport.
    QTRY_VERIFY(!screen->isScanning());
    QVERIFY(!usb_->running);
    QCOMPARE(currentSnackText(), QString("Scan finished: 1 printer found"));
    QCOMPARE(find(screen, "scanButton")->text(), QString("Scan for Printers"));
    QCOMPARE(rows(screen, "foundPrinter").size(), 1);
    // The second scan delivers nothing, so its message must say that none were found, although the
    // first scan had found one.
    click(screen, "scanButton");
    QTRY_VERIFY(!screen->isScanning());
    QCOMPARE(currentSnackText(), QString("No printers found"));

    click(screen, "connection_NETWORK");
    QCOMPARE(rows(screen, "networkForm").size(), 1);
    click(screen, "scanButton");
    QVERIFY(!screen->isScanning());
    // The two starts are the two USB scans above; pressing the button under NETWORK added none.
    QCOMPARE(usb_->starts, 2);
    QCOMPARE(currentSnackText(),
             QString("Network printers are added by address: enter the printer's name, host and port."));
  }

  // Each row breaks one field and expects the message that names it. The same entry is tried with
  // both buttons, so saving and the test page have to apply the same checks.
  void networkEntriesThatAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << " "
                             << "127.0.0.1"
                             << "9100"
                             << "Please enter a printer name";
    QTest::newRow("no host") << "Bar"
                             << ""
                             << "9100"
                             << "Please enter the printer's host or IP address";
    // Port 0 is a number but lies just below the allowed range of 1 to 65535.
    QTest::newRow("port 0") << "Bar"
                            << "127.0.0.1"
                            << "0"
                            << "The port must be a number from 1 to 65535";
    // Neither field is empty and the port is in range, so this entry is refused only as an
    // address, and the message quotes host and port joined: "bar printer:9100".
    QTest::newRow("host with a space") << "Bar"
                                       << "bar printer"
                                       << "9100"
                                       << "The printer address \"bar printer:9100\" is not valid.";
  }
  void networkEntriesThatAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);
    PrintSettings* screen = open();
    click(screen, "connection_NETWORK");
    find<QLineEdit>(screen, "networkName")->setText(name);
    find<QLineEdit>(screen, "networkHost")->setText(host);
    find<QLineEdit>(screen, "networkPort")->setText(port);
    click(screen, "networkSave");
    QCOMPARE(currentSnackText(), message);
    // The reason appears in the form's status line as well as in the snack.
    QCOMPARE(find<QLabel>(screen, "networkStatus")->text(), message);
    QVERIFY(PrintConfigs::printerList().isEmpty());
    click(screen, "networkTestPage");
    // Checked straight after the click: a refused entry must not start a test page at all.
    QVERIFY(!screen->isTestingPage());
    QCOMPARE(currentSnackText(), message);
  }

  // A network printer typed in by name, host and port (9100 unless changed): its test page
  // reaches the printer, it is saved, listed without a scan, made the receipt printer, and a
  // receipt then prints on it.
  void aNetworkPrinterIsSetUpByAddress() {
    norvale::test::FakeTcpPrinter printer;
    PrintSettings* screen = open();
    click(screen, "connection_NETWORK");
    QCOMPARE(find<QLineEdit>(screen, "networkPort")->text(), QString("9100"));
    // Without a receipt printer the name asks for one; once one is chosen, for the kitchen's.
    QCOMPARE(find<QLineEdit>(screen, "networkName")->placeholderText(), QString("Receipt printer"));
    find<QLineEdit>(screen, "networkName")->setText("Bar");
    find<QLineEdit>(screen, "networkHost")->setText("127.0.0.1");
    find<QLineEdit>(screen, "networkPort")->setText(QString::number(printer.port()));
    click(screen, "networkTestPage");
    // The test page runs in the background after the click. While it does, its button is disabled,
    // so a second page can't be started on top of it.
    QVERIFY(screen->isTestingPage());
    QVERIFY(!find(screen, "networkTestPage")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isTestingPage(), 5000);
    QCOMPARE(currentSnackText(), QString("Test page printed"));
    QVERIFY(printer.waitForClosedJobs(1));
    QVERIFY(printer.jobs().first().contains("TEST PAGE"));
    // The page carries the name typed into the form, although the printer hasn't been saved yet.
    QVERIFY(printer.jobs().first().contains("Bar"));

    click(screen, "networkSave");
    QCOMPARE(currentSnackText(), QString("Printer saved to list"));
    // value(0) gives an empty object when the list is empty, so a failed save shows up as a failed
    // comparison and not as an index out of range.
    const QJsonObject saved = PrintConfigs::printerList().value(0);
    QCOMPARE(saved.value("name").toString(), QString("Bar"));
    QCOMPARE(saved.value("connectionType").toString(), QString("network"));
    // Host and port were typed into two fields but are stored together as one address.
    QCOMPARE(saved.value("ipAddress").toString(), printer.address());
    // A newly saved printer counts as enabled without any further step.
    QCOMPARE(PrintConfigs::enabledPrinterNames(), QStringList{"Bar"});
    QCOMPARE(rows(screen, "savedPrinter").size(), 1);
    QTest::mouseClick(rows(screen, "savedPrinter").at(0)->findChild<QPushButton*>("setDefaultPrinter"), Qt::LeftButton);
    QCOMPARE(currentPrinterText(screen), "Name: Bar\nAddress: " + printer.address());
    QCOMPARE(find<QLineEdit>(screen, "networkName")->placeholderText(), QString("Kitchen printer"));

    ReceiptInput receipt;
    receipt.cashierName = "Alice";
    // printReceipt isn't told which printer to use; it has to find the default just chosen on the
    // card. run() waits for the coroutine to finish and hands back its result.
    const auto printed = norvale::test::run(printReceipt(receipt));
    QVERIFY(printed);
    // The count includes the test page, so the receipt is the second job and the last in the list.
    QVERIFY(printer.waitForClosedJobs(2));
    QVERIFY(printer.jobs().last().contains("Cashier: Alice"));
  }

  // A test page to a port where no printer listens says so at once and saves nothing.
  void aTestPageThatFailsSaysWhy() {
    const quint16 port = norvale::test::closedLoopbackPort();
    PrintSettings* screen = open();
    click(screen, "connection_NETWORK");
    find<QLineEdit>(screen, "networkName")->setText("Bar");
    find<QLineEdit>(screen, "networkHost")->setText("127.0.0.1");
    find<QLineEdit>(screen, "networkPort")->setText(QString::number(port));
    click(screen, "networkTestPage");
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isTestingPage(), 5000);
    // The failure names the address that was tried, and both the snack and the status line show
    // the same text.
    const QString says = QString("Test page failed: The printer at 127.0.0.1:%1 refused the connection.").arg(port);
    QCOMPARE(currentSnackText(), says);
    QCOMPARE(find<QLabel>(screen, "networkStatus")->text(), says);
    // The button comes back after a failure, so the user can correct the entry and try again.
    QVERIFY(find(screen, "networkTestPage")->isEnabled());
    QVERIFY(PrintConfigs::printerList().isEmpty());
  }

  // As the program wires it: the settings hub's "Print" tab is this screen, and the sign-in's
  // print work draws the unchanging receipt pictures ahead of the first sale.
  void theSettingsHubAndTheSignInUseThePrintingScreens() {
    registerPrintingScreens();
    // Registration changes state shared by the whole process. The guard is set up before the first
    // check because a failing QVERIFY returns early, and it needs a name, since an unnamed one
    // would undo the registration at once.
    const auto unregister = qScopeGuard([] {
      ShellScreens::unregisterFactory(shell_screen_keys::kPrintSettings);
      shellHooks().cachePrintItems = nullptr;
    });
    SettingsPage hub;
    // The print tab is the first one. value(0) and the cast both yield something testable when the
    // tab is missing or holds another page.
    QVERIFY(qobject_cast<PrintSettings*>(hub.tabs().value(0).page));

    // The cache key ends in the paper width in dots, so each width has its own picture. With
    // nothing stored the paper is 72mm and the key is "receipt_row_title@512".
    const QString rowTitles =
        QStringLiteral("receipt_row_title@") + QString::number(printableWidth(ReceiptConfigs::getPaperSize()));
    // The hook must be set before the next line calls it; the registration above is what fills it
    // in.
    QVERIFY(shellHooks().cachePrintItems);
    norvale::test::run(shellHooks().cachePrintItems());
    QVERIFY(PrintImageCache::get(rowTitles));
  }
};

// As the Q_OBJECT classes live in this .cpp, the generated moc code is included after them.
NORVALE_TEST(TstPrintSettings)
#include "tst_print_settings.moc"

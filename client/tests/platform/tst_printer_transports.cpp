// The three ways to a printer, each against a stand-in: a TCP printer on 127.0.0.1, a plain
// file for the USB device node, and scripts put first on PATH for the spooler's lp and lpstat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include "platform/printers/ble_transport.h"
#include "platform/printers/network_transport.h"
#include "platform/printers/printer_layer.h"
#include "platform/printers/usb_transport.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"

using namespace norvale;
using norvale::test::FakeTcpPrinter;

namespace {

SendResult sendNow(PrinterTransport& transport, const PrinterDevice& device, const QByteArray& bytes) {
  return QCoro::waitFor(transport.send(device, bytes));
}

// The values start 3, 10, 17 and, because 7 is odd, pass through all 256 byte values before
// repeating. A lost or doubled byte therefore shifts what follows, and zero, line feed and ESC
// bytes are included, which text handling would damage.
QByteArray someJob(int size) {
  QByteArray job(size, '\0');
  for (int i = 0; i < size; ++i) job[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return job;
}

// Creates the parent folders first, so a nested path such as sys/lp0/device/ieee1284_id works in a
// fresh temporary folder. Scripts need the executable bit to be found through PATH.
void writeFile(const QString& path, const QByteArray& content, bool executable = false) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// The marker keeps a file that was never written apart from one that was written empty.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Puts a folder first on PATH (or makes it the whole PATH) for one test.
class PathGuard {
 public:
  // With only=false the scripts still find tools such as cat and touch further along PATH; with
  // only=true a command installed on this computer cannot be found.
  PathGuard(const QString& folder, bool only) : saved_(qgetenv("PATH")) {
    qputenv("PATH", only ? folder.toLocal8Bit() : folder.toLocal8Bit() + ':' + saved_);
  }
  // Restoring in the destructor also covers a test that returns early from a failed check; PATH
  // belongs to the whole process and would otherwise leak into later tests.
  ~PathGuard() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

// Takes 30 ms per job (the Kitchen printer 50 ms) and logs when each starts and ends.
class SlowTransport : public PrinterTransport {
 public:
  PrinterConnectionType kind() const override { return PrinterConnectionType::NETWORK; }
  // The parameters are taken by value so that they live in the coroutine frame and are still valid
  // after the sleep, when the caller's temporaries may be gone.
  QCoro::Task<SendResult> send(PrinterDevice device, QByteArray bytes) override {
    log << "start " + QString::fromLatin1(bytes);
    co_await QCoro::sleepFor(std::chrono::milliseconds(device.address.endsWith('8') ? 50 : 30));
    log << "end " + QString::fromLatin1(bytes);
    co_return SendResult{};
  }
  std::expected<void, QString> startDiscovery() override { return {}; }
  void stopDiscovery() override {}
  QStringList log;
};

}  // namespace

class TstPrinterTransports : public QObject {
  Q_OBJECT

 private slots:
  // ---- network ----

  void networkAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");  // 0: refused
    // A host without a port gets 9100.
    QTest::newRow("name") << "printer.local"
                          << "printer.local" << 9100;
    // Blanks around the address are dropped, while a blank inside it, further down, is refused.
    QTest::newRow("ipv4 with port") << " 10.0.0.7:9101 "
                                    << "10.0.0.7" << 9101;
    // With several colons and no brackets the whole text is the host; the final 1 must not be
    // taken for a port.
    QTest::newRow("bare ipv6") << "fe80::1"
                               << "fe80::1" << 9100;
    QTest::newRow("bracketed ipv6 with port") << "[fe80::1]:9200"
                                              << "fe80::1" << 9200;
    QTest::newRow("empty port") << "10.0.0.7:"
                                << "" << 0;
    QTest::newRow("port zero") << "10.0.0.7:0"
                               << "" << 0;
    // Ports end at 65535; cut to 16 bits, 70000 would quietly become 4464.
    QTest::newRow("port too big") << "10.0.0.7:70000"
                                  << "" << 0;
    QTest::newRow("port not a number") << "10.0.0.7:91a"
                                       << "" << 0;
    QTest::newRow("blank") << "  "
                           << "" << 0;
    QTest::newRow("space inside") << "10.0 .0.7"
                                  << "" << 0;
    QTest::newRow("unclosed bracket") << "[fe80::1"
                                      << "" << 0;
  }
  void networkAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto endpoint = NetworkPrinterTransport::parseAddress(address);
    // The refused rows leave the host empty, and it is not compared.
    if (port == 0) {
      QVERIFY(!endpoint);
      return;
    }
    // The message reads error() only on failure, because error() must not be called on a result
    // that holds a value.
    QVERIFY2(endpoint, endpoint ? "" : qPrintable(endpoint.error()));
    QCOMPARE(endpoint->host, host);
    QCOMPARE(endpoint->port, port);
  }

  void networkPrinterGetsEveryByte() {
    FakeTcpPrinter printer;
    NetworkPrinterTransport transport;
    const QByteArray job = someJob(300'000);
    const auto sent = sendNow(transport, {"Kitchen", printer.address(), PrinterConnectionType::NETWORK}, job);
    QVERIFY2(sent, sent ? "" : qPrintable(sent.error()));
    // A finished send does not mean the other side has read the last bytes, so the job is compared
    // only once its connection has closed.
    QVERIFY(printer.waitForClosedJobs(1));
    QCOMPARE(printer.jobs().size(), 1);
    QVERIFY(printer.jobs().first() == job);
  }

  void networkFailures() {
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort());
    NetworkPrinterTransport transport;
    auto sent = sendNow(transport, {"Gone", refused, PrinterConnectionType::NETWORK}, "x");
    QVERIFY(!sent);
    QCOMPARE(sent.error(), QStringLiteral("The printer at %1 refused the connection.").arg(refused));

    sent = sendNow(transport, {"Odd", "10.0.0.7:99999", PrinterConnectionType::NETWORK}, "x");
    QCOMPARE(sent.error(), QString("The printer address \"10.0.0.7:99999\" is not valid."));
  }

  // A printer that takes the connection but stops reading fails the job once the write limit
  // passes, instead of the job counting as printed.
  void stalledNetworkPrinterFails() {
    FakeTcpPrinter printer;
    printer.stopTakingConnections();
    NetworkPrinterTransport transport(
        {.connect = std::chrono::milliseconds(2000), .write = std::chrono::milliseconds(400)});
    // 48 << 20 is 48 MiB, meant to overfill the socket buffers of both ends. A small job would fit
    // in them and look sent although nobody reads it.
    const auto sent =
        sendNow(transport, {"Jammed", printer.address(), PrinterConnectionType::NETWORK}, QByteArray(48 << 20, 'x'));
    QVERIFY(!sent);
    // The 400 ms write limit set above appears in the message as 0.4 seconds.
    QCOMPARE(sent.error(), QStringLiteral("The printer at %1 stopped taking the print job (nothing for 0.4 seconds).")
                               .arg(printer.address()));
  }

  // ---- USB: device node ----

  void usbDeviceNode() {
    QTemporaryDir dir;
    const QString node = dir.filePath("lp0");
    writeFile(node, {});
    UsbPrinterTransport transport;
    const QByteArray job = someJob(70'000);
    // An absolute path as the address means a device node; the spooler tests below pass a bare
    // queue name instead.
    const auto sent = sendNow(transport, {"Counter", node, PrinterConnectionType::USB}, job);
    QVERIFY2(sent, sent ? "" : qPrintable(sent.error()));
    QVERIFY(readFile(node) == job);

    // An unplugged printer's node is gone; nothing may be created in its place.
    const QString gone = dir.filePath("lp1");
    const auto missing = sendNow(transport, {"Counter", gone, PrinterConnectionType::USB}, job);
    QVERIFY(!missing);
    QCOMPARE(missing.error(), QStringLiteral("The USB printer %1 is not connected.").arg(gone));
    QVERIFY(!QFile::exists(gone));
  }

  // Jobs for one printer go out one after another in the order handed in; another printer is
  // not held up.
  void jobsForOnePrinterGoOneAfterAnother() {
    // The layer owns the transport; the raw pointer is kept only to read the log and is valid as
    // long as the layer lives.
    auto* slow = new SlowTransport;
    PrinterLayer layer(nullptr, nullptr, std::unique_ptr<PrinterTransport>(slow));
    const PrinterDevice front{"Front", "10.0.0.7", PrinterConnectionType::NETWORK};
    const PrinterDevice kitchen{"Kitchen", "10.0.0.8", PrinterConnectionType::NETWORK};
    auto one = layer.send(front, "receipt");
    auto two = layer.send({"Front", " 10.0.0.7 ", PrinterConnectionType::NETWORK}, "pulse");
    auto three = layer.send(kitchen, "ticket");
    auto four = layer.send(front, "report");
    QVERIFY(QCoro::waitFor(four) && QCoro::waitFor(one) && QCoro::waitFor(two) && QCoro::waitFor(three));
    // The receipt runs from 0 to 30 ms, the pulse to 60 and the report to 90, while the kitchen
    // ticket runs from 0 to 50. Its end therefore falls between the start and end of the pulse,
    // which shows that the two printers overlap.
    QCOMPARE(slow->log, QStringList({"start receipt", "start ticket", "end receipt", "start pulse", "end ticket",
                                     "end pulse", "start report", "end report"}));
  }

  // A device node that takes data slowly (a pipe of 64 KiB, read as it fills) gets two jobs whole
  // and in order; with nobody reading it counts as not connected.
  void slowDeviceNode() {
    QTemporaryDir dir;
    const QString node = dir.filePath("lp0");
    // A FIFO can be opened for writing without blocking only while someone has it open for
    // reading, which lets it play both an absent and a slow printer.
    QCOMPARE(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);
    PrinterLayer layer(std::make_unique<UsbPrinterTransport>(), nullptr, nullptr);
    const PrinterDevice counter{"Counter", node, PrinterConnectionType::USB};

    // Nobody reads: the printer is not there.
    const auto absent = QCoro::waitFor(layer.send(counter, "x"));
    QCOMPARE(absent.error(), QStringLiteral("The USB printer %1 is not connected.").arg(node));

    // O_NONBLOCK lets this open succeed before there is a writer, and ends the read loop below
    // when the pipe is empty instead of blocking the event loop.
    const int reader = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QByteArray received;
    QSocketNotifier readable(reader, QSocketNotifier::Read);
    // Reader and writer share this thread: the pipe is emptied from the event loop that waitFor
    // runs, which is what lets a full pipe take more data.
    connect(&readable, &QSocketNotifier::activated, this, [&] {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = ::read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, n);
    });
    // Each job is about six times the pipe's 65,536 bytes, so it must wait for the reader
    // repeatedly; different letters make mixed jobs visible.
    const QByteArray first(400'000, 'A');
    const QByteArray second(400'000, 'B');
    auto one = layer.send(counter, first);
    auto two = layer.send(counter, second);
    const auto sentOne = QCoro::waitFor(one);
    const auto sentTwo = QCoro::waitFor(two);
    QVERIFY(sentOne && sentTwo);
    // The sends can finish while the last bytes are still in the pipe, so the loop keeps running
    // until they are read.
    QTRY_COMPARE(received.size(), first.size() + second.size());
    QVERIFY(received == first + second);
    ::close(reader);
  }

  // ---- USB: spooler queue ----

  void spoolerQueue() {
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    // This lp writes its arguments one per line to log.args and its standard input to log.data, so
    // the command line and the bytes can be checked separately.
    writeFile(dir.filePath("bin/lp"),
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                  log.toLocal8Bit() +
                  ".args\"\n"
                  "cat > \"" +
                  log.toLocal8Bit() +
                  ".data\"\n"
                  "echo 'request id is Kitchen_Printer-7 (1 file(s))'\n",
              true);
    PathGuard path(dir.filePath("bin"), false);
    UsbPrinterTransport transport;
    const QByteArray job = someJob(200'000);
    const auto sent = sendNow(transport, {"Kitchen", "Kitchen_Printer", PrinterConnectionType::USB}, job);
    QVERIFY2(sent, sent ? "" : qPrintable(sent.error()));
    // The raw option tells the spooler to pass the bytes on unfiltered, which printer commands
    // need.
    QCOMPARE(readFile(log + ".args"), QByteArray("-d\nKitchen_Printer\n-o\nraw\n-t\nESC/POS Print Job\n"));
    QVERIFY(readFile(log + ".data") == job);
  }

  void spoolerRefusals() {
    QTemporaryDir dir;
    // The script reads its input to the end before failing, so the error comes from its exit code
    // and message, not from a broken pipe.
    writeFile(dir.filePath("bin/lp"),
              "#!/bin/sh\ncat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n", true);
    {
      PathGuard path(dir.filePath("bin"), false);
      UsbPrinterTransport transport;
      const auto sent = sendNow(transport, {"Bar", "Bar", PrinterConnectionType::USB}, "x");
      QVERIFY(!sent);
      QCOMPARE(sent.error(),
               QString("The print queue Bar refused the print job: lp: The printer or class does not exist."));
    }
    {
      // The folder is never created and is the whole PATH, so an lp installed on this computer is
      // not found either.
      PathGuard path(dir.filePath("empty"), true);
      UsbPrinterTransport transport;
      const auto sent = sendNow(transport, {"Bar", "Bar", PrinterConnectionType::USB}, "x");
      QCOMPARE(sent.error(), QString("The print spooler is not installed (the lp command was not found)."));
    }
  }

  // Queue names that lp could take for something else never reach it.
  void queueNamesAreChecked_data() {
    QTest::addColumn<QString>("queue");
    // Handed to lp, this could be read as its -o option with the value raw.
    QTest::newRow("option") << "-oraw";
    QTest::newRow("space") << "Bar Printer";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("hash") << "a#b";
    QTest::newRow("control") << "a\x01";
  }
  void queueNamesAreChecked() {
    QFETCH(QString, queue);
    QTemporaryDir dir;
    const QString ran = dir.filePath("ran");
    // The script leaves a file behind when it runs, which proves more than the error text: lp was
    // not started at all.
    writeFile(dir.filePath("bin/lp"), "#!/bin/sh\ntouch \"" + ran.toLocal8Bit() + "\"\n", true);
    PathGuard path(dir.filePath("bin"), false);
    UsbPrinterTransport transport;
    const auto sent = sendNow(transport, {"Bar", queue, PrinterConnectionType::USB}, "x");
    QVERIFY(!sent);
    QCOMPARE(sent.error(), QStringLiteral("The print queue name \"%1\" is not valid.").arg(queue));
    QVERIFY(!QFile::exists(ran));
  }

  // ---- USB discovery ----

  void usbDiscoveryListsNodesThenQueuesAgainAndAgain() {
    QTemporaryDir dir;
    const QString dev = dir.filePath("dev");
    writeFile(dev + "/lp0", {});
    writeFile(dev + "/lp1", {});
    // Not a printer node, so it must stay out of the list.
    writeFile(dev + "/hidraw0", {});
    // The MFG and MDL fields give the name "EPSON TM-T20II (lp0)"; lp1 has no such file and is
    // listed as "USB printer (lp1)".
    writeFile(dir.filePath("sys/lp0/device/ieee1284_id"), "MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;");
    // Answers only when the first argument is -e and exits with 2 otherwise, so a call with
    // another option yields no queues.
    writeFile(dir.filePath("bin/lpstat"), "#!/bin/sh\n[ \"$1\" = -e ] || exit 2\nprintf 'Kitchen\\nBar_Printer\\n'\n",
              true);
    PathGuard path(dir.filePath("bin"), false);

    constexpr std::chrono::milliseconds rescan(50);
    UsbPrinterTransport transport(
        {.deviceFolder = dev, .deviceInfoFolder = dir.filePath("sys"), .rescanInterval = rescan});
    // Connected before discovery starts, so the first list cannot be missed.
    QSignalSpy found(&transport, &PrinterTransport::devicesFound);
    QVERIFY(transport.startDiscovery());
    QVERIFY(found.wait(3000));
    const QList<PrinterDevice> expected{
        {"EPSON TM-T20II (lp0)", dev + "/lp0", PrinterConnectionType::USB},
        {"USB printer (lp1)", dev + "/lp1", PrinterConnectionType::USB},
        {"Kitchen", "Kitchen", PrinterConnectionType::USB},
        {"Bar_Printer", "Bar_Printer", PrinterConnectionType::USB},
    };
    QCOMPARE(found.last().first().value<QList<PrinterDevice>>(), expected);

    // A printer plugged in while discovery runs shows up in a later list.
    writeFile(dev + "/lp2", {});
    // Three nodes and two queues make five.
    QTRY_VERIFY_WITH_TIMEOUT(found.last().first().value<QList<PrinterDevice>>().size() == 5, 3000);

    transport.stopDiscovery();
    const auto count = found.count();
    // Four intervals of 50 ms give 200 ms for a leftover rescan to show itself.
    QTest::qWait(4 * rescan.count());  // what must not happen: a rescan still running lists again
    QCOMPARE(found.count(), count);
  }

  // ---- Bluetooth LE ----

  void bluetoothWithoutAdapter() {
    // With an adapter present the calls below would not end in this error.
    if (bluetoothAdapterState() != BluetoothAdapterState::Missing) QSKIP("this computer has a Bluetooth adapter");
    BlePrinterTransport transport;
    const auto sent = sendNow(transport, {"Mobile", "66:55:44:33:22:11", PrinterConnectionType::BLE}, "x");
    QVERIFY(!sent);
    QCOMPARE(sent.error(), QString("Bluetooth is not available on this computer."));
    const auto started = transport.startDiscovery();
    QVERIFY(!started);
    QCOMPARE(started.error(), QString("Bluetooth is not available on this computer."));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it.
NORVALE_TEST(TstPrinterTransports)
#include "tst_printer_transports.moc"

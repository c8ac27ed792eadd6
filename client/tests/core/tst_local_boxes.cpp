// The typed accessors over the local boxes, the snapshot writer, the business day, the device
// id and the downloads folder.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/storage/box.h"
#include "core/storage/device_controller.h"
#include "core/storage/download_service.h"
#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
#include "core/util/helpers.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Strings are shown in quotes so that a stored empty string (\"\") differs from no value (none).
// The overloads let one table of expected texts cover accessors with different return types.
QString show(const std::optional<QString>& v) { return v ? "\"" + *v + "\"" : QStringLiteral("none"); }
QString show(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }
QString show(const QString& v) { return "\"" + v + "\""; }
QString show(int v) { return QString::number(v); }
QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Undefined is distinct from a JSON null, so a table can say "do not write this key" without
// taking away a value that could be stored.
const QJsonValue kAbsent(QJsonValue::Undefined);

// One row of snapshotAccessors: what to store under which key, and what the accessor must then
// answer. The accessor is wrapped in a function because it may run only after the box has been
// filled.
struct AccessorCase {
  const char* name;
  const char* key;
  QJsonValue stored;  // kAbsent: the key is absent
  std::function<QString()> read;
  QString expected;
};

}  // namespace

// Runs the storage accessors against real boxes in temporary directories, and the downloads
// against a local HTTP server. Each test function and each data row starts with new boxes from
// init(), while the application data folder and the server last for the whole run. Reopening the
// boxes from the same directory is how the tests show that a value reached the disk.
class TstLocalBoxes : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> boxes_;
  // Declared before appDataHome_, and members are destroyed in reverse order, so the directory
  // outlives the override that points at it.
  QTemporaryDir appData_;
  // Optional because the override is set up only in initTestCase, before any test touches the data
  // folder.
  std::optional<ScopedEnv> appDataHome_;
  FakeHttpServer fake_;

 private slots:
  void initTestCase() {
    appDataHome_.emplace("XDG_DATA_HOME", appData_.path().toUtf8());
    QVERIFY(fake_.listen());
  }

  // Qt Test calls this before every test function and every data row, so a row cannot see keys
  // that an earlier row stored.
  void init() {
    boxes_ = std::make_unique<QTemporaryDir>();
    DB::open(boxes_->path());
    // The currency and multiplier live in memory outside the boxes. Without this call a test could
    // read the money settings of the one before it.
    MainDB::forgetCachedMoney();
    // Tests below count the requests the server has seen, so the count has to start at zero.
    fake_.clear();
  }

  // Every accessor with its key absent, present and present but empty.
  void snapshotAccessors() {
    // The rows also pin where accessors differ. An empty stored text is kept and does not take the
    // default, an unreadable multiplier falls back to 100, and the barcode flag takes only the
    // exact text "true". For an absent name or address MainDB answers none, where StoreConfigs
    // answers an empty string.
    const std::vector<AccessorCase> cases{
        {"license id", "license_id", kAbsent, [] { return show(MainDB::licenseNumber()); }, "none"},
        {"license id", "license_id", "1001", [] { return show(MainDB::licenseNumber()); }, "1001"},
        {"license id not whole", "license_id", "10.5", [] { return show(MainDB::licenseNumber()); }, "none"},
        {"currency", "branch_currency", kAbsent, [] { return show(MainDB::currency()); }, "\"AED\""},
        {"currency empty", "branch_currency", "", [] { return show(MainDB::currency()); }, "\"\""},
        {"store currency", "branch_currency", "OMR", [] { return show(StoreConfigs::storeCurrency()); }, "\"OMR\""},
        {"multiplier", "currency_multiplier", kAbsent, [] { return show(MainDB::priceMultiplier()); }, "100"},
        {"multiplier", "currency_multiplier", "1000", [] { return show(MainDB::priceMultiplier()); }, "1000"},
        {"multiplier unreadable", "currency_multiplier", "ten", [] { return show(MainDB::priceMultiplier()); }, "100"},
        {"multiplier as number", "currency_multiplier", 1000, [] { return show(MainDB::priceMultiplier()); }, "1000"},
        {"shop type", "shop_type", kAbsent, [] { return show(MainDB::shopType()); }, "\"grocery\""},
        {"shop type", "shop_type", "cafe", [] { return show(MainDB::shopType()); }, "\"cafe\""},
        {"layout", "layout_type", kAbsent, [] { return show(MainDB::layout()); }, "\"default\""},
        {"opening", "branch_opening_time", kAbsent, [] { return show(MainDB::storeOpeningTime()); }, "\"09:00\""},
        {"closing", "branch_closing_time", kAbsent, [] { return show(MainDB::storeClosingTime()); }, "\"21:00\""},
        {"closing empty", "branch_closing_time", "", [] { return show(MainDB::storeClosingTime()); }, "\"\""},
        {"name", "branch_name", kAbsent, [] { return show(MainDB::storeName()); }, "none"},
        {"name", "branch_name", "Corner Café", [] { return show(MainDB::storeName()); }, "\"Corner Café\""},
        {"store name absent", "branch_name", kAbsent, [] { return show(StoreConfigs::storeName()); }, "\"\""},
        {"address", "branch_address1", "12 Walk", [] { return show(MainDB::storeAddress()); }, "\"12 Walk\""},
        {"store address absent", "branch_address1", kAbsent, [] { return show(StoreConfigs::storeAddress()); }, "\"\""},
        {"address 2", "branch_address2", "Floor 1", [] { return show(StoreConfigs::address2()); }, "\"Floor 1\""},
        {"phone", "branch_phone1", "+971", [] { return show(MainDB::storePhone()); }, "\"+971\""},
        {"e-mail", "branch_email", kAbsent, [] { return show(MainDB::storeEmail()); }, "none"},
        {"logo", "branch_logo", "logo.png", [] { return show(MainDB::storeLogo()); }, "\"logo.png\""},
        {"barcode", "show_barcode", "true", [] { return show(MainDB::printBarcode()); }, "true"},
        {"barcode other case", "show_barcode", "True", [] { return show(MainDB::printBarcode()); }, "false"},
        {"barcode absent", "show_barcode", kAbsent, [] { return show(MainDB::printBarcode()); }, "false"},
        {"second language", "show_sec_lang_in_receipt", "true",
         [] { return show(MainDB::showSecondaryLangInReceipt()); }, "true"},
        {"language", "secondary_language", kAbsent, [] { return show(MainDB::systemSecondaryLanguage()); }, "\"ar\""},
    };
    // All cases run inside one test function, so init() does not run between them and the loop has
    // to reset the state itself.
    for (const auto& c : cases) {
      DB::configs().clear();
      // Clearing the box is not enough. The row storing "ten" follows the one storing "1000" and
      // would still read 1000 from memory in place of 100.
      MainDB::forgetCachedMoney();
      if (!c.stored.isUndefined()) DB::configs().put(c.key, c.stored);
      const QString got = c.read();
      // Several rows share a name, so the failure message adds the key and the stored value. The
      // value is wrapped in an array because a QJsonDocument holds only an array or an object at
      // its top level.
      QVERIFY2(got == c.expected,
               qPrintable(QStringLiteral("%1 (%2 = %3): %4, expected %5")
                              .arg(c.name, c.key,
                                   QString(QJsonDocument(QJsonArray{c.stored}).toJson(QJsonDocument::Compact)), got,
                                   c.expected)));
    }
  }

  // The currency and multiplier are kept in memory until the snapshot writer runs again.
  void snapshotWriterForgetsTheCachedMoney() {
    MainDB::setLicenseData({{"currency_multiplier", "100"}, {"branch_currency", "AED"}});
    // This first read brings the multiplier into memory, which the direct write below must not
    // disturb.
    QCOMPARE(MainDB::priceMultiplier(), 100);
    QCOMPARE(MainDB::currency(), QStringLiteral("AED"));
    DB::configs().put("currency_multiplier", "1000");  // written behind the writer's back
    QCOMPARE(MainDB::priceMultiplier(), 100);
    MainDB::setLicenseData({{"currency_multiplier", "1000"}, {"branch_currency", "OMR"}});
    QCOMPARE(MainDB::priceMultiplier(), 1000);
    QCOMPARE(MainDB::currency(), QStringLiteral("OMR"));
    // 12.5 is not a whole number, so the multiplier falls back to 100. An answer of 1000 would
    // mean that the old cached value had survived the writer.
    MainDB::setLicenseData({{"currency_multiplier", "12.5"}});
    QCOMPARE(MainDB::priceMultiplier(), 100);
  }

  // Keys a new snapshot lacks keep their values, on disk too.
  void snapshotWriterKeepsKeysItDoesNotCarry() {
    MainDB::setLicenseData({{"branch_name", "Corner Café"}, {"shop_type", "cafe"}});
    // This snapshot has no "branch_name". A writer that cleared the box first would lose the name
    // stored by the line above.
    MainDB::setLicenseData({{"shop_type", "restaurant"}});
    DB::open(boxes_->path());
    QCOMPARE(MainDB::storeName(), std::optional<QString>("Corner Café"));
    QCOMPARE(MainDB::shopType(), QStringLiteral("restaurant"));
  }

  // The user id, shift id and shift data are kept in the main box, apart from the licence snapshot
  // in the configs box.
  void deviceStateInTheMainBox() {
    QCOMPARE(MainDB::currentUserId(), std::nullopt);
    MainDB::setCurrentUserId(QStringLiteral("staff-7"));
    QCOMPARE(MainDB::currentUserId(), std::optional<QString>("staff-7"));
    MainDB::setCurrentUserId(std::nullopt);
    QCOMPARE(MainDB::currentUserId(), std::nullopt);
    // Clearing the user id leaves its key in the box, though it reads as no value. Clearing the
    // shift data further down removes the key itself, so code that uses contains() sees the two
    // differently.
    QVERIFY(DB::main().contains("currentUserId"));

    MainDB::setCurrentShiftId(QStringLiteral("shift-1"));
    MainDB::setCurrentShiftData(QJsonObject{{"id", "shift-1"}, {"openingCash", 5000}});
    // Opening the same directory again shows that the shift id and the nested shift object were
    // both written out.
    DB::open(boxes_->path());
    QCOMPARE(MainDB::currentShiftId(), std::optional<QString>("shift-1"));
    QCOMPARE(MainDB::currentShiftData()->value("openingCash").toInt(), 5000);
    MainDB::setCurrentShiftData(std::nullopt);
    QVERIFY(!DB::main().contains("currentShiftData"));
  }

  // A closing hour below the opening hour means that the working day runs past midnight. Moments
  // before closing then belong to the day before.
  void businessDay_data() {
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QDate>("day");  // invalid: the call fails
    const QDate fifth(2024, 3, 5);
    // With hours 18:00 to 02:00, 01:59 on March 5 still counts as March 4. The next row is one
    // minute later, exactly at closing, and already counts as March 5, so the closing time itself
    // is outside the old day.
    QTest::newRow("past midnight, before closing") << "18:00"
                                                   << "02:00" << QDateTime(fifth, QTime(1, 59)) << QDate(2024, 3, 4);
    QTest::newRow("past midnight, at closing") << "18:00"
                                               << "02:00" << QDateTime(fifth, QTime(2, 0)) << fifth;
    QTest::newRow("past midnight, evening") << "18:00"
                                            << "02:00" << QDateTime(fifth, QTime(23, 0)) << fifth;
    QTest::newRow("same day, late") << "09:00"
                                    << "21:00" << QDateTime(fifth, QTime(23, 30)) << fifth;
    // Both hours are 9, so the store does not count as open past midnight and 08:00 stays on the
    // 5th. If minutes counted, 09:00 would come before 09:30 and the answer would be the 4th.
    QTest::newRow("only hours decide") << "09:30"
                                       << "09:00" << QDateTime(fifth, QTime(8, 0)) << fifth;
    // The day before is found by date arithmetic across the month end: 2024 is a leap year, so it
    // is February 29.
    QTest::newRow("first of the month") << "18:00"
                                        << "02:00" << QDateTime(QDate(2024, 3, 1), QTime(0, 30)) << QDate(2024, 2, 29);
    QTest::newRow("unreadable time") << "9am"
                                     << "21:00" << QDateTime(fifth, QTime(10, 0)) << QDate();
  }
  void businessDay() {
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    QFETCH(QDateTime, moment);
    QFETCH(QDate, day);
    MainDB::setLicenseData({{"branch_opening_time", opening}, {"branch_closing_time", closing}});
    // A failed call becomes an invalid QDate, which equals the invalid date in the table, so one
    // comparison covers both results and failures.
    QCOMPARE(StoreConfigs::getWorkingTime(moment).value_or(QDate()), day);
  }

  void paymentMethodOnInvoices_data() {
    QTest::addColumn<QJsonValue>("snapshot");  // "show_pay_method"; undefined: absent
    QTest::addColumn<QJsonValue>("device");    // "showPaymentMethod" of the main box
    QTest::addColumn<bool>("shown");
    // Here "True" with a capital counts as yes, unlike the barcode flag in snapshotAccessors. The
    // two settings must not be given one shared reader without changing one of them.
    QTest::newRow("True") << QJsonValue("True") << kAbsent << true;
    QTest::newRow("yes") << QJsonValue("yes") << kAbsent << false;
    // Any stored snapshot value decides, even a "false" against a true on the device. The device's
    // own setting counts only when the snapshot has no such key.
    QTest::newRow("snapshot wins") << QJsonValue("false") << QJsonValue(true) << false;
    QTest::newRow("device fallback") << kAbsent << QJsonValue(true) << true;
    QTest::newRow("nothing") << kAbsent << kAbsent << false;
  }
  void paymentMethodOnInvoices() {
    QFETCH(QJsonValue, snapshot);
    QFETCH(QJsonValue, device);
    QFETCH(bool, shown);
    // An undefined value writes nothing, so the accessor meets a key that is really missing.
    if (!snapshot.isUndefined()) DB::configs().put("show_pay_method", snapshot);
    if (!device.isUndefined()) DB::main().put("showPaymentMethod", device);
    QCOMPARE(InvoiceConfigs::showPaymentMethod(), shown);
  }

  // The footer text comes from the main box, and a device without one gets no value, not an empty
  // text.
  void invoiceFooter() {
    QCOMPARE(InvoiceConfigs::invoiceFooterText(), std::nullopt);
    DB::main().put("invoiceFooterText", "Thank you");
    QCOMPARE(InvoiceConfigs::invoiceFooterText(), std::optional<QString>("Thank you"));
  }

  void deviceIdIsMadeOnceAndKept() {
    // The boxes are new, so this first call has to create the id. Later calls must return the
    // stored one.
    const QString first = DeviceController::getLocalDeviceId();
    QCOMPARE(DeviceController::getLocalDeviceId(), first);
    // The form of a ULID: 26 characters of digits and capitals without I, L, O and U.
    QVERIFY(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{26}$").match(first).hasMatch());
    DB::open(boxes_->path());
    QCOMPARE(DB::main().get("localDeviceId").toString(), first);
    QCOMPARE(DeviceController::getLocalDeviceId(), first);
  }

  void downloadsAreKeptAndNotFetchedAgain() {
    // Knows two files and answers 404 to everything else. The reply for cut.png breaks off after 3
    // of its 7 bytes.
    fake_.setHandler([](const SeenRequest& r) {
      if (r.path() == "/files/logo.png") return FakeReply{200, "PNGDATA", "image/png"};
      if (r.path() == "/files/cut.png") return FakeReply{.body = "PNGDATA", .contentType = "image/png", .cutAfter = 3};
      return FakeReply{404, "missing", "text/plain"};
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/files/").arg(fake_.port());
    const auto path = run(DownloadService::downloadFile(base + "logo.png"));
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).fileName(), QStringLiteral("logo.png"));
    QCOMPARE(QFileInfo(*path).dir().dirName(), QStringLiteral("downloads"));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("PNGDATA"));
    // Asking again gives the same path while the request count stays at 1, so the second answer
    // came from the folder and not from the server.
    QCOMPARE(run(DownloadService::downloadFile(base + "logo.png")), path);
    QCOMPARE(fake_.requests().size(), 1);
    QCOMPARE(DownloadService::getDownloadedFile("logo.png"), path);

    // Started after the successful downloads, so that it holds only the lines of the failures
    // below.
    LogCapture log;
    QCOMPARE(run(DownloadService::downloadFile(base + "other.png")), std::nullopt);
    QVERIFY(log.contains("Failed to download image: 404"));
    QVERIFY(!QFileInfo::exists(QDir(*path).filePath("../other.png")));

    // A download whose connection breaks midway keeps no file: the next asks again.
    QCOMPARE(run(DownloadService::downloadFile(base + "cut.png")), std::nullopt);
    // A reply with a bad status logs "Failed to download image", while a broken transfer logs
    // "Error downloading image". The 404 above therefore does not add to this count.
    QCOMPARE(log.startingWith(QStringLiteral("Error downloading image: ")).size(), 1);
    QVERIFY(!QFileInfo::exists(QDir(*path).filePath("../cut.png")));
  }

  void downloadedFileLookUp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logLine");  // empty: nothing logged
    // A name of four characters is turned down without a log line. From five characters on the
    // folder is searched and a miss is logged, as the next row shows.
    QTest::newRow("four characters") << "a.pn"
                                     << "";
    QTest::newRow("five characters, missing") << "a.png"
                                              << "File not found: ";
    // A name that climbs out of the folder gets its own error line and not "File not found", so it
    // is refused as a name and not merely looked up in vain.
    QTest::newRow("leaves the folder") << "../../secret.txt"
                                       << "Error getting downloaded image: ";
  }
  void downloadedFileLookUp() {
    QFETCH(QString, name);
    QFETCH(QString, logLine);
    LogCapture log;
    QCOMPARE(DownloadService::getDownloadedFile(name), std::nullopt);
    if (logLine.isEmpty()) {
      // The whole log must be empty here, not just free of one message.
      QVERIFY(log.lines().isEmpty());
    } else {
      QCOMPARE(log.startingWith(logLine).size(), 1);
    }
  }

  // An address whose last segment is no plain file name is not written anywhere.
  void downloadNeedsAPlainFileName() {
    LogCapture log;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(fake_.port());
    // The address ends in a slash, so its last segment is empty.
    QCOMPARE(run(DownloadService::downloadFile(base + "/files/")), std::nullopt);
    // %2E%2E is the encoded form of "..", so the name has to be judged after decoding.
    QCOMPARE(run(DownloadService::downloadFile(base + "/files/%2E%2E")), std::nullopt);
    // Both names are refused before anything is sent. The server is listening, so a request would
    // have been seen.
    QVERIFY(fake_.requests().isEmpty());
    QCOMPARE(log.startingWith("Error downloading image: ").size(), 2);
  }
};

NORVALE_TEST(TstLocalBoxes)
#include "tst_local_boxes.moc"

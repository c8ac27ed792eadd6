// The sale receipt: golden printouts on each paper through a network printer, the barcode
// value, the picture sections and their cache, and printing on the default printer.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include "core/box_fixture.h"
#include "core/storage/app_folders.h"
#include "escpos_golden.h"
#include "platform/fonts.h"
#include "printing/print_clock.h"
#include "printing/print_configs.h"
#include "printing/receipt_configs.h"
#include "printing/receipt_controller.h"
#include "printing/receipt_pictures.h"
#include "support/fake_tcp_printer.h"
#include "support/programs.h"
#include "support/test_main.h"

using namespace norvale;
using norvale::test::BoxFixture;
using norvale::test::FakeTcpPrinter;

namespace {

QString goldenPath(const QString& name) {
  return norvale::test::testSourceDir() + QStringLiteral("/printing/golden/") + name +
         QStringLiteral(".txt");
}

OrderItemModel cartLine(const QString& name, double price, double unitTax, qint64 quantity,
                        records::OrderedMap<double> addons = {}, records::OrderedMap<QString> addonNames = {}) {
  OrderItemModel item;
  item.id = name;
  item.name = name;
  item.productId = QStringLiteral("p-") + name;
  item.price = price;
  item.unitTax = unitTax;
  item.quantity = quantity;
  item.kotOptions = std::move(addons);
  item.kotOptionNames = std::move(addonNames);
  return item;
}

const QJsonObject kStore{
    {"branch_name", "Cedar Grill"},
    {"branch_address1", "12 Harbour Road"},
    {"branch_phone1", "+971 4 555 0101"},
    {"branch_currency", "AED"},
    {"currency_multiplier", "100"},
    {"license_id", "7"},
    {"tax_name", "VAT"},
    {"tax_rate", "5"},
    {"enable_tax", "true"},
    {"tax_number", "100200300400500"},
    {"tax_number_label", "TRN"},
};

QJsonObject with(QJsonObject base, const QJsonObject& more) {
  for (auto it = more.begin(); it != more.end(); ++it) base.insert(it.key(), *it);
  return base;
}

}  // namespace

class TstReceipt : public QObject {
  Q_OBJECT
  BoxFixture boxes_;

 private slots:
  void initTestCase() {
    QVERIFY(registerFonts());
    setPrintClock([] { return QDateTime(QDate(2026, 3, 5), QTime(19, 45)); });
  }
  void cleanupTestCase() { setPrintClock({}); }

  void goldenReceipts_data() {
    QTest::addColumn<QJsonObject>("configs");
    QTest::addColumn<QJsonObject>("main");
    QTest::addColumn<int>("kind");  // which sale below
    QTest::addColumn<int>("dots");

    // Dine-in under tax added on top: no discount, barcode, footer, customer or drawer pulse.
    QTest::newRow("receipt_58mm") << with(kStore, {{"tax_method", "exclusive"}}) << QJsonObject{{"paperSize", "58mm"}}
                                  << 0 << 384;
    // Takeaway under inclusive tax (lines as the server stores them), a discount, the barcode of a
    // padded lower-case invoice number, a footer, the payment method, a customer and the drawer
    // pulse; no paper stored prints on 72 mm.
    QTest::newRow("receipt_72mm")
        << with(kStore, {{"tax_method", "inclusive"}, {"show_barcode", "true"}, {"show_pay_method", "true"}})
        << QJsonObject{{"invoiceFooterText", "Thank you, come again"}, {"openDrawerAfterPrint", true}} << 1 << 512;
    // Delivery with its driver, labels in the second language, a product name the code page
    // cannot show, and an invoice number CODE39 cannot show (no barcode although switched on).
    QTest::newRow("receipt_80mm") << with(kStore, {{"show_barcode", "true"}, {"show_sec_lang_in_receipt", "true"}})
                                  << QJsonObject{{"paperSize", "80mm"}, {"invoiceFooterText", "Follow us @cedargrill"}}
                                  << 2 << 576;
  }

  void goldenReceipts() {
    QFETCH(QJsonObject, configs);
    QFETCH(QJsonObject, main);
    QFETCH(int, kind);
    QFETCH(int, dots);
    FakeTcpPrinter printer;
    main.insert("defaultPrinter",
                QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer.address()}});
    BoxFixture::set(configs, main);

    ReceiptInput input;
    input.cashierName = "Alice";
    input.openDrawer = PrintDB::getOpenDrawerAfterPrint();
    switch (kind) {
      case 0:
        input.items = {cartLine("Chicken Shawarma Plate Large", 1500, 75, 2, {{"a1", 200}, {"a2", 0}},
                                {{"a1", "Extra Garlic"}, {"a2", "No Onion"}}),
                       cartLine("Caf\u00e9 Latte", 400, 20, 1)};
        input.subtotal = 3800;
        input.taxAmount = 170;
        input.netTotal = 3970;
        input.orderType = OrderType::dineIn;
        input.invoiceNumber = "INV-0041";
        break;
      case 1:
        // Server lines: under inclusive tax the price is read net of its unit tax.
        input.items = {OrderItemModel::fromMap({{"orderId", "o1"},
                                                {"name", "Mint Lemonade"},
                                                {"productId", "p1"},
                                                {"price", 1050},
                                                {"unitTax", 50},
                                                {"quantity", 3},
                                                {"lineTotal", 3150}})};
        input.customerName = "Mary Ann";
        input.subtotal = 3000;
        input.taxAmount = 150;
        input.discount = 250;
        input.netTotal = 2900;
        input.orderType = OrderType::takeaway;
        input.invoiceNumber = " inv-0042 ";
        input.paymentMethod = "cash";
        break;
      default:
        input.items = {cartLine("\u0634\u0627\u064a \u0643\u0631\u0643", 300, 15, 4),
                       cartLine("Falafel Wrap \u2019Special\u2019 \u2022 spicy", 1200, 60, 1)};
        input.deliveryPersonName = "Sam";
        input.customerName = "";
        input.subtotal = 2400;
        input.taxAmount = 120;
        input.netTotal = 2520;
        input.orderType = OrderType::delivery;
        input.invoiceNumber = "INV_0043";
        break;
    }

    const QByteArray built = ReceiptController().generateReceiptBytes(input);
    const auto printed = QCoro::waitFor(printReceipt(input));
    QVERIFY2(printed, printed ? "" : qPrintable(printed.error().message));
    QVERIFY(printer.waitForClosedJobs(1));
    QCOMPARE(printer.jobs().size(), 1);
    QVERIFY2(printer.jobs().first() == built, "the printer received other bytes than the receipt");
    QVERIFY(test::matchesGolden(printer.jobs().first(), QTest::currentDataTag(), goldenPath(QTest::currentDataTag())));

    // Store header, tax header, column titles and totals, each across the paper and inked.
    const auto pictures = test::readable(built).pictures;
    QCOMPARE(pictures.size(), 4);
    for (const auto& picture : pictures) {
      QCOMPARE(picture.width, dots);
      QVERIFY(picture.stripes > 0);
      QVERIFY(picture.inked);
    }
  }

  void barcodeValue_data() {
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("value");  // empty: no barcode
    QTest::newRow("padded lower case") << " inv-0042 "
                                       << "INV-0042";
    QTest::newRow("every allowed sign") << "A1 $%*+-./"
                                        << "A1 $%*+-./";
    QTest::newRow("underscore") << "INV_0042"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("accented") << "CAF\u00c9"
                              << "";
  }
  void barcodeValue() {
    QFETCH(QString, invoice);
    QFETCH(QString, value);
    QCOMPARE(ReceiptController::barcodeValue(invoice).value_or(QString()), value);
  }

  void itemRows() {
    BoxFixture::set(kStore);
    EscPosBuilder generator(PaperSize::Mm72);
    // Quantity 2, price 400 with unit tax 20: the price column shows 4.2; an add-on without a
    // price shows its name alone; one whose name is unknown shows its id.
    const OrderItemModel item =
        cartLine("Tea", 400, 20, 2, {{"a1", 0}, {"a2", 150}, {"a3", 50}}, {{"a1", "No Sugar"}, {"a2", "Honey"}});
    const auto printout = test::readable(ReceiptController::singleRowItem(generator, item)).text;
    // Columns start at 7 and 9 twelfths less a dot; the total ends 5 dots before the edge:
    // (400 + 200 add-ons) x 2 + 20 x 2 tax.
    QCOMPARE(printout, QString("1c 2e 1b 24 00 00 \"Tea\" 1c 2e 1b 24 29 01 \"4.2\" 1c 2e 1b 24 7f 01 \"2\" "
                               "1c 2e 1b 24 ca 01 \"12.4\" 0a\n"
                               "1b 24 00 00 1c 2e \"  (No Sugar)\" 0a\n"
                               "1b 24 00 00 1c 2e \"  (Honey +1.5)\" 0a\n"
                               "1b 24 00 00 1c 2e \"  (a3 +0.5)\" 0a\n"));
  }

  void sectionsFitEveryPaper_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("dots");
    QTest::newRow("58mm") << "58mm" << 384;
    QTest::newRow("72mm") << "72mm" << 512;
    QTest::newRow("80mm") << "80mm" << 576;
  }
  void sectionsFitEveryPaper() {
    QFETCH(QString, paper);
    QFETCH(int, dots);
    // A store name far too long for the box shrinks to fit instead of running off the picture.
    BoxFixture::set(with(kStore, {{"branch_name", "The Very Long Named Family Restaurant And Grill " + paper}}),
                    {{"paperSize", paper}});
    const QImage capture = widgetToWideImage(shopDetailPicture());
    QCOMPARE(capture.width(), 600);
    QCOMPARE(capture.format(), QImage::Format_Grayscale8);
    // Nothing inked in the 12-pixel margins of the 300-pixel box (24 at the capture's ratio).
    for (int y = 0; y < capture.height(); ++y) {
      for (int x : {0, 10, 20, 580, 590, 599}) QVERIFY2(qGray(capture.pixel(x, y)) >= 128, "ink in the margin");
    }
    for (const QByteArray& bytes : {shopDetailImageBytes(), taxDetailsImageBytes(), rowTitleArabic(),
                                    billCalculationImage("AED", "5.00", "VAT", 250, 3000, 2900, 150)}) {
      const auto pictures = test::readable(bytes).pictures;
      QCOMPARE(pictures.size(), 1);
      QCOMPARE(pictures.first().width, dots);
    }
  }

  void pictureCacheKeys() {
    BoxFixture::set(with(kStore, {{"branch_name", "Cache Corner"}}), {{"paperSize", "80mm"}});
    const QByteArray first = shopDetailImageBytes();
    // The phone is not part of the key: the header stays as first drawn for the rest of the run.
    BoxFixture::set(with(kStore, {{"branch_name", "Cache Corner"}, {"branch_phone1", "+971 50 999 9999 ext 12345"}}),
                    {{"paperSize", "80mm"}});
    QCOMPARE(shopDetailImageBytes(), first);
    // A new name or first address line draws a new header.
    BoxFixture::set(with(kStore, {{"branch_name", "Cache Corner 2"}, {"branch_phone1", "+971 50 999 9999 ext 12345"}}),
                    {{"paperSize", "80mm"}});
    QVERIFY(shopDetailImageBytes() != first);
    // A header drawn for another paper is never reused on this one.
    BoxFixture::set(with(kStore, {{"branch_name", "Cache Corner"}}), {{"paperSize", "58mm"}});
    QCOMPARE(test::readable(shopDetailImageBytes()).pictures.value(0).width, 384);
  }

  void secondLanguageLabels() {
    const auto titlesWith = [](const QJsonObject& more) {
      BoxFixture::set(with(kStore, more));
      return widgetToWideImage(rowTitlePicture());
    };
    const QImage plain = titlesWith({});
    // Switched on without a language named: Arabic, a line of labels below the titles.
    const QImage arabic = titlesWith({{"show_sec_lang_in_receipt", "true"}});
    QVERIFY(arabic.height() > plain.height());
    QCOMPARE(secondLanguageLabel("netTotal"), std::optional<QString>("\u0627\u0644\u0645\u062c\u0645\u0648\u0639 "
                                                                     "\u0627\u0644\u0643\u0644\u064a"));
    // A language without labels, or the switch in another spelling, draws none.
    QCOMPARE(titlesWith({{"show_sec_lang_in_receipt", "true"}, {"secondary_language", "fr"}}), plain);
    QCOMPARE(titlesWith({{"show_sec_lang_in_receipt", "TRUE"}}), plain);
  }

  void discountRowOnlyWhenGiven() {
    BoxFixture::set(kStore);
    const auto height = [](double discount) {
      return widgetToWideImage(billCalculationPicture("AED", "5.00", "VAT", discount, 3000, 2900, 150)).height();
    };
    QCOMPARE(height(0), height(-5));
    QVERIFY(height(250) > height(0));
  }

  void logoHeadsTheStoreHeader() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir().mkpath(downloadsFolder()));
    const QString logoFile = QDir(downloadsFolder()).filePath("cedar-logo.png");
    QImage logo(400, 200, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QVERIFY(logo.save(logoFile));
    BoxFixture::set(kStore);
    const QImage without = widgetToWideImage(shopDetailPicture());
    // The stored name may carry the folder of its address; the file is kept under the last part.
    BoxFixture::set(with(kStore, {{"branch_logo", "logos/cedar-logo.png"}}));
    const QImage withLogo = widgetToWideImage(shopDetailPicture());
    QFile::remove(logoFile);
    // Shrunk to the 276-pixel column: 138 high, twice that in the capture.
    QCOMPARE(withLogo.height() - without.height(), 276);
    QCOMPARE(qGray(withLogo.pixel(300, 100)), 0);
    // A logo whose file is missing is left out.
    QCOMPARE(widgetToWideImage(shopDetailPicture()).height(), without.height());
    QStandardPaths::setTestModeEnabled(false);
  }

  void printReceiptReportsWhatDidNotPrint() {
    ReceiptInput input;
    input.cashierName = "Alice";
    input.items = {cartLine("Tea", 400, 20, 1)};
    // No default printer: nothing is built or sent.
    BoxFixture::set(kStore);
    auto outcome = QCoro::waitFor(printReceipt(input));
    QVERIFY(!outcome);
    QCOMPARE(outcome.error().kind, PrintProblem::Kind::NoPrinter);
    QCOMPARE(outcome.error().message, QString("No printer configured"));
    // A printer that is not there: a failure with its message, never a success.
    const QString gone = QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort());
    BoxFixture::set(kStore, {{"defaultPrinter",
                              QJsonObject{{"name", "Counter"}, {"connectionType", "network"}, {"address", gone}}}});
    outcome = QCoro::waitFor(printReceipt(input));
    QVERIFY(!outcome);
    QCOMPARE(outcome.error().kind, PrintProblem::Kind::Failed);
    QVERIFY(outcome.error().message.contains(gone));
  }
};

NORVALE_TEST(TstReceipt)
#include "tst_receipt.moc"

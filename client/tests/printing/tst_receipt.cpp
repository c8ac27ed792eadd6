// The sale receipt: golden printouts on each paper through a network printer, the barcode
// value, the picture sections and their cache, and printing on the default printer.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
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
#include "support/order_answers.h"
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

struct StoredAddon {
  QString id;
  QString name;
  qint64 price;
};

// A line as the server stores it: price and add-ons per unit, the total of every unit without
// its tax (with it under inclusive tax), and the line's whole tax.
QJsonObject storedLine(const QString& name, qint64 price, qint64 quantity, qint64 tax,
                       const QList<StoredAddon>& addons = {}, const QString& variant = {}) {
  QJsonArray stored;
  qint64 addonsTotal = 0;
  for (const StoredAddon& a : addons) {
    stored.append(QJsonObject{{"addonId", a.id}, {"addonName", a.name}, {"price", a.price}, {"quantity", quantity}});
    addonsTotal += a.price * quantity;
  }
  QJsonObject line{{"id", "l-" + name},       {"orderId", "o"},       {"productId", "p-" + name},
                   {"productName", name},      {"quantity", quantity}, {"price", price},
                   {"total", price * quantity + addonsTotal}, {"taxAmount", tax}, {"discountAmount", 0},
                   {"addons", stored}};
  if (!variant.isEmpty()) line.insert("variantName", variant);
  return line;
}

QJsonObject with(QJsonObject base, const QJsonObject& more) {
  for (auto it = more.begin(); it != more.end(); ++it) base.insert(it.key(), *it);
  return base;
}

// 125.00 of goods with 6.25 tax on top, 13.13 off: 118.12 to pay, of which 5.62 is tax.
const ReceiptTotals kTotals{.currency = "AED",
                            .taxRateText = "5.00",
                            .taxLabel = "VAT",
                            .itemsTotal = 13125,
                            .discount = 1313,
                            .subtotal = 11250,
                            .taxAmount = 562,
                            .netTotal = 11812};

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
    QTest::addColumn<int>("pictures");  // the four sections and the lines drawn as pictures

    // Dine-in under tax added on top: a table, a note, a variant, add-ons, cash with change and
    // the store's invoice prefix; no discount, barcode, customer or drawer pulse.
    QTest::newRow("receipt_58mm") << with(kStore, {{"tax_method", "exclusive"}, {"invoice_prefix", "CG"}})
                                  << QJsonObject{{"paperSize", "58mm"}} << 0 << 384 << 4;
    // Takeaway under inclusive tax, an order discount, a part payment, the barcode of a padded
    // lower-case invoice number, the back office's footer, the payment method, a customer and
    // the drawer pulse; no paper stored prints on 72 mm.
    QTest::newRow("receipt_72mm")
        << with(kStore, {{"tax_method", "inclusive"},
                         {"show_barcode", "true"},
                         {"show_pay_method", "true"},
                         {"invoice_footer", "Thank you, come again"}})
        << QJsonObject{{"invoiceFooterText", "Kept on this till"}, {"openDrawerAfterPrint", true}} << 1 << 512 << 4;
    // Delivery with its driver, labels in the second language, Arabic item, customer and cashier
    // names (each a picture line), typographic marks the code page lacks, and an invoice number
    // CODE39 cannot show (no barcode although switched on).
    QTest::newRow("receipt_80mm") << with(kStore, {{"show_barcode", "true"}, {"show_sec_lang_in_receipt", "true"}})
                                  << QJsonObject{{"paperSize", "80mm"}, {"invoiceFooterText", "Follow us @cedargrill"}}
                                  << 2 << 576 << 7;
  }

  void goldenReceipts() {
    QFETCH(QJsonObject, configs);
    QFETCH(QJsonObject, main);
    QFETCH(int, kind);
    QFETCH(int, dots);
    QFETCH(int, pictures);
    FakeTcpPrinter printer;
    main.insert("defaultPrinter",
                QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer.address()}});
    BoxFixture::set(configs, main);

    // The orders as the server answers them.
    QJsonObject stored;
    QString cashier = "Alice";
    std::optional<QString> method;
    switch (kind) {
      case 0:
        stored = QJsonObject{
            {"id", "o-41"},
            {"orderNumber", 41},
            {"orderType", "in_shop"},
            {"table", QJsonObject{{"id", "t4"}, {"tableNumber", "T4"}}},
            {"orderNotes", "Birthday table"},
            {"items", QJsonArray{storedLine("Chicken Shawarma Plate", 1500, 2, 170,
                                            {{"a1", "Extra Garlic", 200}, {"a2", "No Onion", 0}}, "Large"),
                                 storedLine("Caf\u00e9 Latte", 400, 1, 20, {}, "Default")}},
            {"subtotalAmount", 3800},
            {"taxAmount", 190},
            {"taxCollectedAmount", 190},
            {"grandTotal", 3990},
            {"paidAmount", 3990},
            {"changeAmount", 1010},
            {"payments", QJsonArray{QJsonObject{{"amount", 3990},
                                                {"tenderAmount", 5000},
                                                {"changeAmount", 1010},
                                                {"paymentMethod", "cash"},
                                                {"kind", "payment"},
                                                {"status", "completed"}}}},
        };
        break;
      case 1:
        // 3 x 10.50 with the tax inside; 2.50 off, so 1.38 of the 1.50 tax is collected.
        stored = QJsonObject{
            {"id", "o-42"},
            {"billNo", " inv-0042 "},
            {"orderType", "pickup"},
            {"customer", QJsonObject{{"id", "c1"}, {"name", "Mary Ann"}}},
            {"items", QJsonArray{storedLine("Mint Lemonade", 1050, 3, 150)}},
            {"subtotalAmount", 3150},
            {"taxAmount", 150},
            {"taxCollectedAmount", 138},
            {"discountAmount", 250},
            {"grandTotal", 2900},
            {"paidAmount", 1000},
            {"balanceAmount", 1900},
            {"payments", QJsonArray{QJsonObject{{"amount", 1000},
                                                {"paymentMethod", "card"},
                                                {"kind", "payment"},
                                                {"status", "completed"}}}},
        };
        method = "card";
        break;
      default:
        stored = QJsonObject{
            {"id", "o-43"},
            {"billNo", "INV_0043"},
            {"orderType", "delivery"},
            {"customer", QJsonObject{{"id", "c2"}, {"name", "\u0645\u0631\u064a\u0645"}}},
            {"deliveryPerson", QJsonObject{{"id", "d1"}, {"name", "Sam"}}},
            {"items", QJsonArray{storedLine("\u0634\u0627\u064a \u0643\u0631\u0643", 300, 4, 60),
                                 storedLine("Falafel Wrap \u2019Special\u2019 \u2022 spicy", 1200, 1, 60)}},
            {"subtotalAmount", 2400},
            {"taxAmount", 120},
            {"taxCollectedAmount", 120},
            {"grandTotal", 2520},
            {"paidAmount", 2520},
            {"payments", QJsonArray{QJsonObject{{"amount", 2520},
                                                {"paymentMethod", "bank"},
                                                {"kind", "payment"},
                                                {"status", "completed"}}}},
        };
        cashier = "\u0639\u0644\u064a";
        break;
    }
    const auto order = OrderModel::fromMap(test::withOrderFigures(stored));
    QVERIFY(order);
    ReceiptInput input = receiptInputFromOrder(*order, cashier, std::nullopt, std::nullopt, method);
    input.openDrawer = PrintDB::getOpenDrawerAfterPrint();

    const QByteArray built = ReceiptController().generateReceiptBytes(input);
    const auto printed = QCoro::waitFor(printReceipt(input));
    QVERIFY2(printed, printed ? "" : qPrintable(printed.error().message));
    QVERIFY(printer.waitForClosedJobs(1));
    QCOMPARE(printer.jobs().size(), 1);
    QVERIFY2(printer.jobs().first() == built, "the printer received other bytes than the receipt");
    QVERIFY(test::matchesGolden(printer.jobs().first(), QTest::currentDataTag(), goldenPath(QTest::currentDataTag())));

    // Store header, tax header, column titles, totals and the drawn lines, each across the paper
    // and inked.
    const auto drawn = test::readable(built).pictures;
    QCOMPARE(drawn.size(), pictures);
    for (const auto& picture : drawn) {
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

  // Every line's amount holds what is charged on it: add-ons with their tax, less its discount;
  // unit price and add-ons add up to the unit's whole price.
  void lineAmounts_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("line");
    QTest::addColumn<QStringList>("printed");  // unit price, quantity, amount, then the extra lines
    QTest::newRow("add-on under tax on top")
        << "exclusive" << storedLine("Iced Latte", 1800, 1, 100, {{"s", "Syrup", 200}})
        << QStringList{"18.9", "1", "21", "  (Syrup +2.1)"};
    QTest::newRow("add-on on two units")
        << "exclusive" << storedLine("Iced Latte", 1800, 2, 200, {{"s", "Syrup", 200}})
        << QStringList{"18.9", "2", "42", "  (Syrup +2.1)"};
    QTest::newRow("tax booked on the whole line")
        << "exclusive" << storedLine("Bun", 1050, 3, 165, {{"b", "Butter", 55}})
        << QStringList{"11.02", "3", "34.8", "  (Butter +0.58)"};
    QTest::newRow("prices hold the tax")
        << "inclusive" << storedLine("Iced Latte", 1800, 1, 95, {{"s", "Syrup", 200}})
        << QStringList{"18", "1", "20", "  (Syrup +2)"};
    QJsonObject discounted = storedLine("Tea", 400, 2, 40, {{"n", "No Sugar", 0}});
    discounted.insert("discountAmount", 100);
    QTest::newRow("line discount and a free add-on")
        << "exclusive" << discounted << QStringList{"4.2", "2", "7.4", "  (No Sugar)", "  (Discount -1)"};
  }
  void lineAmounts() {
    QFETCH(QString, method);
    QFETCH(QJsonObject, line);
    QFETCH(QStringList, printed);
    BoxFixture::set(with(kStore, {{"tax_method", method}}));
    EscPosBuilder generator(PaperSize::Mm72);
    const OrderItemModel item = OrderItemModel::fromServer(line).value();
    const QStringList lines = test::escposLines(ReceiptController::singleRowItem(generator, item));
    QCOMPARE(lines.size(), printed.size() - 2);
    const QStringList columns = lines.first().split(' ', Qt::SkipEmptyParts);
    QCOMPARE(columns.mid(columns.size() - 3), printed.mid(0, 3));
    QCOMPARE(lines.mid(1), printed.mid(3));
  }

  // The totals read from the stored order: the tax is the server's tax collected after the order
  // discount, and each row follows from those above it.
  void totalsOfStoredOrders_data() {
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QStringList>("rows");
    const QJsonArray lines{storedLine("Platter", 12500, 1, 625)};
    QTest::newRow("no discount") << QJsonObject{{"items", lines},
                                                {"subtotalAmount", 12500},
                                                {"taxAmount", 625},
                                                {"taxCollectedAmount", 625},
                                                {"grandTotal", 13125}}
                                 << QStringList{"Total (Ex. VAT) 125 AED", "VAT Amount (5.00%) 6.25 AED",
                                                "Net Total 131.25 AED"};
    const QStringList discounted{"Items Total 131.25 AED", "Discount -13.13 AED", "Total (Ex. VAT) 112.5 AED",
                                 "VAT Amount (5.00%) 5.62 AED", "Net Total 118.12 AED"};
    QTest::newRow("order discount, server's figure") << QJsonObject{{"items", lines},
                                                                    {"subtotalAmount", 12500},
                                                                    {"taxAmount", 625},
                                                                    {"discountAmount", 1313},
                                                                    {"grandTotal", 11812},
                                                                    {"taxCollectedAmount", 562}}
                                                     << discounted;
  }
  void totalsOfStoredOrders() {
    QFETCH(QJsonObject, order);
    QFETCH(QStringList, rows);
    BoxFixture::set(with(kStore, {{"tax_method", "exclusive"}}));
    const auto stored = OrderModel::fromMap(test::withOrderFigures(order));
    QVERIFY(stored);
    const ReceiptInput input = receiptInputFromOrder(*stored, "Alice");
    double itemsTotal = 0;
    for (const OrderItemModel& item : input.items) itemsTotal += ReceiptController::lineFigures(item).amount;
    QCOMPARE(itemsTotal - input.discount, input.netTotal);
    QCOMPARE(input.subtotal + input.taxAmount, input.netTotal);
    QStringList shown;
    for (const TotalsRow& row : totalsRows({.currency = "AED",
                                            .taxRateText = "5.00",
                                            .taxLabel = "VAT",
                                            .itemsTotal = itemsTotal,
                                            .discount = input.discount,
                                            .subtotal = input.subtotal,
                                            .taxAmount = input.taxAmount,
                                            .netTotal = input.netTotal})) {
      shown.append(row.caption + " " + row.amount);
    }
    QCOMPARE(shown, rows);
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
                                    billCalculationImage(kTotals)}) {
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
      ReceiptTotals totals = kTotals;
      totals.discount = discount;
      return widgetToWideImage(billCalculationPicture(totals)).height();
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

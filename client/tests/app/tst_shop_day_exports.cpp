// The workbooks of a shop's day, through the client against the real server: the sales export's
// payment column for a sale paid in cash and by card, and the shop's own products export
// imported back unchanged, with a sheet's refused row named on screen.

#include <QTemporaryDir>

#include "app/shop_day_fixture.h"
#include "catalogue/export_logic.h"
#include "catalogue/import_products_dialog.h"
#include "shell/controls/buttons.h"
#include "shell/controls/file_chooser.h"
#include "shell/controls/snack.h"
#include "support/scripted_chooser.h"
#include "xlsx/xlsx_reader.h"

using namespace norvale;
using namespace norvale::test;

class TstShopDayExports : public QObject, ShopDayFixture {
  Q_OBJECT

  QString cashSale_, cardSale_;

  // The products as the server holds them, for comparing before and after.
  QByteArray catalogue() {
    const QJsonArray products = app_.server().get("/v1/products", token_).data().toArray();
    return QJsonDocument(products).toJson(QJsonDocument::Compact);
  }

  // Uploads a workbook through the import dialog and waits for its result.
  ImportProductsDialog* importThroughTheDialog(const QString& path, std::shared_ptr<ScriptedChooser> chooser) {
    showImportProductsDialog([]() -> QCoro::Task<void> { co_return; });
    Route* top = Navigator::instance().top();
    auto* dialog = top ? top->findChild<ImportProductsDialog*>() : nullptr;
    if (!dialog) return nullptr;
    chooser->openPath = path;
    run(dialog->pickFile());
    if (dialog->fileName().isEmpty()) return nullptr;
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !dialog->isImporting() && dialog->resultMessage().has_value(); }, 20000)) {
      return nullptr;
    }
    return dialog;
  }

 private slots:
  void initTestCase() {
    openTheDay();
    // The day's sales of one method each, for the export to name beside the split one.
    cashSale_ = sellThroughTheServer(QStringLiteral("Flat White"), 2, QStringLiteral("cash"))["id"].toString();
    cardSale_ = sellThroughTheServer(QStringLiteral("Espresso"), 1, QStringLiteral("card"))["id"].toString();
    QVERIFY(!cashSale_.isEmpty() && !cardSale_.isEmpty());
  }

  void cleanupTestCase() { closeTheDay(); }

  // A karak tea paid 5.00 in cash and the rest by card: the sales export names both methods in
  // its payment column, while sales of one method keep their one word.
  void aSplitCashAndCardSaleThroughTheExport() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Karak Tea"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("5"));
    const QPointer<CheckoutWidget> first(checkout);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY2(!order.isEmpty(), qPrintable(refusal(first)));
    const QString id = order["id"].toString();
    editInBilling(id, 1);
    checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setPaymentMethod(PaymentMethod::card);
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(id)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);

    const QTemporaryDir folder;
    QString why;
    const auto rows =
        exportedSheet([] { return ExportLogic::exportSales(); }, folder.filePath(QStringLiteral("sales.xlsx")), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QHash<QString, QString> methods;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      methods.insert(QString::fromStdString(rows[i].at(0)), QString::fromStdString(rows[i].at(5)));
    }
    const auto number = [&](const QString& orderId) { return QString::number(stored(orderId)["orderNumber"].toInteger()); };
    QCOMPARE(methods.value(number(id)), QStringLiteral("Cash + Card"));
    QCOMPARE(methods.value(number(cashSale_)), QStringLiteral("Cash"));
    QCOMPARE(methods.value(number(cardSale_)), QStringLiteral("Card"));
  }

  // The shop's own products export carries every variant and add-on. Imported back after the
  // day's sales it changes nothing (stock and prices stay what the shop recorded): every row
  // names a product the catalogue holds and is refused with its reason. A sheet with a bad price
  // names the refused row and why, and the result stays on screen until the manager closes it.
  void anImportWithABadRowAndAReImportOfTheShopsOwnExport() {
    Navigator::instance().closeAll();
    const QTemporaryDir folder;
    QString why;
    const QString exported = folder.filePath(QStringLiteral("products.xlsx"));
    const auto rows = exportedSheet([] { return ExportLogic::exportProducts(); }, exported, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!rows.empty());
    QCOMPARE(QString::fromStdString(rows[0].at(1)), QStringLiteral("Variant"));
    int cappuccinos = 0;
    bool addOns = false;
    for (const auto& row : rows) {
      if (row.empty() || row[0] != "Cappuccino") continue;
      ++cappuccinos;
      if (row.size() > 10 && row[10].find("Extra shot") != std::string::npos) addOns = true;
    }
    QCOMPARE(cappuccinos, 2);  // its default variant and "Large"
    QVERIFY(addOns);

    const QByteArray before = catalogue();
    auto chooser = std::make_shared<ScriptedChooser>();
    setFileChooser(chooser);
    ImportProductsDialog* dialog = importThroughTheDialog(exported, chooser);
    QVERIFY(dialog);
    QVERIFY2(dialog->isDone(), qPrintable(dialog->resultMessage().value_or(QString())));
    const int dataRows = static_cast<int>(rows.size()) - 1;
    QCOMPARE(*dialog->resultMessage(),
             QStringLiteral("Imported 0 products. %1 rows could not be imported.").arg(dataRows));
    QCOMPARE(dialog->stageTitle().value_or(QString()), QStringLiteral("Import finished with refused rows"));
    QCOMPARE(dialog->refusedRows().size(), dataRows);
    for (const QString& refused : dialog->refusedRows())
      QVERIFY2(refused.endsWith(QStringLiteral("already exists in this category; an import only adds new products")) ||
                   refused.endsWith(QStringLiteral("no category already exists; an import only adds new products")),
               qPrintable(refused));
    QCOMPARE(catalogue(), before);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!Navigator::instance().top());

    // A sheet with one price nobody can read.
    const QString sheetPath = folder.filePath(QStringLiteral("new-cakes.xlsx"));
    SheetData sheet{QStringLiteral("Cakes"), {QStringLiteral("Name"), QStringLiteral("Price")}, {}};
    sheet.rows << QVariantList{QStringLiteral("Date Cake"), QStringLiteral("14.00")}
               << QVariantList{QStringLiteral("Fig Roll"), QStringLiteral("fourteen")};
    QCOMPARE(ExportLogic::writeWorkbook(sheet, sheetPath), std::nullopt);
    app_.resize(QSize(1366, 768));
    QWidget* snackBefore = currentSnack();
    dialog = importThroughTheDialog(sheetPath, chooser);
    QVERIFY(dialog);
    QPointer<ImportProductsDialog> shown(dialog);
    QCOMPARE(*dialog->resultMessage(), QStringLiteral("Imported 1 product. 1 row could not be imported."));
    QCOMPARE(dialog->refusedRows(), QStringList{QStringLiteral("Row 3 · Fig Roll: invalid price \"fourteen\"")});
    // No new "Import Complete" over the refused row.
    QVERIFY(currentSnack() == snackBefore || currentSnackText() != QStringLiteral("Import Complete"));
    QTest::qWait(1500);  // long after the old self-closing
    QVERIFY(shown);
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("importRefusals"))->isVisible());
    shoot(QStringLiteral("import-refused-row"));
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!shown);
    setFileChooser(nullptr);
  }
};

NORVALE_TEST(TstShopDayExports)
#include "tst_shop_day_exports.moc"

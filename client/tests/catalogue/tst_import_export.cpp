// The spreadsheet import and the three exports against the real server: workbooks made here
// with libxlsxwriter are counted and imported through the dialog; each export is read back cell
// by cell with the project's workbook reader.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/export_logic.h"
#include "catalogue/import_products_dialog.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "catalogue/workbook_rows.h"
#include "catalogue_fixture.h"
#include "core/storage/box.h"
#include "platform/fonts.h"
#include "reports/report_seed.h"
#include "shell/controls/buttons.h"
#include "support/test_main.h"
#include "xlsx/xlsx_reader.h"

using namespace norvale;
using namespace norvale::test;

namespace {

using Sheet = std::pair<QString, QList<QStringList>>;  // name, rows (an empty list: a blank row)

// Writes the sheets as an .xlsx file; texts that read as numbers are written as numbers.
bool writeWorkbook(const QString& path, const QList<Sheet>& sheets) {
  // Nothing is on disk until workbook_close below, which writes the file and also frees the
  // workbook with its sheets. That is why there is no other release, and why its result decides
  // whether the file was written.
  lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
  if (!workbook) return false;
  for (const auto& [name, rows] : sheets) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.toUtf8().constData());
    for (int r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < rows[r].size(); ++c) {
        bool isNumber = false;
        const double number = rows[r][c].toDouble(&isNumber);
        // Row 0 is the header and stays text even where it reads as a number. Below it "2.5" and
        // "-3" become number cells, while "abc" and cells of spaces stay text. An empty row writes
        // no cell at all.
        if (isNumber && r > 0) {
          worksheet_write_number(sheet, r, c, number, nullptr);
        } else {
          worksheet_write_string(sheet, r, c, rows[r][c].toUtf8().constData(), nullptr);
        }
      }
    }
  }
  return workbook_close(workbook) == LXW_NO_ERROR;
}

// Every sheet of a workbook file: its name and rows as the texts the cells show.
QList<Sheet> readWorkbook(const QString& path) {
  QFile file(path);
  // A file that cannot be opened or parsed gives an empty list. Callers check the size or use
  // value(0), so it ends in a failed comparison and not in an index out of range.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The reader gets a view into bytes, not a copy. bytes is declared before the workbook and so is
  // destroyed after it.
  auto workbook = xlsx::Workbook::Open(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!workbook) return {};
  QList<Sheet> sheets;
  for (std::size_t i = 0; i < workbook->sheets().size(); ++i) {
    QList<QStringList> rows;
    // A sheet whose rows cannot be read is still listed, with no rows.
    for (const auto& row : workbook->rows(i).value_or(std::vector<xlsx::Row>{})) {
      QStringList cells;
      for (const auto& cell : row) cells << QString::fromStdString(cell);
      rows << cells;
    }
    sheets << Sheet{QString::fromStdString(workbook->sheets()[i]), rows};
  }
  return sheets;
}

// A row padded with empty cells to `width`.
QStringList padded(QStringList row, int width) {
  while (row.size() < width) row << QString();
  // Nothing is cut: a row at or over the width comes back as it was.
  return row;
}

// firstNumber lets the numbering run on across blank rows: productRows(3, 6) gives Item 6, Item 7
// and Item 8.
QList<QStringList> productRows(int count, int firstNumber = 1) {
  QList<QStringList> rows;
  for (int i = 0; i < count; ++i) rows << QStringList{QString("Item %1").arg(firstNumber + i), "2.5"};
  return rows;
}

}  // namespace

// Runs imports and exports through the real code against a test server, with the file dialog
// scripted and the workbooks in a temporary folder. The server is started once and keeps its data,
// and Qt Test runs the slots in the order they are declared, so what one test creates is there for
// the next. Moving a test or adding data earlier can therefore break a later count. Tests that
// need a store of their own start a second TestServer, point the client at it, and point it back
// at the end.
class TstImportExport : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  QTemporaryDir files_;
  // Answers in place of the file dialog: savePath and openPath are what the user picks, and an
  // empty optional is a cancel. It also keeps the title and the suggested name it was given.
  std::shared_ptr<ScriptedChooser> dialogs_ = std::make_shared<ScriptedChooser>();

  QString file(const QString& name) const { return files_.filePath(name); }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    // The application and the tests share this one object, so a path set later in a test is what
    // the next file dialog returns.
    setFileChooser(dialogs_);
  }

  // Each test starts with a multiplier of 100, so 250 in minor units shows as 2.50, with empty
  // caches and with a file dialog that cancels until a path is set. The client is pointed at the
  // server first because the sign-in at the end goes there.
  void init() {
    server_.useForClient();
    BoxFixture::set({{"shop_type", "grocery"}, {"currency_multiplier", "100"}});
    AppCacheService::clearAll();
    Navigator::instance().reset();
    dialogs_->savePath.reset();
    dialogs_->openPath.reset();
    QVERIFY(signInAs(DemoStaff::managerId, "2222"));
  }

  void cleanup() { Navigator::instance().reset(); }

  // Covers what makes a row count: it lies below the first row of its sheet and has more than
  // blanks in it.
  void rowsAreCountedBeforeTheUpload_data() {
    QTest::addColumn<QList<Sheet>>("sheets");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("sheetCount");
    QList<QStringList> withBlanks{{"Name", "Price"}};
    // Both kinds of blank row are here, one without cells and one with cells of spaces. The rest
    // is 5 + 3 + 2 = 10 products, numbered 1 to 10 without a gap.
    withBlanks << productRows(5) << QStringList{} << productRows(3, 6) << QStringList{"   ", " "} << productRows(2, 9);
    QTest::newRow("blank rows left out") << QList<Sheet>{{"Products", withBlanks}} << 10 << 1;
    QList<QStringList> ten{{"Name", "Price"}};
    ten << productRows(10);
    QTest::newRow("two sheets") << QList<Sheet>{{"A", ten}, {"B", ten}} << 20 << 2;
    // The sheet without cells adds 0 to the rows and 1 to the sheets.
    QTest::newRow("an empty sheet counts as a sheet") << QList<Sheet>{{"A", ten}, {"Empty", {}}} << 10 << 2;
    // The first row is taken as the header whatever it says, so a lone "Milk" row gives 0.
    QTest::newRow("first row never counted") << QList<Sheet>{{"A", {{"Milk", "1"}}}} << 0 << 1;
  }
  void rowsAreCountedBeforeTheUpload() {
    QFETCH(QList<Sheet>, sheets);
    QFETCH(int, rows);
    QFETCH(int, sheetCount);
    // The data tag goes into the name, so each case has its own file: "two sheets" becomes
    // count_two_sheets.xlsx.
    const QString path = file(QString("count_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(writeWorkbook(path, sheets));
    const auto counted = countWorkbookRowsInFile(path);
    QVERIFY(counted);
    QCOMPARE(counted->rows, rows);
    QCOMPARE(counted->sheets, sheetCount);
  }

  void importThroughTheDialog() {
    // 8 good rows and 2 with a price the server cannot read.
    QList<QStringList> rows{{"Name", "Price", "Cost Price"}};
    for (int i = 1; i <= 8; ++i) rows << QStringList{QString("Imported %1").arg(i), "1.5", "0.5"};
    // The header is sheet row 1 and the eight good products are rows 2 to 9, so these two are rows
    // 10 and 11, the numbers the refusals below must name.
    rows << QStringList{"Broken 1", "abc"} << QStringList{"Broken 2", "-3"};
    const QString path = file("menu.xlsx");
    QVERIFY(writeWorkbook(path, {{"Menu", rows}}));

    auto* screen = new Products;
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().setRoot(screen);
    Navigator::instance().window()->show();
    // The first load has to be over, so that the count of 8 checked at the end can come only from
    // the reload after the import.
    QTRY_VERIFY(!screen->isLoading());
    screen->openImport();
    auto* dialog = onTop<ImportProductsDialog>();
    QVERIFY(dialog);
    QVERIFY(!dialog->importButton()->isEnabled());

    // Cancelling the file dialog changes nothing.
    run(dialog->pickFile());
    QVERIFY(dialog->fileName().isEmpty());

    dialogs_->openPath = path;
    run(dialog->pickFile());
    QCOMPARE(dialog->fileName(), QString("menu.xlsx"));
    // Counting looks at no prices: the two broken rows are included, the header is not.
    QCOMPARE(dialog->detectedRows(), std::optional<int>(10));
    QCOMPARE(dialog->sheets(), std::optional<int>(1));
    QVERIFY(dialog->importButton()->isEnabled());

    QList<double> progress;
    QStringList stages;
    // Connected before the click so that the first stage is not missed. The signal can come
    // several times with the same state, so a value is kept only when it differs from the last
    // one.
    connect(dialog, &ImportProductsDialog::stateChanged, this, [&] {
      if (dialog->progress() && (progress.isEmpty() || progress.last() != *dialog->progress())) {
        progress << *dialog->progress();
      }
      if (dialog->stageTitle() && (stages.isEmpty() || stages.last() != *dialog->stageTitle())) {
        stages << *dialog->stageTitle();
      }
    });
    // Becomes null when the dialog is deleted, so the waits below do not touch a dead object, and
    // the last one can tell that the dialog is gone.
    QPointer<ImportProductsDialog> watched(dialog);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(watched && watched->isDone(), 15000);
    // Not "complete" while rows were refused.
    QCOMPARE(stages, (QStringList{"Preparing your data", "Formatting your data", "Uploading workbook",
                                  "Refreshing catalog", "Import finished with refused rows"}));
    // Only these marks and the final 1.0 are required; other values may come between them.
    QVERIFY(progress.contains(0.08) && progress.contains(0.16) && progress.contains(0.84));
    QCOMPARE(progress.last(), 1.0);
    QCOMPARE(dialog->stageDetail().value_or(QString()), QString("8 products imported, 2 rows need attention."));
    QCOMPARE(dialog->resultMessage().value_or(QString()),
             QString("Imported 8 products. 2 rows could not be imported."));
    // An import that took some of the rows is not styled as a failure, although its title speaks
    // of refused rows.
    QVERIFY(!dialog->resultLooksFailed());
    // Each refused row by its sheet row, with the reason; no "Import Complete" over them.
    QCOMPARE(dialog->refusedRows(), (QStringList{"Row 10 · Broken 1: invalid price \"abc\"",
                                                 "Row 11 · Broken 2: invalid price \"-3\""}));
    QVERIFY(currentSnackText() != QString("Import Complete"));
    // The screen reloaded past its caches; the result stays until the manager closes it.
    QCOMPARE(screen->model()->shownCount(), 8);
    QTest::qWait(1500);  // what must not happen: the result closing by itself, as it once did sooner
    QVERIFY(watched);
    QVERIFY(dialog->findChild<QWidget*>("importRefusals")->isVisible());
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!watched);
  }

  // The closing texts follow the server's counts: "Import complete" only when no row was
  // refused, one product or row named in the singular, and a row for a product the catalogue
  // already holds named as refused with its reason.
  void theClosingTextsFollowTheServersCounts_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("every row new") << QList<QStringList>{{"Name", "Price"}, {"Scone", "2"}, {"Bun", "1.5"}}
                                   << "Import complete"
                                   << "2 products imported successfully."
                                   << "Imported 2 products successfully." << QStringList();
    // Row 1 is the header, so Cocoa is row 2 and is refused, while Chai is new. One row on each
    // side checks both singulars: "1 product" and "1 row needs".
    QTest::newRow("one new, one in the catalogue")
        << QList<QStringList>{{"Name", "Price"}, {"Cocoa", "3"}, {"Chai", "3"}} << "Import finished with refused rows"
        << "1 product imported, 1 row needs attention."
        << "Imported 1 product. 1 row could not be imported."
        << QStringList{
               "Row 2 · Cocoa: a product with this name and no category already exists; an import only adds "
               "new products"};
  }
  void theClosingTextsFollowTheServersCounts() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, stage);
    QFETCH(QString, detail);
    QFETCH(QString, message);
    QFETCH(QStringList, refused);
    // Comparing with a QByteArray compares the text; two plain char pointers would compare
    // addresses. Cocoa is created without a category, as in the sheet, because the refusal speaks
    // of a name together with no category.
    if (QTest::currentDataTag() == QByteArray("one new, one in the catalogue")) {
      const ServerReply cocoa = server_.post("/v1/products", {{"name", "Cocoa"}, {"price", 250}}, server_.ownerToken());
      QCOMPARE(cocoa.status, 201);
    }
    const QString path = file(QString("closing_%1.xlsx").arg(QString(QTest::currentDataTag()).replace(' ', '_')));
    QVERIFY(writeWorkbook(path, {{"Menu", rows}}));
    Navigator::instance().window()->resize(1366, 768);
    Navigator::instance().window()->show();
    // There is no products screen here, so the reload the dialog asks for is a coroutine that does
    // nothing.
    showImportProductsDialog([]() -> QCoro::Task<void> { co_return; });
    auto* dialog = onTop<ImportProductsDialog>();
    QVERIFY(dialog);
    dialogs_->openPath = path;
    QTest::mouseClick(dialog->fileTile(), Qt::LeftButton, {}, dialog->fileTile()->rect().center());
    // The click only starts the picking, so the count is waited for. The header is left out: 3
    // rows in the sheet give 2.
    QTRY_COMPARE(dialog->detectedRows(), std::optional<int>(rows.size() - 1));
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isDone(), 15000);
    QCOMPARE(dialog->stageTitle().value_or(QString()), stage);
    QCOMPARE(dialog->stageDetail().value_or(QString()), detail);
    QCOMPARE(dialog->resultMessage().value_or(QString()), message);
    QCOMPARE(dialog->refusedRows(), refused);
    // The list of refusals is shown only when it has entries, and the snack below is expected only
    // when it has none.
    QCOMPARE(dialog->findChild<QWidget*>("importRefusals")->isVisible(), !refused.isEmpty());
    if (refused.isEmpty()) QCOMPARE(currentSnackText(), QString("Import Complete"));
  }

  // Two refusals of the whole file on one dialog: a sheet without the Price column, then a file
  // that is no workbook. The second pick and import also show that the dialog can be used again
  // after a failure.
  void aRefusedImportShowsTheServersText() {
    const QString path = file("no_price.xlsx");
    QVERIFY(writeWorkbook(path, {{"Menu", {{"Name", "Cost"}, {"Tea", "1"}}}}));
    auto* dialog = new ImportProductsDialog([]() -> QCoro::Task<void> { co_return; });
    Navigator::instance().push(dialog);
    dialogs_->openPath = path;
    run(dialog->pickFile());
    run(dialog->importProducts());
    QCOMPARE(dialog->stageTitle().value_or(QString()), QString("Import failed"));
    QCOMPARE(dialog->resultMessage().value_or(QString()), QString("mandatory 'Price' column missing"));
    // A refused file does not end the dialog: it is not done, and the progress is back at 0, not
    // without a value.
    QVERIFY(!dialog->isDone());
    QCOMPARE(dialog->progress(), std::optional<double>(0));

    // A file that is no workbook: the counts show as none, the server refuses it.
    const QString junk = file("junk.xlsx");
    QFile out(junk);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("not a workbook");
    out.close();
    dialogs_->openPath = junk;
    run(dialog->pickFile());
    // Unreadable is told apart from empty: the counts have no value instead of 0. The file is
    // still accepted, since the count is only a preview and the server decides.
    QCOMPARE(dialog->detectedRows(), std::nullopt);
    QCOMPARE(dialog->sheets(), std::nullopt);
    QCOMPARE(ImportProductsDialog::formattingDetail(std::nullopt, std::nullopt),
             QString("Organizing your workbook for a clean import."));
    // One sheet is named in the singular.
    QCOMPARE(ImportProductsDialog::formattingDetail(10, 1), QString("Detected 10 product rows across 1 sheet."));
    // A megabyte is 1024 times 1024 bytes here: 3145728 / 1048576 = 3.00.
    QCOMPARE(ImportProductsDialog::sizeLine(3145728), QString("3.00 MB workbook ready for import."));
    run(dialog->importProducts());
    QVERIFY(dialog->resultLooksFailed());
  }

  void exportsAreReadBackCellByCell() {
    // Nothing to export yet (the import before left products only).
    QCOMPARE(run(ExportLogic::exportCategories()), std::optional<QString>("No categories to export"));
    QCOMPARE(run(ExportLogic::exportSales()), std::optional<QString>("No sales to export"));

    const QString token = server_.ownerToken();
    const QString drinksId = server_.createCategory("Drinks").value("id").toString();
    // Prices are sent in minor units, so 250 must appear in the sheet as 2.50.
    const QJsonObject tea = server_.createProduct("Tea", drinksId, 250);
    // A product whose default variant is not the first, with barcode, stock and picture.
    const QJsonObject cake =
        server_
            .post("/v1/products",
                  {{"name", "Cake"},
                   {"price", 400},
                   {"costPrice", 150},
                   {"unit", "pc"},
                   {"stock", 12},
                   {"barcode", " 0042 "},
                   {"metadata", QJsonObject{{"barcode", " 0042 "}, {"image_url", "http://x/c.jpg"}}}},
                  token)
            .data()
            .toObject();
    QVERIFY(!cake.value("id").toString().isEmpty());

    // Products.
    dialogs_->savePath = file("out/products");
    // The chosen path has no extension, and the file is read back with .xlsx added.
    QCOMPARE(run(ExportLogic::exportProducts()), std::nullopt);
    QCOMPARE(dialogs_->lastTitle, QString("Save Excel File"));
    QVERIFY(dialogs_->lastSuggestedName.startsWith("products_") && dialogs_->lastSuggestedName.endsWith(".xlsx"));
    // The name holds the time of the export, which the test cannot know exactly, so beside its two
    // ends only its length is compared.
    QCOMPARE(dialogs_->lastSuggestedName.size(), QString("products_yyyyMMdd_HHmm.xlsx").size());
    QList<Sheet> sheets = readWorkbook(file("out/products.xlsx"));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].first, QString("Products"));
    QList<QStringList> rows = sheets[0].second;
    // Products of earlier tests are still on the server, so the expected number is asked for and
    // not written down here.
    const int productCount = server_.get("/v1/products", token).data().toArray().size();
    QCOMPARE(rows.size(), 1 + productCount);
    QCOMPARE(rows[0], (QStringList{"Name", "Variant", "Barcode", "Price", "Cost Price", "Category ID",
                                   "Category Name", "Stock", "Unit", "Image URL", "Add-ons", "Track Inventory"}));
    QMap<QString, QStringList> byName;
    // Rows are looked up by product name, so their order in the sheet does not matter. Padding
    // gives every row all twelve columns, even where the last cells are empty.
    for (int i = 1; i < rows.size(); ++i) byName[rows[i].value(0)] = padded(rows[i], 12);
    // Prices in major units with the screens' two decimals (2.50 and 4.00, not 250 and 400).
    QCOMPARE(byName["Tea"].mid(0, 7), (QStringList{"Tea", "Default", "", "2.50", "0.00", drinksId, "Drinks"}));
    const QStringList cakeRow = byName["Cake"];
    // Sent as " 0042 " with blanks around it. The leading zeros have to survive as well, which a
    // plain number cell would lose by showing 42.
    QCOMPARE(cakeRow.value(2), QString("0042"));  // the variant's barcode, as the server keeps it
    // Without a category the name is left empty, so that an import finds the product again.
    QCOMPARE(cakeRow.mid(3, 6), (QStringList{"4.00", "1.50", "", "", "12", "pc"}));
    QCOMPARE(cakeRow.value(9), QString("http://x/c.jpg"));

    // Categories.
    dialogs_->savePath = file("out/categories.xlsx");
    // This path already ends in .xlsx and is kept as it is; the check further down makes sure the
    // extension was not added twice.
    QCOMPARE(run(ExportLogic::exportCategories()), std::nullopt);
    sheets = readWorkbook(file("out/categories.xlsx"));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].first, QString("Categories"));
    QCOMPARE(sheets[0].second.value(0), (QStringList{"Name", "Description", "Display Order", "Active"}));
    // Drinks is the only category on the server at this point, so it has to be the first row under
    // the header.
    QCOMPARE(padded(sheets[0].second.value(1), 4), (QStringList{"Drinks", "", "0", "Yes"}));
    QVERIFY(!QFile::exists(file("out/categories.xlsx.xlsx")));

    // Sales: one pickup order paid in cash on the owner's shift.
    const QJsonObject shift = server_.openShift(DemoStaff::ownerId, "1111");
    const QString shiftId = shift.value("id").toString();
    QVERIFY(!shiftId.isEmpty());
    const QString ownerShiftToken = server_.signIn(DemoStaff::ownerId, "1111").value("accessToken").toString();
    // Two teas at 250 make 500, which the cash payment covers exactly.
    const ServerReply order = server_.post(
        "/v1/orders",
        {{"orderType", "pickup"},
         {"orderChannel", "pos"},
         {"orderContext", "counter"},
         {"shiftId", shiftId},
         {"items", QJsonArray{QJsonObject{{"productId", tea.value("id").toString()}, {"quantity", 2}}}},
         {"payments", QJsonArray{QJsonObject{{"amount", 500}, {"paymentMethod", "cash"}, {"shiftId", shiftId}}}}},
        ownerShiftToken);
    QVERIFY2(order.status == 201, order.body.constData());
    // Changed after the order was made: the shop type affects only the wording in the sheet.
    // init() sets it back for the next test.
    DB::configs().put("shop_type", "cafe");
    dialogs_->savePath = file("out/SALES.XLSX");
    QCOMPARE(run(ExportLogic::exportSales()), std::nullopt);
    sheets = readWorkbook(file("out/SALES.XLSX.xlsx"));  // the extension is matched exactly
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].first, QString("Sales"));
    rows = sheets[0].second;
    // The header and one sale; no earlier test has made an order on this server.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QStringList{"Bill No", "Date", "Customer", "Gross Total", "Discount", "Payment Method",
                                   "Delivery Type", "Finalized", "Status", "Refunded", "Net Sales"}));
    const QStringList sale = padded(rows[1], 11);
    // The expected time is taken from the server's own answer and turned into local time, so the
    // check does not depend on the time zone or on the minute changing during the test.
    const QDateTime created =
        QDateTime::fromString(order.data().toObject().value("createdAt").toString(), Qt::ISODateWithMs);
    // The server keeps no bill number; the order number stands for it.
    QCOMPARE(sale.value(0), QString::number(order.data().toObject().value("orderNumber").toInteger()));
    QCOMPARE(sale.value(1), created.toLocalTime().toString("yyyy-MM-dd HH:mm"));
    QCOMPARE(sale.value(2), QString("Walk-in"));
    // Rounded because a decimal text times 100 can fall just below the whole number: 0.29 * 100
    // gives 28.999999999999996 as a double.
    QCOMPARE(qRound64(sale.value(3).toDouble() * 100), order.data().toObject().value("grandTotal").toInteger());
    // Words, not the stored keys; a cafe calls a pickup order a takeaway.
    QCOMPARE(sale.value(5), QString("Cash"));
    QCOMPARE(sale.value(6), QString("Takeaway"));

    // No file is left beside the written ones.
    QCOMPARE(QDir(file("out")).entryList(QDir::Files | QDir::Hidden).size(), 3);
  }

  // Exported products import into a new store at the prices they had, and the money cells show
  // the currency's two decimals.
  void productsRoundTripThroughExportAndImport() {
    const QString token = server_.ownerToken();
    const QString category = server_.createCategory("Bakery").value("id").toString();
    // Price and cost in minor units, chosen for their edges: an ordinary pair, an amount below one
    // major unit beside a cost of 0, and a large one that must show as 12345.99 without a
    // thousands separator.
    const QMap<QString, QPair<qint64, qint64>> prices{
        {"Round Loaf", {2400, 1275}}, {"Rye Slice", {5, 0}}, {"Wedding Cake", {1234599, 800000}}};
    for (auto it = prices.cbegin(); it != prices.cend(); ++it) {
      const ServerReply made = server_.post("/v1/products",
                                            {{"name", it.key()},
                                             {"categoryId", category},
                                             {"price", it.value().first},
                                             {"costPrice", it.value().second},
                                             {"unit", "pc"}},
                                            token);
      QVERIFY2(made.status < 300, made.body.constData());
    }
    dialogs_->savePath = file("roundtrip/products.xlsx");
    QCOMPARE(run(ExportLogic::exportProducts()), std::nullopt);
    const QString written = file("roundtrip/products.xlsx");
    // The price cells show as the screens do: 24.00 and 12.75, not 2400 and 1275.
    QMap<QString, QStringList> shown;
    for (const QStringList& row : readWorkbook(written).value(0).second) shown[row.value(0)] = row;
    QCOMPARE(shown["Round Loaf"].mid(3, 2), (QStringList{"24.00", "12.75"}));
    QCOMPARE(shown["Rye Slice"].mid(3, 2), (QStringList{"0.05", "0.00"}));
    QCOMPARE(shown["Wedding Cake"].mid(3, 2), (QStringList{"12345.99", "8000.00"}));

    // A second store imports the file through the dialog.
    TestServer other;
    QVERIFY2(other.start(), qPrintable(other.error()));
    // The same steps as init(), for the second store: first the client, then the caches, so that
    // nothing remembered from the first store is used, then a sign-in on the new server.
    other.useForClient();
    AppCacheService::clearAll();
    QVERIFY(signInAs(DemoStaff::managerId, "2222"));
    auto* dialog = new ImportProductsDialog([]() -> QCoro::Task<void> { co_return; });
    Navigator::instance().push(dialog);
    dialogs_->openPath = written;
    run(dialog->pickFile());
    run(dialog->importProducts());
    // isDone() is also true when rows were refused, so the comparison of the prices below is what
    // proves that each product came in.
    QVERIFY2(dialog->isDone(), qPrintable(dialog->resultMessage().value_or(QString())));
    QMap<QString, QPair<qint64, qint64>> imported;
    for (const QJsonValue& product : other.get("/v1/products", other.ownerToken()).data().toArray()) {
      const QJsonObject variant = product["productVariants"].toArray().first().toObject();
      // A missing price becomes -1. With 0 as the fallback, a lost cost would look the same as the
      // real cost of 0 of Rye Slice.
      imported[product["name"].toString()] = {variant["sellingPrice"].toInteger(-1), variant["costPrice"].toInteger(-1)};
    }
    // A product that was not imported gives the pair 0 and 0, which none of the expected prices
    // equals.
    for (auto it = prices.cbegin(); it != prices.cend(); ++it) QCOMPARE(imported.value(it.key()), it.value());
    server_.useForClient();
  }

  // The sales sheet of a seeded week read back: one row per order, each total the server's to
  // the fils with the screens' two decimals, and "Finalized" Yes for a sale that went through
  // (refunded ones too) but No for the unpaid and the voided one, whose state "Status" tells.
  void salesSheetOfASeededWeek() {
    // A store of its own, because the row count and the sums below must cover the seeded orders
    // and nothing else.
    TestServer store;
    QVERIFY2(store.start(), qPrintable(store.error()));
    ReportWeek week;
    QVERIFY2(week.seed(store), qPrintable(week.error));
    store.useForClient();
    QVERIFY(signInAs(DemoStaff::ownerId, "1111"));
    dialogs_->savePath = file("week/sales.xlsx");
    QCOMPARE(run(ExportLogic::exportSales()), std::nullopt);
    const QList<QStringList> rows = readWorkbook(file("week/sales.xlsx")).value(0).second;
    QCOMPARE(rows.size(), 1 + int(week.orders.size()));
    QMap<QString, QStringList> byTime;
    // The key is the time to the minute, so this relies on the seeded orders each having a minute
    // of their own; of two sharing one, only the later row would be kept.
    for (int i = 1; i < rows.size(); ++i) byTime[rows[i].value(1)] = padded(rows[i], 11);
    qint64 marchNet = 0;
    for (const SeededOrder& o : week.orders) {
      const QString at = o.at.toLocalTime().toString("yyyy-MM-dd HH:mm");
      QVERIFY2(byTime.contains(at), qPrintable(at));
      const QStringList row = byTime[at];
      QCOMPARE(qRound64(row.value(3).toDouble() * 100), o.grandTotal);
      // section('.', 1) is what follows the decimal point. A text without a point gives an empty
      // section, so "12" fails as "12.5" does.
      QCOMPARE(row.value(3).section('.', 1).size(), 2);
      // Voided is tested first, so an order that was paid and then voided counts as voided.
      const QString state = o.voided ? "Voided" : o.paid ? "Completed" : "Open";
      QCOMPARE(row.value(8), state);
      QCOMPARE(row.value(7), QString(state == "Completed" ? "Yes" : "No"));
      // What was refunded, and what the order adds to net sales: nothing when voided.
      if (!o.voided) QCOMPARE(qRound64(row.value(9).toDouble() * 100), o.refunded);
      // An order of 1000 with 300 refunded must show 700. An open order counts in full here, and a
      // voided one as 0 whatever its total.
      QCOMPARE(qRound64(row.value(10).toDouble() * 100), o.voided ? 0 : o.grandTotal - o.refunded);
      QCOMPARE(row.value(10).section('.', 1).size(), 2);
      // Only the orders of March are summed, to match the one month asked of the report below.
      if (o.at.date().month() == 3) marchNet += qRound64(row.value(10).toDouble() * 100);
    }
    // Refunds made on a later day count against their order's day, as in the reports.
    QCOMPARE(marchNet,
             store.get("/v1/reports/monthly?month=2025-03", store.ownerToken()).data()["netSales"].toInteger());
    server_.useForClient();
    QVERIFY(signInAs(DemoStaff::managerId, "2222"));
  }

  // A day of sales over two shifts, the second refunding part of an order of the first and voiding
  // another: the sheet's net adds up to the day's net sales of the server's sales reports (the
  // reports screen's day card) and to the VAT report's sales total; its gross less its refunds is
  // that net, and each refunded order shows what came off it.
  void salesSheetReconcilesWithTheReports() {
    // A fresh store, so that the day's reports hold the four orders of this test and nothing more.
    TestServer store;
    QVERIFY2(store.start(), qPrintable(store.error()));
    const QString category = store.createCategory("Cafe").value("id").toString();
    const QString latte = store.createProduct("Latte", category, 1500).value("id").toString();
    const QString cake = store.createProduct("Cake", category, 4000).value("id").toString();
    const QString first = store.openShift(DemoStaff::ownerId, "1111").value("id").toString();
    QVERIFY(!first.isEmpty());
    const QString owner = store.signIn(DemoStaff::ownerId, "1111").value("accessToken").toString();
    // Each order is paid with 100000, far above the largest one here (two cakes, 8000), so one
    // amount serves them all. The two orders needed later are checked for an empty answer; a
    // failure of the others shows up in the row count.
    auto sell = [&](const QString& shift, const QString& token, const QString& product, int quantity,
                    const QString& method) {
      const ServerReply made = store.post(
          "/v1/orders",
          {{"orderType", "in_shop"},
           {"orderChannel", "pos"},
           {"orderContext", "counter"},
           {"shiftId", shift},
           {"items", QJsonArray{QJsonObject{{"productId", product}, {"quantity", quantity}}}},
           {"payments", QJsonArray{QJsonObject{{"amount", 100000}, {"paymentMethod", method}, {"shiftId", shift}}}}},
          token);
      if (made.status != 201) qWarning() << made.body;
      return made.data().toObject();
    };
    // By item prices these are 8000, 1500 and 4500, and the second shift adds 4000. Without the
    // voided 1500 the gross is 16500, and less the refund of 1995 the net is 14505.
    const QJsonObject refunded = sell(first, owner, cake, 2, "cash");
    const QJsonObject voided = sell(first, owner, latte, 1, "cash");
    sell(first, owner, latte, 3, "cash");
    QVERIFY(!refunded.isEmpty() && !voided.isEmpty());
    // The first shift is closed before the second opens, so the refund and the void below cannot
    // belong to the shift that made the sales.
    QCOMPARE(store.post("/v1/shifts/" + first + "/close", {{"closingCash", 0}}, owner).status, 200);

    const QString second = store.openShift(DemoStaff::managerId, "2222").value("id").toString();
    QVERIFY(!second.isEmpty());
    const QString manager = store.signIn(DemoStaff::managerId, "2222").value("accessToken").toString();
    sell(second, manager, cake, 1, "cash");
    const qint64 refund = 1995;
    // The refund carries the second shift's id while its order belongs to the first. The sheet
    // must still take it off that order's own row.
    const ServerReply refundedReply = store.post("/v1/orders/" + refunded["id"].toString() + "/refunds",
                                                 {{"mode", "amount_only"},
                                                  {"shiftId", second},
                                                  {"reason", "Cold"},
                                                  {"idempotencyKey", "refund-earlier-shift"},
                                                  {"amount", refund}},
                                                 manager);
    QVERIFY2(refundedReply.status < 300, refundedReply.body.constData());
    const ServerReply voidedReply = store.post(
        "/v1/orders/" + voided["id"].toString() + "/void",
        {{"reason", "Rang up twice"}, {"shiftId", second}, {"idempotencyKey", "void-earlier-shift"}}, manager);
    QVERIFY2(voidedReply.status < 300, voidedReply.body.constData());

    store.useForClient();
    // Runs on a failed check too. It is declared after store and so runs before that server is
    // destroyed, which means the client is pointed away from it first.
    const auto back = qScopeGuard([&] {
      server_.useForClient();
      QVERIFY(signInAs(DemoStaff::managerId, "2222"));
    });
    QVERIFY(signInAs(DemoStaff::ownerId, "1111"));
    dialogs_->savePath = file("day/sales.xlsx");
    QCOMPARE(run(ExportLogic::exportSales()), std::nullopt);
    const QList<QStringList> rows = readWorkbook(file("day/sales.xlsx")).value(0).second;
    // The voided order keeps its row, so four orders give five rows with the header.
    QCOMPARE(rows.size(), 1 + 4);
    qint64 gross = 0, refunds = 0, net = 0;
    QMap<QString, QStringList> byStatus;
    for (int i = 1; i < rows.size(); ++i) {
      const QStringList row = padded(rows[i], 11);
      // Turns the text of a cell back into minor units, rounded, so the sums are made with whole
      // numbers.
      auto minor = [&](int column) { return qRound64(row.value(column).toDouble() * 100); };
      // Added before the voided order is skipped: its net must be 0, and its gross stays out of
      // the sum below.
      net += minor(10);
      if (row.value(8) == "Voided") {
        QCOMPARE(minor(10), 0);
        continue;
      }
      gross += minor(3);
      refunds += minor(9);
      QCOMPARE(minor(3) - minor(9), minor(10));
    }
    // Only one order was refunded, so the sum over all rows is that one amount.
    QCOMPARE(refunds, refund);

    const QDate today = QDate::currentDate();
    const QJsonObject day = store.get("/v1/reports/daily?date=" + today.toString(Qt::ISODate), owner).data().toObject();
    QCOMPARE(net, day["netSales"].toInteger());
    QCOMPARE(gross, day["grossSales"].toInteger());
    QCOMPARE(refunds, day["refundAmount"].toInteger());
    QCOMPARE(gross - refunds, net);
    const QJsonObject vat =
        store.get(QString("/v1/reports/vat?year=%1&month=%2").arg(today.year()).arg(today.month()), owner)
            .data()
            .toObject();
    // The VAT report covers the whole month, but this store has sales from this test alone, so it
    // must agree with the day.
    QCOMPARE(net, qRound64(vat["salesTotal"].toDouble()));
  }

  // A partial refund does not undo a finalized sale. Upper case is accepted, an underscore becomes
  // a space with both words capitalised, and an empty status is named Unknown instead of being
  // left blank.
  void finalizedAndStatusOfAnOrder_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("refundStatus");
    QTest::addColumn<bool>("finalized");
    QTest::addColumn<QString>("label");
    QTest::newRow("completed") << "completed" << "none" << true << "Completed";
    QTest::newRow("completed, part refunded") << "completed" << "partial" << true << "Completed";
    QTest::newRow("open") << "open" << "none" << false << "Open";
    QTest::newRow("in progress") << "in_progress" << "none" << false << "In Progress";
    QTest::newRow("voided") << "voided" << "none" << false << "Voided";
    QTest::newRow("cancelled") << "CANCELLED" << "none" << false << "Cancelled";
    QTest::newRow("no status") << "" << "none" << false << "Unknown";
  }
  void finalizedAndStatusOfAnOrder() {
    QFETCH(QString, status);
    QFETCH(QString, refundStatus);
    QFETCH(bool, finalized);
    QFETCH(QString, label);
    // Only these two fields are set; the rest of the order keeps its defaults, so neither answer
    // may depend on them.
    OrderModel order;
    order.status = status;
    order.refundStatus = refundStatus;
    QCOMPARE(ExportLogic::isFinalizedSale(order), finalized);
    QCOMPARE(ExportLogic::statusLabel(order), label);
  }

  void saveDialogAndWriteFailures() {
    // The smallest sheet that still has both parts: a name, one header cell and one row with one
    // cell.
    SheetData sheet{"Categories", {"Name"}, {QVariantList{QString("Tea")}}};
    // Cancelled: nothing written.
    dialogs_->savePath.reset();
    QCOMPARE(ExportLogic::_saveExcel(sheet, "x.xlsx"), std::optional<QString>("Cancelled by user"));
    // A path whose name is taken by a folder: an error, and no partial file left beside it.
    QVERIFY(QDir().mkpath(file("taken/report.xlsx/inside")));
    const auto error = ExportLogic::writeWorkbook(sheet, file("taken/report.xlsx"));
    QVERIFY(error);
    // Folders are not listed, so the one named report.xlsx does not count, while a temporary file
    // left by the failed write would, even a hidden one.
    QCOMPARE(QDir(file("taken")).entryList(QDir::Files | QDir::Hidden).size(), 0);
    // An existing file is replaced whole.
    QFile old(file("taken/old.xlsx"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    QCOMPARE(ExportLogic::writeWorkbook(sheet, file("taken/old.xlsx")), std::nullopt);
    // Reading the row back shows that the old bytes are gone: the file opens as a workbook and has
    // the new content under its header.
    QCOMPARE(readWorkbook(file("taken/old.xlsx")).value(0).second.value(1), QStringList{"Tea"});
  }
};

NORVALE_TEST(TstImportExport)
#include "tst_import_export.moc"

// POST /v1/products/import over real HTTP: workbooks built here, uploaded as a
// multipart form, and the products, categories, stock and log lines they leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/product.h"
#include "support/catalogue_route_fixture.h"
#include "support/log_capture.h"
#include "support/xlsx_builder.h"

namespace norvale::testing {
namespace {

using db::Json;

// Builds small workbooks in memory, uploads each one to the import route and compares the answer
// with what the database and the log then hold. The fixture's helpers split the work: upload sends
// the bytes and returns the raw answer, import reduces a 200 answer to its two counts, and the
// lookup helpers read the stored rows back from the server's database. Every test relies on the
// header being sheet row 1, so data begins at row 2. Tests that check the log create their
// LogCapture before the upload it is to observe.
constexpr char kBoundary[] = "----norvale-import-boundary";

// Frames the bytes as a form with a single file part. Each delimiter is two dashes plus the
// boundary, the last one with two more dashes after it, and a blank line parts the headers from
// the content. The CRLF before the closing delimiter belongs to the delimiter, so the file arrives
// with exactly the bytes given.
std::string multipart(const std::string& partName, const std::string& bytes) {
  return std::string("--") + kBoundary + "\r\n" + "Content-Disposition: form-data; name=\"" + partName +
         "\"; filename=\"products.xlsx\"\r\n" +
         "Content-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\r\n\r\n" + bytes + "\r\n--" +
         kBoundary + "--\r\n";
}

class ImportRoutesTest : public CatalogueRoutesFixture {
 protected:
  // The boundary in the Content-Type header must be the one multipart writes into the body, or the
  // server cannot find the part. Another partName lets a test send a good workbook that the
  // handler does not recognise as its file.
  HttpResult upload(const std::string& bytes, const std::string& partName = "file") {
    return server_.request("POST", "/v1/products/import", multipart(partName, bytes), token("manager"),
                           {{"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}});
  }
  // Uploads and expects 200; gives {success, failed}.
  std::pair<int64_t, int64_t> import(const XRows& rows) { return import(xlsxBytes(rows)); }
  std::pair<int64_t, int64_t> import(const std::string& bytes) {
    auto r = upload(bytes);
    EXPECT_EQ(r.status, 200) << r.body;
    // An error answer has no counts to read, so the helper stops here. The -1 pair equals no real
    // result, which makes the caller's own comparison fail too.
    if (r.status != 200) return {-1, -1};
    const Json d = r.json()["data"];
    return {d["success"].get<int64_t>(), d["failed"].get<int64_t>()};
  }
  // The id settles the order of products created at the same time, so repeated reads of unchanged
  // rows come in the same order. The catalogue snapshot below depends on that.
  std::vector<model::Product> products() {
    return *db::find<model::Product>(server_.db(), db::Query{.order = "created_at ASC, id ASC"});
  }
  model::Product productNamed(const std::string& name) {
    for (auto& p : products()) {
      if (p.name == name) return p;
    }
    // The failure is recorded without ending the test. The caller gets an empty product, and its
    // later checks fail on top of this message.
    ADD_FAILURE() << "no product " << name;
    return {};
  }
  // Also checks that the product has exactly one variant, so each call proves that the import
  // added no second one.
  model::ProductVariant variantOf(const model::Product& p) {
    auto v = db::find<model::ProductVariant>(server_.db(), db::Query{.where = db::where("product_id = ?", p.id)});
    EXPECT_TRUE(v && v->size() == 1);
    return v && !v->empty() ? v->front() : model::ProductVariant{};
  }
  // Having no stock record is a valid outcome and differs from a record with stock 0, hence the
  // optional. Tests that dereference the result directly expect a record to be there.
  std::optional<model::Inventory> stockOf(const model::ProductVariant& v) {
    auto inv = db::find<model::Inventory>(server_.db(), db::Query{.where = db::where("variant_id = ?", v.id)});
    if (!inv || inv->empty()) return std::nullopt;
    return inv->front();
  }
  std::vector<model::Category> categories() { return *db::find<model::Category>(server_.db(), db::Query{}); }

  // What the answer says of one data row.
  struct RowOutcome {
    // The number as the spreadsheet shows it, counted from 1 with the header included: the first
    // data row is 2.
    int64_t row;
    std::string name, status, reason;
  };
  // Compares in order, so the expected rows must follow the sheet. A created row is expected with
  // an empty reason.
  static void expectRows(const Json& data, const std::vector<RowOutcome>& expected) {
    // Guards the indexing below. A fatal assertion leaves only this helper, and the calling test
    // goes on with its next check.
    ASSERT_EQ(data["rows"].size(), expected.size()) << data.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Json& row = data["rows"][i];
      EXPECT_EQ(row["row"], expected[i].row) << row.dump();
      EXPECT_EQ(row["name"], expected[i].name) << row.dump();
      EXPECT_EQ(row["status"], expected[i].status) << row.dump();
      EXPECT_EQ(row["reason"], expected[i].reason) << row.dump();
    }
  }
};

TEST_F(ImportRoutesTest, SynonymHeadersBecomeProductsWithStockAndCategories) {
  LogCapture log;
  // Every column but "Barcode/SKU" goes by an accepted name, many of them synonyms such as Rate
  // for the price or Qty for the stock. The Cake row ends after its fourth cell, which shows that
  // a row may be shorter than the header.
  auto [created, refused] = import(textRows({
      {"Product", "Rate", "Qty", "Group", "Barcode/SKU", "Cost Price", "Brand", "Weight", "UOM", "Photo", "Min Stock",
       "Base Price"},
      {"Green tea", "3.50", "5", "Drinks", "IGNORED", "1.20", "Leafy", "250 g", "cup", "https://img/tea.png", "2", "3"},
      {"Cake", "4", "", "Bakery"},
  }));
  EXPECT_EQ(created, 2);
  EXPECT_EQ(refused, 0);

  const auto tea = productNamed("Green tea");
  EXPECT_EQ(tea.licenseId, 1);
  // Base Price and Rate are kept apart: 3 becomes 300 on the product, while 3.50 becomes 350 on
  // its variant.
  EXPECT_EQ(tea.basePrice, 300);
  // Without a Track Inventory column the mode is "ignore", even though the row gives a stock and a
  // stock record is made for it.
  EXPECT_EQ(tea.inventoryMode, "ignore");
  EXPECT_FALSE(tea.trackInventory);
  EXPECT_TRUE(tea.isActive);
  // Brand and weight have no fields of their own on the product. They are stored together as
  // compact JSON text, which is compared here character by character.
  EXPECT_EQ(tea.metadata, R"({"brand":"Leafy","weight":"250 g"})");
  EXPECT_EQ(tea.imageUrl, "https://img/tea.png");
  const auto v = variantOf(tea);
  EXPECT_EQ(v.name, "Default");
  EXPECT_TRUE(v.isDefault);
  EXPECT_EQ(v.sellingPrice, 350);
  EXPECT_EQ(v.costPrice, 120);
  EXPECT_EQ(v.unit, "cup");
  EXPECT_FALSE(v.barcode);  // "Barcode/SKU" names no column
  const auto stock = stockOf(v);
  ASSERT_TRUE(stock);
  EXPECT_EQ(stock->stock, 5);
  EXPECT_EQ(stock->minStockAlert, 2);
  auto moves = db::find<model::InventoryMovement>(server_.db(), db::Query{});
  ASSERT_TRUE(moves);
  // The query has no filter, so a single movement also proves that Cake, which came without stock,
  // booked none.
  ASSERT_EQ(moves->size(), 1u);
  EXPECT_EQ(moves->front().type, "ADJUSTMENT");
  EXPECT_EQ(moves->front().quantity, 5);
  EXPECT_EQ(moves->front().reference, "product-create:" + tea.id);

  const auto cake = productNamed("Cake");
  EXPECT_FALSE(stockOf(variantOf(cake)));  // neither stock nor minimum given
  auto cats = categories();
  ASSERT_EQ(cats.size(), 2u);
  // The categories are read without an order, so each one is paired with its product by name.
  for (const auto& c : cats) {
    EXPECT_EQ(c.licenseId, 1);
    EXPECT_TRUE(c.isActive);
    const auto& p = c.name == "Drinks" ? tea : cake;
    EXPECT_EQ(p.categoryId, c.id) << c.name;
  }
  EXPECT_FALSE(log.contains("[IMPORT ERROR]"));
}

TEST_F(ImportRoutesTest, NameAndPriceAloneGiveTheDefaults) {
  // Must be set before the upload, since the import converts prices with it: 2.5 times 1000 gives
  // 2500, where the other tests get 250 from the same cell.
  ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kCurrencyMultiplier, "1000"));
  EXPECT_EQ(import(textRows({{"Name", "Price"}, {"  Scone  ", "2.5"}})), std::make_pair(int64_t{1}, int64_t{0}));
  const auto p = productNamed("Scone");
  // With no Base Price column the base price takes the value of the price.
  EXPECT_EQ(p.basePrice, 2500);
  EXPECT_EQ(p.inventoryMode, "ignore");
  EXPECT_FALSE(p.categoryId);
  EXPECT_EQ(p.metadata, "{}");
  const auto v = variantOf(p);
  EXPECT_EQ(v.sellingPrice, 2500);
  EXPECT_EQ(v.costPrice, 0);
  EXPECT_EQ(v.unit, "pcs");
}

TEST_F(ImportRoutesTest, EachRowStandsAloneAndRefusalsAreLoggedByTheirSheetRow) {
  LogCapture log;
  // Ten rows follow the header. Two are blank and count as neither created nor failed, six are
  // refused and two are accepted. Blank rows still take up a row number, so "Oddstock" is reported
  // as row 6.
  auto [created, refused] = import(textRows({
      {"Name", "Price", "Stock", "Track Inventory", "Category", "Min Stock"},
      {"Free", "", "", "", ""},               // row 2: empty price
      {"Dear", "-1"},                         // row 3
      {},                                     // row 4: blank, not counted
      {"", "", "", "", ""},                   // row 5: blank cells only
      {"Oddstock", "1", "lots", "", "Kept"},  // row 6: category made, row refused
      {"", "2"},                              // row 7: no name
      {"Half", "AED 2.50", "2.5", "Y"},       // accepted: 3 units, tracked
      {"Comma", "12,5", "", "y", "", "1"},    // accepted: 12500, stock record at 0
      {"Huge", "1e30"},                       // row 10: beyond 64 bits
      {"Badmin", "1", "", "no", "", "x\"y"},  // row 11
  }));
  EXPECT_EQ(created, 2);
  EXPECT_EQ(refused, 6);
  // The log quotes the cell's text as it was read, an empty one as "". A quote inside the cell is
  // escaped, so x"y appears as "x\"y".
  for (const std::string line :
       {"[IMPORT ERROR] Row 2: invalid price \"\"", "[IMPORT ERROR] Row 3: invalid price \"-1\"",
        "[IMPORT ERROR] Row 6: invalid stock value \"lots\"", "[IMPORT ERROR] Row 7: row missing product name",
        "[IMPORT ERROR] Row 10: invalid price \"1e30\"", "[IMPORT ERROR] Row 11: invalid min stock value \"x\\\"y\""}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
  EXPECT_FALSE(log.contains("Row 4:"));
  EXPECT_FALSE(log.contains("Row 5:"));

  const auto half = productNamed("Half");
  EXPECT_EQ(half.inventoryMode, "track");
  EXPECT_TRUE(half.trackInventory);
  // The currency text is ignored: "AED 2.50" is read as 2.50 and stored as 250.
  EXPECT_EQ(variantOf(half).sellingPrice, 250);
  EXPECT_EQ(stockOf(variantOf(half))->stock, 3);
  const auto comma = productNamed("Comma");
  EXPECT_EQ(comma.inventoryMode, "track");
  // The comma is dropped and not read as a decimal point: "12,5" becomes 125 and then 12500.
  EXPECT_EQ(variantOf(comma).sellingPrice, 12500);
  EXPECT_EQ(stockOf(variantOf(comma))->stock, 0);
  // A minimum alone is enough for a stock record, which then starts at 0.
  EXPECT_EQ(stockOf(variantOf(comma))->minStockAlert, 1);
  EXPECT_EQ(products().size(), 2u);
  // The category of the refused row stays.
  auto cats = categories();
  // Only the refused row 6 named a category, so this one cannot have come from an accepted row.
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].name, "Kept");
}

// A product the catalogue holds is never changed by an import: a sale between two imports of
// the same sheet keeps its stock and price, and each row of a product already there is refused
// with its reason. A product without category or barcode is not created twice, not even by two
// rows of one sheet.
TEST_F(ImportRoutesTest, ASecondImportNeverUndoesWhatTheShopRecorded) {
  // Flour is found again by name and category, Soap by name or barcode, and Plain by its name
  // alone. The second Plain row collides with the first within the same upload.
  const XRows sheet = textRows({{"Name", "Price", "Category", "Barcode", "Stock", "Track Inventory"},
                                {"Flour", "5", "Baking", "", "20", "yes"},
                                {"Soap", "2", "", "4006381333931"},
                                {"Plain", "3"},
                                {"Plain", "3"}});
  auto first = upload(xlsxBytes(sheet));
  ASSERT_EQ(first.status, 200) << first.body;
  // Four rows: Flour, Soap and the first Plain are created, and the second Plain is refused.
  EXPECT_EQ(first.json()["data"]["success"], 3);
  EXPECT_EQ(first.json()["data"]["failed"], 1);
  const auto flour = productNamed("Flour");
  // Kept from before the second import, so the later stock checks look at this very variant and
  // not at a replacement.
  const auto flourVariant = variantOf(flour);
  ASSERT_EQ(stockOf(flourVariant)->stock, 20);

  // Three bags sold on a shift.
  auto shift = send("POST", "/v1/shifts/open", Json{{"openingCash", 0}});
  ASSERT_EQ(shift.status, 201) << shift.body;
  // The payment matches the total: three bags at 500 make 1500. The sale takes the stock from 20
  // to 17.
  auto sold = send("POST", "/v1/orders",
                   Json{{"orderType", "pickup"},
                        {"orderChannel", "pos"},
                        {"orderContext", "counter"},
                        {"shiftId", shift.json()["data"]["id"]},
                        {"items", Json::array({Json{{"productId", flour.id}, {"quantity", 3}}})},
                        {"payments", Json::array({Json{{"amount", 1500}, {"paymentMethod", "cash"}}})}});
  ASSERT_EQ(sold.status, 201) << sold.body;
  ASSERT_EQ(stockOf(flourVariant)->stock, 17);
  // Counted after the sale, so any movement the second import booked would show as a difference.
  const auto movementsBefore = db::find<model::InventoryMovement>(server_.db(), db::Query{})->size();

  // The same sheet again, Flour at a new price and Soap under a new name, and one new product.
  XRows again = sheet;
  // The first index is the sheet row less one: again[1] is row 2, Flour, and its cell 1 is the
  // price.
  again[1][1] = s("6");
  // The new name gets Soap past the check by name, so only its barcode can still give it away.
  again[2][0] = s("Hand soap");
  // Here textRows serves to make one row without a header. It is appended as sheet row 6.
  again.push_back(textRows({{"Salt", "1"}})[0]);
  LogCapture log;
  auto second = upload(xlsxBytes(again));
  ASSERT_EQ(second.status, 200) << second.body;
  const Json d = second.json()["data"];
  // One created and four refused account for all five rows. A refused row does not stop the ones
  // after it, as Salt in the last row shows.
  EXPECT_EQ(d["success"], 1);
  EXPECT_EQ(d["failed"], 4);
  EXPECT_FALSE(d.contains("updated")) << d.dump();
  const std::string noCategory =
      "a product with this name and no category already exists; an import only adds new products";
  const std::vector<RowOutcome> expected = {
      {2, "Flour", "failed",
       "a product with this name already exists in this category; an import only adds new products"},
      {3, "Hand soap", "failed", "the barcode \"4006381333931\" is already used by another product"},
      {4, "Plain", "failed", noCategory},
      {5, "Plain", "failed", noCategory},
      {6, "Salt", "created", ""},
  };
  expectRows(d, expected);
  EXPECT_TRUE(log.contains("[IMPORT ERROR] Row 2: a product with this name already exists in this category"));

  // What the shop recorded stands: the stock the sale left, the price, no movement.
  EXPECT_EQ(stockOf(flourVariant)->stock, 17);
  // Still 5 times 100, not the 600 that the second sheet asked for.
  EXPECT_EQ(variantOf(productNamed("Flour")).sellingPrice, 500);
  EXPECT_EQ(db::find<model::InventoryMovement>(server_.db(), db::Query{})->size(), movementsBefore);
  // A multiset keeps duplicates, so a second "Plain" would fail the comparison where a set would
  // hide it.
  std::multiset<std::string> names;
  for (const auto& p : products()) names.insert(p.name);
  EXPECT_EQ(names, (std::multiset<std::string>{"Flour", "Plain", "Salt", "Soap"}));
  EXPECT_EQ(categories().size(), 1u);
}

TEST_F(ImportRoutesTest, TheAnswerNamesEveryRowAndWhyARefusedOneWasRefused) {
  // Puts Soap and its barcode into the catalogue first, for rows 4 and 6 of the next sheet to run
  // into.
  ASSERT_EQ(import(textRows({{"Name", "Price", "Barcode"}, {"Soap", "2", "4006381333931"}})),
            std::make_pair(int64_t{1}, int64_t{0}));
  LogCapture log;
  auto r = upload(xlsxBytes(textRows({
      {"Name", "Price", "Barcode", "Add-ons"},
      {"Latte", "abc"},                     // row 2
      {"Mocha", "4"},                       // row 3
      {"Hand soap", "3", "4006381333931"},  // row 4: another product's barcode
      {"Scone", "2", "", "Jam (x)"},        // row 5
      {"Soap", "2", "4006381333931"},       // row 6: the same product
  })));
  ASSERT_EQ(r.status, 200) << r.body;
  const Json d = r.json()["data"];
  EXPECT_EQ(d["success"], 1);
  EXPECT_EQ(d["failed"], 4);
  // Row 6 repeats both the name and the barcode of the stored Soap, and the reason given is the
  // name. The barcode is the reason only when the name is new, as in row 4.
  const std::vector<RowOutcome> expected = {
      {2, "Latte", "failed", "invalid price \"abc\""},
      {3, "Mocha", "created", ""},
      {4, "Hand soap", "failed", "the barcode \"4006381333931\" is already used by another product"},
      {5, "Scone", "failed", "invalid add-on price \"x\""},
      {6, "Soap", "failed",
       "a product with this name and no category already exists; an import only adds new products"},
  };
  expectRows(d, expected);
  // The store's own words stay in the log.
  EXPECT_TRUE(log.contains("[IMPORT ERROR] Row 4: UNIQUE constraint failed")) ;
}

// The products export's shape: one row per variant, the default variant first, the
// product's add-ons on its rows. Into an empty catalogue it brings each product with its
// first row's variant and add-ons; over the catalogue it came from it changes nothing, a
// counted stock or a new price in it included.
TEST_F(ImportRoutesTest, AnExportedCatalogueImportsIntoAnEmptyOneAndNeverOverIt) {
  const XRows exported = textRows({
      {"Name", "Variant", "Barcode", "Price", "Cost Price", "Category ID", "Category Name", "Stock", "Unit",
       "Image URL", "Add-ons", "Track Inventory"},
      {"Cappuccino", "Regular", "", "16.00", "4.00", "c1", "Coffee", "0", "cup", "", "Extra shot (3.00); Oat milk (2.50)",
       "No"},
      {"Cappuccino", "Large", "", "20.00", "5.00", "c1", "Coffee", "0", "cup", "", "Extra shot (3.00); Oat milk (2.50)",
       "No"},
      {"Beans 1kg", "Default", "6291041500213", "95.00", "60.00", "c2", "Retail", "12", "bag", "", "", "Yes"},
      {"Water", "Default", "", "2.00", "0.50", "", "", "0", "pcs", "", "", "No"},
  });
  auto first = upload(xlsxBytes(exported));
  ASSERT_EQ(first.status, 200) << first.body;
  // Four rows make three products, because the two Cappuccino rows share one name and category.
  EXPECT_EQ(first.json()["data"]["success"], 3);
  EXPECT_EQ(first.json()["data"]["failed"], 1);  // the Large row names a product already made
  // Index 1 is sheet row 3. The answer carries the variant as well, which tells two rows of one
  // product apart.
  EXPECT_EQ(first.json()["data"]["rows"][1]["variant"], "Large");

  const auto cappuccino = productNamed("Cappuccino");
  const auto regular = variantOf(cappuccino);
  EXPECT_EQ(regular.name, "Regular");
  EXPECT_TRUE(regular.isDefault);
  EXPECT_EQ(regular.sellingPrice, 1600);
  auto addons = db::find<model::ProductAddon>(server_.db(), db::Query{.where = db::where("product_id = ?", cappuccino.id)});
  ASSERT_TRUE(addons);
  // Both Cappuccino rows list the same two add-ons. Two stored, not four, means that the refused
  // row contributed none.
  ASSERT_EQ(addons->size(), 2u);
  EXPECT_EQ(stockOf(variantOf(productNamed("Beans 1kg")))->stock, 12);

  // What the catalogue holds, row by row.
  auto snapshot = [&] {
    std::string out;
    // The update times are part of the text, so rewriting a row with the same values would show as
    // well.
    for (const auto& p : products()) out += p.id + p.name + p.metadata + p.inventoryMode + p.updatedAt.storeText() + ";";
    const auto variantRows = db::find<model::ProductVariant>(server_.db(), db::Query{.order = "id"});
    const auto addonRows = db::find<model::ProductAddon>(server_.db(), db::Query{.order = "id"});
    const auto stockRows = db::find<model::Inventory>(server_.db(), db::Query{.order = "id"});
    for (const auto& v : *variantRows) {
      out += v.id + v.name + std::to_string(v.sellingPrice) + std::to_string(v.costPrice) + v.unit +
             v.barcode.value_or("") + (v.isDefault ? "d" : "") + v.updatedAt.storeText() + ";";
    }
    for (const auto& a : *addonRows) {
      out += a.id + a.name + std::to_string(a.price) + a.updatedAt.storeText() + ";";
    }
    for (const auto& i : *stockRows) {
      out += i.id + std::to_string(i.stock) + std::to_string(i.minStockAlert) + ";";
    }
    // Movements and categories enter only as totals, enough to notice one that was added.
    out += std::to_string(db::find<model::InventoryMovement>(server_.db(), db::Query{})->size());
    out += std::to_string(categories().size());
    return out;
  };
  const std::string before = snapshot();

  // The sheet again, and the sheet with a stock counted by hand and a new add-on price.
  auto edited = exported;
  // Row index 3 is the Beans row and cell 7 its stock, changed from 12 to 10.
  edited[3][7] = s("10");
  // Row index 1 is the first Cappuccino row and cell 10 its add-ons. Only the price of the extra
  // shot differs, 3.50 in place of 3.00.
  edited[1][10] = s("Extra shot (3.50); Oat milk (2.50)");
  for (const XRows& sheet : {exported, edited}) {
    auto r = upload(xlsxBytes(sheet));
    ASSERT_EQ(r.status, 200) << r.body;
    // An upload whose rows are all refused is still answered with 200. The refusals show only in
    // the counts and the rows.
    EXPECT_EQ(r.json()["data"]["success"], 0) << r.body;
    EXPECT_EQ(r.json()["data"]["failed"], 4) << r.body;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(ImportRoutesTest, TheFirstSheetWithDataIsRead) {
  // The empty sheet and the one with only blank cells are passed over, and "Data" is read. Reading
  // stops there: a count of 1 shows that "Other" on the last sheet was not imported.
  const std::string bytes = xlsxBytes({XSheet{"Cover", {}}, XSheet{"Blank cells", textRows({{" ", ""}})},
                                       XSheet{"Data", XRows{{s("Name"), s("Price")}, {s("Tea"), num("2.5", "0.00")}}},
                                       XSheet{"Later", textRows({{"Name", "Price"}, {"Other", "1"}})}});
  EXPECT_EQ(import(bytes), std::make_pair(int64_t{1}, int64_t{0}));
  EXPECT_EQ(variantOf(productNamed("Tea")).sellingPrice, 250);
}

TEST_F(ImportRoutesTest, AFileThatCannotBeImportedIsRefusedWhole) {
  // A workbook built from an empty list of sheets. It opens as an archive and gets as far as the
  // check for sheets, unlike the case before it.
  auto noSheets = workbookParts({});
  struct Case {
    std::string what, bytes, message;
  };
  // The cases follow the reading of a file: archive, workbook, sheets, data rows, then columns.
  // "Title" does not count as a name nor "Cost" as a price, while "Item Name" does pass as a name.
  // When both columns are missing, the name is reported.
  const std::vector<Case> cases = {
      {"not a workbook", "Name,Price\nTea,1\n", "failed to open excel: not an .xlsx workbook"},
      {"an archive without a workbook", zipBytes({{"a.txt", "x"}}),
       "failed to open excel: the archive holds no workbook"},
      {"no sheets", zipBytes(noSheets), "excel file does not contain any sheets"},
      {"only blank sheets", xlsxBytes({XSheet{"A", {}}, XSheet{"B", textRows({{"  "}})}}),
       "excel file is empty or missing data rows"},
      {"a header only", xlsxBytes(textRows({{"Name", "Price"}})), "excel file is empty or missing data rows"},
      {"no name column", xlsxBytes(textRows({{"Title", "Price", "Rate"}, {"Tea", "1", "2"}})),
       "mandatory 'Name' column missing"},
      {"no price column", xlsxBytes(textRows({{"Item Name", "Cost"}, {"Tea", "1"}})),
       "mandatory 'Price' column missing"},
      {"neither", xlsxBytes(textRows({{"a", "b"}, {"Tea", "1"}})), "mandatory 'Name' column missing"},
  };
  for (const auto& c : cases) {
    auto r = upload(c.bytes);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    // Only the start is compared, so a message may go on with further detail.
    EXPECT_TRUE(message(r).starts_with(c.message)) << c.what << ": " << message(r);
  }
  // Checked once after all the cases, since none of them may leave anything behind.
  EXPECT_TRUE(products().empty());
  EXPECT_TRUE(categories().empty());

  // No part named "file", or no multipart form at all.
  auto wrongPart = upload(xlsxBytes(textRows({{"Name", "Price"}, {"Tea", "1"}})), "upload");
  // The workbook itself is importable, so the name of the part alone causes the refusal.
  EXPECT_EQ(wrongPart.status, 400);
  EXPECT_EQ(message(wrongPart), "File is required");
  auto json = send("POST", "/v1/products/import", Json{{"file", "x"}});
  EXPECT_EQ(json.status, 400);
  EXPECT_EQ(message(json), "File is required");
  EXPECT_TRUE(products().empty());
}

}  // namespace
}  // namespace norvale::testing

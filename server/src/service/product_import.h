#pragma once
// The spreadsheet import of the product service: the rules that turn the rows of an
// .xlsx workbook into products (one product with one default variant per row, and
// optionally a category and opening stock). Headers are matched through a table of
// synonyms; each row is imported on its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/orm.h"
#include "repository/category_repository.h"

namespace norvale::service {

// What became of one data row of the sheet.
struct ImportRowResult {
  int64_t row = 0;      // the row's number in the sheet (the header row is row 1)
  std::string name;     // the product name the row gives, trimmed
  std::string variant;  // the variant name the row gives, trimmed; empty for the default variant
  // "created": a new product; "failed": the row was refused and wrote no product.
  std::string status;
  std::string reason;  // why a refused row was refused, for the manager to read; else empty
};
const db::Shape<ImportRowResult>& describe(db::Tag<ImportRowResult>);

// The outcome of one import: products created and rows refused (blank rows count in
// neither), and every row's outcome.
struct ImportCounts {
  int64_t success = 0;
  int64_t failed = 0;
  std::vector<ImportRowResult> rows;
};
const db::Shape<ImportCounts>& describe(db::Tag<ImportCounts>);

// The columns the import knows, in the order of the synonym table.
enum class ImportColumn {
  Name,
  Price,
  Barcode,
  CostPrice,
  Category,
  Brand,
  Stock,
  MinStock,
  Weight,
  Unit,
  Image,
  TrackInventory,
  BasePrice,
  Variant,
  Addons,
};
inline constexpr std::size_t kImportColumnCount = 15;

// The position of each column's header cell in the header row, or none.
using ImportHeaderMap = std::array<std::optional<std::size_t>, kImportColumnCount>;

// A number as written in a cell, kept exactly: digits * 10^exponent, with its sign.
struct ImportNumber {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  int exponent = 0;

  bool isNegative() const { return negative && !digits.empty(); }
  // The number times `multiplier`, to the nearest whole number, halves away from zero;
  // none when it does not fit in 64 bits.
  std::optional<int64_t> scaled(int64_t multiplier) const;
};

// Trim, lower-case, every run of characters other than a-z and 0-9 becomes one blank,
// the words joined by one blank: " Selling_Price " -> "selling price".
std::string normalizeImportHeader(std::string_view text);
// Trimmed; "," "AED" "aed" "$" "€" "£" removed; then a decimal or exponent number.
// "" fails with "empty numeric value"; "1,5" reads as 15.
Result<ImportNumber> parseImportFloat(std::string_view text);
// Blank gives 0; otherwise parseImportFloat taken to the nearest whole number, halves
// away from zero. A number beyond 64 bits fails.
Result<int64_t> parseImportInt(std::string_view text);
// "1", "y", "on", "yes", "true" in any case are true; anything else is false.
bool parseImportBool(std::string_view text);
// The leftmost matching header cell of each column.
ImportHeaderMap mapHeaders(const std::vector<std::string>& header);
// The text in double quotes with backslash escapes, as the row messages quote a cell.
std::string quoteImportText(std::string_view text);

// The add-ons a cell lists: "Extra shot (3.00); Vanilla syrup (2.50)"; a name without a
// price in brackets costs 0. Amounts in minor units of the multiplier.
struct ImportAddon {
  std::string name;
  int64_t price = 0;
};
Result<std::vector<ImportAddon>> parseImportAddons(std::string_view text, int64_t multiplier);

class ProductService;

// The import of one workbook (the bytes of an .xlsx file) for the account. A refused
// file writes nothing; otherwise each row is written in its own transaction, a refused
// row is counted, logged ("[IMPORT ERROR] Row <n>: <why>", with the sheet's row number)
// and reported in the answer, and the import goes on.
//
// The import only adds products: a product the catalogue holds is never changed (its counted
// stock and prices are the shop's records). A row names a product by its name within its
// category (a row without category: among the products without one); a row whose product
// the catalogue already holds, created by an earlier row included, is refused, and so is a
// row whose barcode another variant has.
Result<ImportCounts> importFromExcel(ProductService& products, repository::CategoryRepository& categories,
                                     int64_t licenseId, std::string_view workbookBytes);

}  // namespace norvale::service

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

// The counts of one import: products created and rows refused (blank rows count in neither).
struct ImportCounts {
  int64_t success = 0;
  int64_t failed = 0;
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
};
inline constexpr std::size_t kImportColumnCount = 13;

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

class ProductService;

// The import of one workbook (the bytes of an .xlsx file) for the account. A refused
// file writes nothing; otherwise each row is created by `products.Create` in its own
// transaction, a refused row is counted and logged ("[IMPORT ERROR] Row <n>: <why>",
// with the sheet's row number) and the import goes on.
Result<ImportCounts> importFromExcel(ProductService& products, repository::CategoryRepository& categories,
                                     int64_t licenseId, std::string_view workbookBytes);
// One data row: the product with its default variant and, when the row gives a stock or
// a minimum, its stock record. A category named by the row is found or created (and
// stays even when the row fails later).
Status processImportRow(ProductService& products, repository::CategoryRepository& categories, int64_t licenseId,
                        const std::vector<std::string>& cells, const ImportHeaderMap& map);

}  // namespace norvale::service

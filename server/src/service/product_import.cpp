#include "service/product_import.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "config/config_store.h"
#include "core/log.h"
#include "service/product_service.h"
#include "xlsx/xlsx_reader.h"

namespace norvale::service {

const db::Shape<ImportCounts>& describe(db::Tag<ImportCounts>) {
  static const db::Shape<ImportCounts> s{
      "", "ImportCounts", {db::field("success", &ImportCounts::success), db::field("failed", &ImportCounts::failed)}};
  return s;
}
namespace {

using model::Product;
using model::ProductVariant;

struct ColumnSpec {
  ImportColumn column;
  const char* name;
  std::vector<const char*> synonyms;
};

const std::vector<ColumnSpec>& columnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {ImportColumn::Name, "Name", {"name", "product name", "item name", "label", "product"}},
      {ImportColumn::Price, "Price", {"price", "selling price", "sale price", "rate", "mrp"}},
      {ImportColumn::Barcode, "Barcode", {"barcode", "bar code", "sku", "code", "upc", "ean"}},
      {ImportColumn::CostPrice, "Cost Price", {"cost", "cost price", "purchase price", "buy price"}},
      {ImportColumn::Category, "Category", {"category", "category name", "department", "group"}},
      {ImportColumn::Brand, "Brand", {"brand", "make", "manufacturer"}},
      {ImportColumn::Stock, "Stock", {"stock", "quantity", "qty", "on hand", "opening stock"}},
      {ImportColumn::MinStock, "Min Stock", {"min stock", "minimum stock", "alert level", "reorder level", "min qty"}},
      {ImportColumn::Weight, "Weight", {"weight", "mass", "net weight"}},
      {ImportColumn::Unit, "Unit", {"unit", "uom", "measure", "unit name"}},
      {ImportColumn::Image, "Image", {"image", "image url", "photo", "image link"}},
      {ImportColumn::TrackInventory,
       "Track Inventory",
       {"track inventory", "inventory tracking", "track stock", "manage stock"}},
      {ImportColumn::BasePrice, "Base Price", {"base price", "min price", "default price", "price floor"}},
  };
  return specs;
}

// Blanks at both ends, the no-break space included.
std::string_view trimView(std::string_view s) {
  for (;;) {
    if (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
      s.remove_prefix(1);
    } else if (s.starts_with("\xC2\xA0")) {
      s.remove_prefix(2);
    } else {
      break;
    }
  }
  for (;;) {
    if (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
      s.remove_suffix(1);
    } else if (s.ends_with("\xC2\xA0")) {
      s.remove_suffix(2);
    } else {
      break;
    }
  }
  return s;
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

void removeAll(std::string& s, std::string_view what) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One row of the sheet as the import sees it.
class ImportRow {
 public:
  ImportRow(const xlsx::Row& cells, const ImportHeaderMap& map) : cells_(cells), map_(map) {}
  // The trimmed cell of a column; blank when the column has no header or the row is shorter.
  std::string cell(ImportColumn c) const {
    const auto& pos = map_[static_cast<std::size_t>(c)];
    if (!pos || *pos >= cells_.size()) return {};
    return trim(cells_[*pos]);
  }

 private:
  const xlsx::Row& cells_;
  const ImportHeaderMap& map_;
};

bool rowIsBlank(const xlsx::Row& row) {
  for (const auto& c : row) {
    if (!trimView(c).empty()) return false;
  }
  return true;
}

// The amount of a cell in minor units, when it reads as a number that fits.
std::optional<int64_t> minorUnits(const std::string& cell, int64_t multiplier) {
  auto n = parseImportFloat(cell);
  if (!n) return std::nullopt;
  return n->scaled(multiplier);
}

// The sheet the import reads: the first, in workbook order, with a cell that is not blank.
Result<std::vector<xlsx::Row>> getImportRows(xlsx::Workbook& book) {
  if (book.sheets().empty()) return fail("excel file does not contain any sheets");
  std::optional<std::string> tooLarge;
  for (std::size_t i = 0; i < book.sheets().size(); ++i) {
    const bool exceededBefore = book.exceededLimits();
    auto rows = book.rows(i);
    if (!rows) {  // a sheet that cannot be read is passed over
      if (!exceededBefore && book.exceededLimits()) tooLarge = rows.error();
      continue;
    }
    for (const auto& row : *rows) {
      if (!rowIsBlank(row)) return std::move(*rows);
    }
  }
  // A workbook whose sheets were too large to read is not called empty.
  if (tooLarge) return fail("failed to read excel: " + *tooLarge);
  return fail("excel file is empty or missing data rows");
}

}  // namespace

std::optional<int64_t> ImportNumber::scaled(int64_t multiplier) const {
  __extension__ typedef unsigned __int128 u128;
  if (digits.empty()) return 0;
  if (multiplier <= 0 || multiplier > 1'000'000) return std::nullopt;
  const u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max());
  auto toNumber = [](std::string_view d) {
    u128 n = 0;
    for (char c : d) n = n * 10 + static_cast<u128>(c - '0');
    return n;
  };
  u128 result = 0;
  if (exponent >= 0) {
    if (digits.size() + static_cast<std::size_t>(exponent) > 19) return std::nullopt;
    result = toNumber(digits);
    for (int i = 0; i < exponent; ++i) result *= 10;
    result *= static_cast<u128>(multiplier);
  } else {
    // An exponent far below zero leaves only zeros before the rounding digit.
    const std::size_t k = static_cast<std::size_t>(-static_cast<int64_t>(exponent));
    std::string intDigits, fracDigits;
    if (digits.size() > k) {
      intDigits = digits.substr(0, digits.size() - k);
      fracDigits = digits.substr(digits.size() - k);
    } else {
      fracDigits = std::string(k - digits.size(), '0') + digits;
    }
    if (intDigits.size() > 19) return std::nullopt;
    // Digits past the 30th cannot change a rounding to whole units of a multiplier up to 10^6.
    if (fracDigits.size() > 30) fracDigits.resize(30);
    u128 scale = 1;
    for (std::size_t i = 0; i < fracDigits.size(); ++i) scale *= 10;
    const u128 frac = toNumber(fracDigits) * static_cast<u128>(multiplier);
    u128 q = frac / scale;
    if ((frac % scale) * 2 >= scale) ++q;
    result = toNumber(intDigits) * static_cast<u128>(multiplier) + q;
  }
  if (result > limit) return std::nullopt;
  const auto value = static_cast<int64_t>(result);
  return negative ? -value : value;
}

std::string normalizeImportHeader(std::string_view text) {
  std::string out;
  bool pendingBlank = false;
  for (char raw : trimView(text)) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    if ((c >= 'a' && c <= 'z') || isDigit(c)) {
      if (pendingBlank && !out.empty()) out += ' ';
      pendingBlank = false;
      out += c;
    } else {
      pendingBlank = true;
    }
  }
  return out;
}

Result<ImportNumber> parseImportFloat(std::string_view text) {
  std::string s = trim(text);
  if (s.empty()) return fail("empty numeric value");
  for (std::string_view drop : {",", "AED", "aed", "$", "\xE2\x82\xAC", "\xC2\xA3"}) removeAll(s, drop);
  s = trim(s);
  const auto invalid = [&] { return fail(fmt::format("parsing {}: invalid syntax", quoteImportText(s))); };
  // [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point.
  ImportNumber n;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.negative = s[i++] == '-';
  std::string mantissa;
  int fractionDigits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      mantissa += s[i];
      if (point) ++fractionDigits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (mantissa.empty()) return invalid();
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i == s.size()) return invalid();
    for (; i < s.size() && isDigit(s[i]); ++i) {
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (expNegative) exp = -exp;
  }
  if (i != s.size()) return invalid();
  const auto nz = mantissa.find_first_not_of('0');
  n.digits = nz == std::string::npos ? std::string() : mantissa.substr(nz);
  n.exponent = static_cast<int>(exp - fractionDigits);
  return n;
}

Result<int64_t> parseImportInt(std::string_view text) {
  if (trimView(text).empty()) return 0;
  NV_ASSIGN_OR_RETURN(ImportNumber n, parseImportFloat(text));
  auto v = n.scaled(1);
  if (!v) return fail("value out of range");
  return *v;
}

bool parseImportBool(std::string_view text) {
  std::string s = trim(text);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "1" || s == "y" || s == "on" || s == "yes" || s == "true";
}

ImportHeaderMap mapHeaders(const std::vector<std::string>& header) {
  ImportHeaderMap map;
  for (const auto& known : columnSpecs()) {
    for (std::size_t i = 0; i < header.size() && !map[static_cast<std::size_t>(known.column)]; ++i) {
      const std::string h = normalizeImportHeader(header[i]);
      for (const char* syn : known.synonyms) {
        if (h == normalizeImportHeader(syn)) {
          map[static_cast<std::size_t>(known.column)] = i;
          break;
        }
      }
    }
  }
  return map;
}

std::string quoteImportText(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A well-formed UTF-8 sequence is kept; any other byte is escaped.
    const std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool valid = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += fmt::format("\\x{:02x}", c);
      continue;
    }
    out.append(text.substr(i, len));
    i += len - 1;
  }
  return out + "\"";
}

Result<ImportCounts> importFromExcel(ProductService& products, repository::CategoryRepository& categories,
                                     int64_t licenseId, std::string_view workbookBytes) {
  auto book = xlsx::Workbook::Open(workbookBytes);
  if (!book) return fail("failed to open excel: " + book.error());
  NV_ASSIGN_OR_RETURN(std::vector<xlsx::Row> rows, getImportRows(*book));
  if (rows.size() < 2) return fail("excel file is empty or missing data rows");
  const ImportHeaderMap map = mapHeaders(rows[0]);
  if (!map[static_cast<std::size_t>(ImportColumn::Name)]) return fail("mandatory 'Name' column missing");
  if (!map[static_cast<std::size_t>(ImportColumn::Price)]) return fail("mandatory 'Price' column missing");

  ImportCounts counts;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rowIsBlank(rows[i])) continue;
    if (auto st = processImportRow(products, categories, licenseId, rows[i], map); !st) {
      ++counts.failed;
      log::info("[IMPORT ERROR] Row {}: {}", i + 1, st.error().message());
    } else {
      ++counts.success;
    }
  }
  return counts;
}

Status processImportRow(ProductService& products, repository::CategoryRepository& categories, int64_t licenseId,
                        const std::vector<std::string>& cells, const ImportHeaderMap& map) {
  const ImportRow row(cells, map);
  const int64_t multiplier = config::GetCurrencyMultiplier();

  const std::string name = row.cell(ImportColumn::Name);
  if (name.empty()) return fail("row missing product name");

  const std::string priceCell = row.cell(ImportColumn::Price);
  auto price = parseImportFloat(priceCell);
  std::optional<int64_t> sellingPrice = price && !price->isNegative() ? price->scaled(multiplier) : std::nullopt;
  if (!sellingPrice) return fail(fmt::format("invalid price {}", quoteImportText(priceCell)));

  std::optional<std::string> categoryId;
  if (const std::string categoryName = row.cell(ImportColumn::Category); !categoryName.empty()) {
    if (auto found = categories.GetByName(licenseId, categoryName)) {
      categoryId = found->id;
    } else {
      model::Category c;
      c.licenseId = licenseId;
      c.name = categoryName;
      if (categories.Create(c)) categoryId = c.id;
    }
  }

  nlohmann::json metadata = nlohmann::json::object();
  if (std::string brand = row.cell(ImportColumn::Brand); !brand.empty()) metadata["brand"] = brand;
  if (std::string weight = row.cell(ImportColumn::Weight); !weight.empty()) metadata["weight"] = weight;

  const bool track = parseImportBool(row.cell(ImportColumn::TrackInventory));

  Product p;
  p.licenseId = licenseId;
  p.name = name;
  p.categoryId = categoryId;
  p.basePrice = minorUnits(row.cell(ImportColumn::BasePrice), multiplier).value_or(*sellingPrice);
  p.inventoryMode = track ? model::InventoryModeTrack : model::InventoryModeIgnore;
  p.trackInventory = track;
  // Invalid UTF-8 in a cell is replaced rather than refused.
  p.metadata = metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  p.isActive = true;
  if (std::string image = row.cell(ImportColumn::Image); !image.empty()) p.imageUrl = std::move(image);

  ProductVariant v;
  v.name = "Default";
  v.isActive = true;
  v.isDefault = true;
  v.licenseId = licenseId;
  const std::string unit = row.cell(ImportColumn::Unit);
  v.unit = unit.empty() ? "pcs" : unit;
  v.sellingPrice = *sellingPrice;
  v.costPrice = minorUnits(row.cell(ImportColumn::CostPrice), multiplier).value_or(0);
  if (std::string barcode = row.cell(ImportColumn::Barcode); !barcode.empty()) v.barcode = std::move(barcode);

  const std::string stockCell = row.cell(ImportColumn::Stock);
  const std::string minCell = row.cell(ImportColumn::MinStock);
  if (!stockCell.empty() || !minCell.empty()) {
    auto stock = parseImportInt(stockCell);
    if (!stock) return fail(fmt::format("invalid stock value {}", quoteImportText(stockCell)));
    auto minStock = parseImportInt(minCell);
    if (!minStock) return fail(fmt::format("invalid min stock value {}", quoteImportText(minCell)));
    model::Inventory inv;
    inv.licenseId = licenseId;
    inv.stock = *stock;
    inv.minStockAlert = *minStock;
    v.inventory = std::move(inv);
  }
  p.productVariants = std::vector<ProductVariant>{std::move(v)};
  return products.Create(p);
}

}  // namespace norvale::service

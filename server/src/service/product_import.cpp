/*
 * Turns the rows of an uploaded workbook into new products and reports the outcome of each row.
 * importFromExcel() picks the first sheet with content, maps its header row to known columns, and
 * then reads, checks and creates row by row. A problem with the workbook or its headers fails the
 * whole import, while a problem in a row fails only that row and the loop goes on. Numbers are
 * kept as decimal digits and an exponent until they are scaled to integers, so no binary floating
 * point touches an amount. An index of names within categories, extended after each creation,
 * stops duplicates both against the catalogue and within the sheet.
 */
#include "service/product_import.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "config/config_store.h"
#include "core/log.h"
#include "service/product_service.h"
#include "xlsx/xlsx_reader.h"

namespace norvale::service {

const db::Shape<ImportRowResult>& describe(db::Tag<ImportRowResult>) {
  using R = ImportRowResult;
  // Built once on first use and handed out by reference. Each quoted name is tied to its member
  // pointer, so renaming a member leaves the name in the shape as it was.
  static const db::Shape<R> s{"",
                              "ImportRowResult",
                              {db::field("row", &R::row), db::field("name", &R::name), db::field("variant", &R::variant),
                               db::field("status", &R::status), db::field("reason", &R::reason)}};
  return s;
}

const db::Shape<ImportCounts>& describe(db::Tag<ImportCounts>) {
  static const db::Shape<ImportCounts> s{
      "",
      "ImportCounts",
      {db::field("success", &ImportCounts::success), db::field("failed", &ImportCounts::failed),
       db::field("rows", &ImportCounts::rows)}};
  return s;
}
namespace {

using model::Product;
using model::ProductAddon;
using model::ProductVariant;

struct ColumnSpec {
  ImportColumn column;
  const char* name;
  // Compared after normalizeImportHeader() on both sides, so case and punctuation do not matter
  // but word breaks do: "barcode" and "bar code" need an entry each.
  std::vector<const char*> synonyms;
};

const std::vector<ColumnSpec>& columnSpecs() {
  // No synonym appears under two columns; one that did would make a single header cell feed both.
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
      {ImportColumn::Variant, "Variant", {"variant", "variant name", "size"}},
      {ImportColumn::Addons, "Add-ons", {"add ons", "addons", "extras", "modifiers"}},
  };
  return specs;
}

// Blanks at both ends, the no-break space included.
std::string_view trimView(std::string_view s) {
  // Loops because ordinary blanks and no-break spaces can alternate. The no-break space is two
  // bytes in UTF-8 and is removed only as a pair, so a byte belonging to another character is not
  // cut off.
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
  // The search resumes where the text was cut, so neighbouring occurrences go too, but one formed
  // across the cut stays: removing "AED" from "AAEDED" leaves "AED". The text to remove must not
  // be empty, or the loop would never end.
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
  // Whether the sheet has the column at all.
  bool has(ImportColumn c) const { return map_[static_cast<std::size_t>(c)].has_value(); }

 private:
  // References only: the sheet row and the header map must outlive this object.
  const xlsx::Row& cells_;
  const ImportHeaderMap& map_;
};

// A row without cells counts as blank as well.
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
    // The flag belongs to the workbook, so it is compared before and after the read to learn
    // whether this sheet was the one that exceeded the limits. The first such message is the one
    // kept.
    const bool exceededBefore = book.exceededLimits();
    auto rows = book.rows(i);
    if (!rows) {  // a sheet that cannot be read is passed over
      if (!exceededBefore && book.exceededLimits()) tooLarge = rows.error();
      continue;
    }
    // One filled cell is enough. The sheet is returned whole, blank leading rows included, and the
    // caller takes its first row as the header.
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
  // The bound keeps the 128-bit arithmetic from overflowing: 30 fraction digits times 10^6 stay
  // below 10^36.
  if (multiplier <= 0 || multiplier > 1'000'000) return std::nullopt;
  const u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max());
  auto toNumber = [](std::string_view d) {
    u128 n = 0;
    for (char c : d) n = n * 10 + static_cast<u128>(c - '0');
    return n;
  };
  u128 result = 0;
  if (exponent >= 0) {
    // The largest int64_t has 19 digits, and the parser strips leading zeros, so a longer number
    // cannot fit. The check also keeps the multiplication loop below short for huge exponents.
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
      // Puts back the zeros between the point and the first digit: 0.05 arrives as digits "5" with
      // exponent -2 and becomes "05".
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
  // Checked on the magnitude, so negating afterwards cannot overflow.
  if (result > limit) return std::nullopt;
  const auto value = static_cast<int64_t>(result);
  return negative ? -value : value;
}

// Lower-cases the text and turns each run of other characters into one blank, with none at either
// end: " Min.  Stock*" becomes "min stock". Letters outside a to z act as separators.
std::string normalizeImportHeader(std::string_view text) {
  std::string out;
  bool pendingBlank = false;
  for (char raw : trimView(text)) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    if ((c >= 'a' && c <= 'z') || isDigit(c)) {
      // The blank is written only when another letter or digit follows, which is why trailing
      // punctuation leaves nothing behind.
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
  // Currency marks and commas are dropped wherever they stand, so "AED 1,250.50" reads as 1250.50.
  // A comma is never a decimal point: "12,50" reads as 1250.
  for (std::string_view drop : {",", "AED", "aed", "$", "\xE2\x82\xAC", "\xC2\xA3"}) removeAll(s, drop);
  // Trimmed again because removing a currency mark can expose the blank beside it.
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
      // A second point ends the mantissa and is then refused as leftover text after the exponent
      // step.
      point = true;
    } else {
      break;
    }
  }
  // Catches a lone sign or point, and a cell that held nothing but a currency mark.
  if (mantissa.empty()) return invalid();
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i == s.size()) return invalid();
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Stops growing after six digits so that a very long exponent cannot overflow; the remaining
      // digits are still consumed. Such a number is parsed here and judged later by scaled().
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (expNegative) exp = -exp;
  }
  if (i != s.size()) return invalid();
  const auto nz = mantissa.find_first_not_of('0');
  // Zero is stored as no digits at all, which scaled() answers with 0. Stripping leading zeros
  // also makes its digit counts meaningful.
  n.digits = nz == std::string::npos ? std::string() : mantissa.substr(nz);
  // Each digit after the point lowers the exponent by one: "1.5e3" gives digits "15" and exponent
  // 3 - 1 = 2, which is 1500.
  n.exponent = static_cast<int>(exp - fractionDigits);
  return n;
}

// Blank text gives 0, so a caller that must tell a blank cell from a zero has to look at the cell
// itself. Fractions are rounded, not refused: "2.5" gives 3. A minus sign is accepted.
Result<int64_t> parseImportInt(std::string_view text) {
  if (trimView(text).empty()) return 0;
  NV_ASSIGN_OR_RETURN(ImportNumber n, parseImportFloat(text));
  auto v = n.scaled(1);
  if (!v) return fail("value out of range");
  return *v;
}

// Any other text, a blank cell included, means false; nothing is reported as invalid.
bool parseImportBool(std::string_view text) {
  std::string s = trim(text);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "1" || s == "y" || s == "on" || s == "yes" || s == "true";
}

ImportHeaderMap mapHeaders(const std::vector<std::string>& header) {
  ImportHeaderMap map;
  for (const auto& known : columnSpecs()) {
    // Stops at the first match, so the leftmost fitting header wins whatever the order of the
    // synonyms: with "Rate" to the left of "Price", the prices come from "Rate". A column without
    // a match stays unset.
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

// Puts text in double quotes for an error message, escaping quotes, backslashes and control
// characters so that odd cell contents stay visible and on one line.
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
    // Each following byte must have the form 10xxxxxx. When the check fails, only the current byte
    // is escaped and the scan continues with the next one.
    for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += fmt::format("\\x{:02x}", c);
      continue;
    }
    out.append(text.substr(i, len));
    // The loop adds the last step itself: a two-byte character moves the index by one here and by
    // one there.
    i += len - 1;
  }
  return out + "\"";
}

// Reads a list such as "Cheese (1.50); Bacon": at multiplier 100 this gives Cheese at 150 and
// Bacon with its price left at the initial value. One faulty item refuses the whole cell.
Result<std::vector<ImportAddon>> parseImportAddons(std::string_view text, int64_t multiplier) {
  std::vector<ImportAddon> addons;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto cut = rest.find(';');
    std::string item = trim(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    // Skips the gaps left by doubled or trailing semicolons, and makes the call to back() below
    // valid.
    if (item.empty()) continue;
    ImportAddon addon;
    // The last opening parenthesis starts the price, so "Sauce (hot) (2)" is "Sauce (hot)" at 2. A
    // closing parenthesis at the end always means a price, so "Sauce (hot)" alone is refused.
    const auto open = item.rfind('(');
    if (item.back() == ')' && open != std::string::npos) {
      const std::string amount = trim(std::string_view(item).substr(open + 1, item.size() - open - 2));
      auto n = parseImportFloat(amount);
      std::optional<int64_t> price = n && !n->isNegative() ? n->scaled(multiplier) : std::nullopt;
      if (!price) return fail(fmt::format("invalid add-on price {}", quoteImportText(amount)));
      addon.price = *price;
      addon.name = trim(std::string_view(item).substr(0, open));
    } else {
      addon.name = item;
    }
    if (addon.name.empty()) return fail(fmt::format("add-on without a name {}", quoteImportText(item)));
    addons.push_back(std::move(addon));
  }
  return addons;
}

namespace {

// The names of the catalogue's products within their categories, as the import finds a row's
// product there (the products it has just created included).
class ProductIndex {
 public:
  void add(const model::Product& p) { keys_.insert(key(p.categoryId, p.name)); }
  bool holds(const std::optional<std::string>& categoryId, const std::string& name) const {
    return keys_.contains(key(categoryId, name));
  }

 private:
  static std::string key(const std::optional<std::string>& categoryId, const std::string& name) {
    // The separator keeps the category and the name from running together, and a missing category
    // is keyed as empty text. Names are compared exactly, case included.
    return categoryId.value_or(std::string()) + '\x1f' + name;
  }
  std::unordered_set<std::string> keys_;
};

// What became of a row, as the answer names it.
constexpr char kRowCreated[] = "created";
constexpr char kRowFailed[] = "failed";

// The refusal of a row whose product the catalogue already holds, by its name within its
// category (a row without category: among the products without one).
std::string alreadyInCatalogue(bool inCategory) {
  return inCategory ? "a product with this name already exists in this category; an import only adds new products"
                    : "a product with this name and no category already exists; an import only adds new products";
}

// A store's refusal put in words a manager can act on; any other text as it is.
std::string reasonInWords(const std::string& message, const ImportRow& row) {
  // Relies on the wording of SQLite's constraint errors, which name the columns concerned. The
  // barcode and SKU cases come first because any other unique failure is taken to be a name clash.
  const bool unique = message.find("UNIQUE constraint failed") != std::string::npos;
  if (unique && message.find("barcode") != std::string::npos) {
    return fmt::format("the barcode {} is already used by another product",
                       quoteImportText(row.cell(ImportColumn::Barcode)));
  }
  if (unique && message.find("sku") != std::string::npos) return "the SKU is already used by another product";
  if (unique) return alreadyInCatalogue(true);
  if (message.starts_with("insufficient stock for variant")) return "the stock cannot be below 0";
  return message;
}

// The row's values, read once; the first unreadable cell refuses the row.
struct RowValues {
  std::string name;
  std::string variant;
  int64_t sellingPrice = 0;
  std::optional<std::string> categoryName;
  std::optional<int64_t> stock;     // when the cell is not blank
  std::optional<int64_t> minStock;  // when the cell is not blank
  std::vector<ImportAddon> addons;
};

// The row's name, price, variant and category name.
Result<RowValues> readRow(const ImportRow& row, int64_t multiplier) {
  RowValues v;
  v.name = row.cell(ImportColumn::Name);
  if (v.name.empty()) return fail("row missing product name");
  const std::string priceCell = row.cell(ImportColumn::Price);
  auto price = parseImportFloat(priceCell);
  // Unreadable, negative and overflowing prices all end up without a value and share one refusal,
  // which quotes the cell. A blank price is refused too, but zero is accepted.
  std::optional<int64_t> sellingPrice = price && !price->isNegative() ? price->scaled(multiplier) : std::nullopt;
  if (!sellingPrice) return fail(fmt::format("invalid price {}", quoteImportText(priceCell)));
  v.sellingPrice = *sellingPrice;
  v.variant = row.cell(ImportColumn::Variant);
  if (std::string c = row.cell(ImportColumn::Category); !c.empty()) v.categoryName = std::move(c);
  return v;
}

// The rest of the row, read after its category is found or made (as a refused stock leaves the
// category made).
Status readRowRest(const ImportRow& row, int64_t multiplier, RowValues& v) {
  const std::string stockCell = row.cell(ImportColumn::Stock);
  const std::string minCell = row.cell(ImportColumn::MinStock);
  if (!stockCell.empty() || !minCell.empty()) {
    // parseImportInt() lets negative counts through, so none is refused at this point.
    auto stock = parseImportInt(stockCell);
    if (!stock) return fail(fmt::format("invalid stock value {}", quoteImportText(stockCell)));
    auto minStock = parseImportInt(minCell);
    if (!minStock) return fail(fmt::format("invalid min stock value {}", quoteImportText(minCell)));
    // Left unset for a blank cell, so newVariant() can tell no entry from an entered 0.
    if (!stockCell.empty()) v.stock = *stock;
    if (!minCell.empty()) v.minStock = *minStock;
  }
  NV_ASSIGN_OR_RETURN(v.addons, parseImportAddons(row.cell(ImportColumn::Addons), multiplier));
  return ok();
}

// The category a row names, found by name or created (it stays even when the row fails later).
std::optional<std::string> rowCategory(repository::CategoryRepository& categories, int64_t licenseId,
                                       const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // Any failed lookup leads to an attempt to create the category. If that fails as well, the row
  // goes on as one without a category.
  if (auto found = categories.GetByName(licenseId, *name)) return found->id;
  model::Category c;
  c.licenseId = licenseId;
  c.name = *name;
  if (categories.Create(c)) return c.id;
  return std::nullopt;
}

std::string rowMetadata(const ImportRow& row) {
  nlohmann::json metadata = nlohmann::json::object();
  if (std::string brand = row.cell(ImportColumn::Brand); !brand.empty()) metadata["brand"] = brand;
  // The weight is kept as the text of the cell, not parsed. With neither value present the result
  // is an empty JSON object.
  if (std::string weight = row.cell(ImportColumn::Weight); !weight.empty()) metadata["weight"] = weight;
  // Invalid UTF-8 in a cell is replaced rather than refused.
  return metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ProductVariant newVariant(const ImportRow& row, const RowValues& values, int64_t licenseId, int64_t multiplier,
                          bool isDefault) {
  ProductVariant v;
  v.name = values.variant.empty() ? "Default" : values.variant;
  v.isActive = true;
  v.isDefault = isDefault;
  v.licenseId = licenseId;
  const std::string unit = row.cell(ImportColumn::Unit);
  v.unit = unit.empty() ? "pcs" : unit;
  v.sellingPrice = values.sellingPrice;
  // An unreadable or overflowing cost does not refuse the row, unlike the selling price; it
  // becomes 0, as a blank one does.
  v.costPrice = minorUnits(row.cell(ImportColumn::CostPrice), multiplier).value_or(0);
  if (std::string barcode = row.cell(ImportColumn::Barcode); !barcode.empty()) v.barcode = std::move(barcode);
  // Either cell is enough to attach an inventory record, and the other value is then 0: a blank
  // stock with a minimum of 5 gives stock 0 and alert level 5. With both blank the variant has no
  // record.
  if (values.stock || values.minStock) {
    model::Inventory inv;
    inv.licenseId = licenseId;
    inv.stock = values.stock.value_or(0);
    inv.minStockAlert = values.minStock.value_or(0);
    v.inventory = std::move(inv);
  }
  return v;
}

std::vector<ProductAddon> newAddons(const std::vector<ImportAddon>& listed, int64_t licenseId) {
  std::vector<ProductAddon> out;
  for (const auto& a : listed) {
    ProductAddon addon;
    addon.licenseId = licenseId;
    addon.name = a.name;
    addon.price = a.price;
    addon.isActive = true;
    // The size before the push numbers the add-ons 0, 1, 2 in the order of the cell.
    addon.displayOrder = static_cast<int64_t>(out.size());
    out.push_back(std::move(addon));
  }
  return out;
}

// A new product with the row's variant as its default.
Status createFromRow(ProductService& products, const ImportRow& row, const RowValues& values,
                     const std::optional<std::string>& categoryId, int64_t licenseId, int64_t multiplier,
                     Product& p) {
  const bool track = parseImportBool(row.cell(ImportColumn::TrackInventory));
  p.licenseId = licenseId;
  p.name = values.name;
  p.categoryId = categoryId;
  // Falls back to the selling price when the cell is blank, unreadable or too large.
  p.basePrice = minorUnits(row.cell(ImportColumn::BasePrice), multiplier).value_or(values.sellingPrice);
  p.inventoryMode = track ? model::InventoryModeTrack : model::InventoryModeIgnore;
  p.trackInventory = track;
  p.metadata = rowMetadata(row);
  p.isActive = true;
  if (std::string image = row.cell(ImportColumn::Image); !image.empty()) p.imageUrl = std::move(image);
  // Each product is created with exactly this one variant, which is why it is marked as the
  // default.
  p.productVariants = std::vector<ProductVariant>{newVariant(row, values, licenseId, multiplier, true)};
  if (!values.addons.empty()) p.productAddons = newAddons(values.addons, licenseId);
  return products.Create(p);
}

}  // namespace

Result<ImportCounts> importFromExcel(ProductService& products, repository::CategoryRepository& categories,
                                     int64_t licenseId, std::string_view workbookBytes) {
  auto book = xlsx::Workbook::Open(workbookBytes);
  if (!book) return fail("failed to open excel: " + book.error());
  NV_ASSIGN_OR_RETURN(std::vector<xlsx::Row> rows, getImportRows(*book));
  // One row for the headers and at least one below it.
  if (rows.size() < 2) return fail("excel file is empty or missing data rows");
  const ImportHeaderMap map = mapHeaders(rows[0]);
  if (!map[static_cast<std::size_t>(ImportColumn::Name)]) return fail("mandatory 'Name' column missing");
  if (!map[static_cast<std::size_t>(ImportColumn::Price)]) return fail("mandatory 'Price' column missing");

  ProductIndex index;
  // Loaded once before the loop; from then on the index is kept current by adding each product
  // created.
  NV_ASSIGN_OR_RETURN(std::vector<Product> existing, products.GetAll(licenseId));
  for (const auto& p : existing) index.add(p);
  const int64_t multiplier = config::GetCurrencyMultiplier();

  ImportCounts counts;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rowIsBlank(rows[i])) continue;
    const ImportRow row(rows[i], map);
    ImportRowResult result;
    // Counted from 1 with the header as row 1, so index 1 is reported as row 2. Skipped blank rows
    // still advance the number.
    result.row = static_cast<int64_t>(i + 1);
    result.name = row.cell(ImportColumn::Name);
    result.variant = row.cell(ImportColumn::Variant);
    // The lambda gives the early returns of the macros somewhere to end, so a failing row leaves
    // only this block and not the import.
    Status outcome = [&]() -> Status {
      NV_ASSIGN_OR_RETURN(RowValues values, readRow(row, multiplier));
      const std::optional<std::string> categoryId = rowCategory(categories, licenseId, values.categoryName);
      NV_TRY(readRowRest(row, multiplier, values));
      // A product the catalogue holds keeps what the shop has recorded on it (its counted
      // stock, its prices): the import only adds products.
      if (index.holds(categoryId, values.name)) return fail(alreadyInCatalogue(categoryId.has_value()));
      Product p;
      NV_TRY(createFromRow(products, row, values, categoryId, licenseId, multiplier, p));
      // Added only after the creation succeeded, so a failed row does not block a later corrected
      // one. A later row with the same name and category is refused even when its variant differs.
      index.add(p);
      return ok();
    }();
    if (!outcome) {
      ++counts.failed;
      // The log keeps the original message, while the result carries the reworded reason.
      log::info("[IMPORT ERROR] Row {}: {}", i + 1, outcome.error().message());
      result.status = kRowFailed;
      result.reason = reasonInWords(outcome.error().message(), row);
    } else {
      ++counts.success;
      result.status = kRowCreated;
    }
    counts.rows.push_back(std::move(result));
  }
  // Returned as a success even when every row failed; the caller has to look at the counts. Blank
  // rows appear in neither count.
  return counts;
}

}  // namespace norvale::service

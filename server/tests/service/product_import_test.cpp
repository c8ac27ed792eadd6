// The reading rules of the spreadsheet import: header names, numbers, flags and quoting.

#include <gtest/gtest.h>

#include "service/product_import.h"

namespace norvale::service {
namespace {

// Lower-cases a header and turns each run of other characters into one space, then trims the ends.
// That is why the two bytes of the accented letter leave a single gap, and why a header of
// underscores alone ends up empty.
TEST(ImportRules, HeadersNormalizeAndMatchTheirColumn) {
  for (const auto& [raw, normalized] : std::vector<std::pair<std::string, std::string>>{
           {"Selling_Price", "selling price"},
           {"  selling-price ", "selling price"},
           {"SELLING PRICE", "selling price"},
           {"Barcode/SKU", "barcode sku"},
           {"Caf\xC3\xA9 name", "caf name"},  // a letter outside a-z separates
           {"__", ""}}) {
    EXPECT_EQ(normalizeImportHeader(raw), normalized) << raw;
  }

  const auto map = mapHeaders({"Barcode/SKU", "Product", "Rate", "Qty", "Group", "item name", "Track_Stock"});
  // The map is indexed by the enumerator's value and holds an optional position, so a column that
  // no header names stays unset instead of pointing at position 0.
  auto at = [&](ImportColumn c) { return map[static_cast<std::size_t>(c)]; };
  EXPECT_EQ(at(ImportColumn::Name), 1u);  // the leftmost match wins
  EXPECT_EQ(at(ImportColumn::Price), 2u);
  EXPECT_EQ(at(ImportColumn::Stock), 3u);
  EXPECT_EQ(at(ImportColumn::Category), 4u);
  EXPECT_EQ(at(ImportColumn::TrackInventory), 6u);
  EXPECT_FALSE(at(ImportColumn::Barcode));  // "barcode sku" is no synonym
  EXPECT_FALSE(at(ImportColumn::CostPrice));
}

// Scaling works on the decimal digits: 2.675 times 100 is exactly 267.5 and rounds to 268, while
// 0.125 and -0.125 give 13 and -13. The upper limit applies after scaling: 92233720368547759 fits
// in 64 bits, but a hundred times that does not.
TEST(ImportRules, AmountsAreExactMinorUnitsHalvesAwayFromZero) {
  struct Case {
    std::string text;
    int64_t multiplier;
    std::optional<int64_t> minor;  // none: the text is not a number, or too large
  };
  const std::vector<Case> cases = {
      {"AED 2.50", 100, 250},
      {"12,5", 100, 12500},  // a comma is a thousands separator
      {"$1,234.56", 100, 123456},
      {"\xE2\x82\xAC"
       "3",
       1000, 3000},
      {"\xC2\xA3"
       "0.5",
       100, 50},
      {"2.675", 100, 268},  // exact: no binary fraction drops it to 267
      {"1.005", 100, 101},
      {"0.125", 100, 13},
      {"-0.125", 100, -13},
      {"1e3", 100, 100000},
      {"2.5E-1", 100, 25},
      {".5", 1, 1},
      {"7.", 1, 7},
      {"+4", 1, 4},
      {"1e-400", 100, 0},
      {"92233720368547759", 100, std::nullopt},  // beyond 64 bits in minor units
      {"1e30", 100, std::nullopt},
      {"", 100, std::nullopt},
      {"abc", 100, std::nullopt},
      {"1.2.3", 100, std::nullopt},
      {"inf", 100, std::nullopt},
      {"nan", 100, std::nullopt},
      {"0x10", 100, std::nullopt},
      {"1e", 100, std::nullopt},
      {"--1", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    auto n = parseImportFloat(c.text);
    // A text that does not parse and a number that does not fit both end as an empty value here,
    // so the table does not tell which of the two steps refused it.
    std::optional<int64_t> minor = n ? n->scaled(c.multiplier) : std::nullopt;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
  EXPECT_EQ(parseImportFloat("  ").error().message(), "empty numeric value");
  // The sign is asked of the parsed number, before scaling: -0.001 at 100 would round to 0 and its
  // sign would be lost. A negative zero does not count as negative.
  EXPECT_TRUE(parseImportFloat("-0.001")->isNegative());
  EXPECT_FALSE(parseImportFloat("-0")->isNegative());
}

// A blank cell is 0 for a whole number, whereas the same blank is an error to parseImportFloat.
TEST(ImportRules, WholeNumbersAndFlags) {
  for (const auto& [text, value] : std::vector<std::pair<std::string, int64_t>>{
           {"", 0}, {"  ", 0}, {"2.5", 3}, {"-2.5", -3}, {"2.4", 2}, {"1,000", 1000}}) {
    auto v = parseImportInt(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(*v, value) << text;
  }
  EXPECT_FALSE(parseImportInt("many"));
  EXPECT_FALSE(parseImportInt("1e40"));

  for (const char* yes : {"1", "y", "Y", " on ", "YES", "True"}) EXPECT_TRUE(parseImportBool(yes)) << yes;
  // The whole word must match, so "tracked" is not taken for "true". Text that is not recognised
  // reads as false and raises no error.
  for (const char* no : {"", "0", "n", "no", "false", "tracked"}) EXPECT_FALSE(parseImportBool(no)) << no;
}

// Valid UTF-8 passes through unchanged. A control byte without a short escape, or a byte that
// cannot occur in UTF-8 such as 0xFF, is written as two lower-case hex digits.
TEST(ImportRules, CellsAreQuotedWithEscapes) {
  EXPECT_EQ(quoteImportText(""), "\"\"");
  EXPECT_EQ(quoteImportText("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quoteImportText("x\ty\n"), "\"x\\ty\\n\"");
  EXPECT_EQ(quoteImportText("\x01"), "\"\\x01\"");
  EXPECT_EQ(quoteImportText("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(quoteImportText("\xFF"), "\"\\xff\"");
}

}  // namespace
}  // namespace norvale::service

// Line pricing and tax: the settings readers, exact rate parsing, the rounding of
// inclusive and exclusive tax, and the pricing of lines from the catalogue.

#include "service/sale/pricing.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

using service::globalTaxRateBP;
using service::lineTax;
using service::parsePercentToBasisPoints;

// Pins down how an order line gets its price and tax, from the pure arithmetic up to lines priced
// from a database. Percent text becomes basis points, lineTax turns a total and a rate into tax,
// and prepareItems combines both with the settings and the catalogue, filling the items it is
// given in place. The first two tests need no store; the rest write settings or change catalogue
// rows and then price lines again. Cases within one test share a database, so whatever one case
// writes stays there for the next unless it is replaced or deleted.
TEST(PercentParsing, ReadsDecimalTextExactly) {
  // One percent is 100 basis points, and what lies beyond the second decimal is cut off, not
  // rounded: 12.345 gives 1234 and 0.009 gives 0. 8.2 has to be read as decimal text, since 8.2 *
  // 100 in binary floating point falls just short of 820 and would be cut to 819.
  // 92233720368547758.07 is exactly the largest int64_t once scaled, and one hundredth more is
  // refused. Too small an exponent gives 0, too large a one gives no value.
  const std::vector<std::pair<const char*, std::optional<int64_t>>> cases{
      {"5", 500},
      {"7.5", 750},
      {"8.2", 820},
      {"12.345", 1234},
      {"0.01", 1},
      {"0.009", 0},
      {"+5", 500},
      {"-5", -500},
      {".5", 50},
      {"5.", 500},
      {"1e1", 1000},
      {"8.2E-1", 82},
      {"1e-400", 0},
      {"0", 0},
      {"000.25", 25},
      {"92233720368547758.07", std::numeric_limits<int64_t>::max()},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e", std::nullopt},
      {"5%", std::nullopt},
      {"1e400", std::nullopt},
      {"92233720368547758.08", std::nullopt},
  };
  // The quotes around the text make " 5", "5 " and the empty string distinguishable in a failure
  // message.
  for (const auto& [text, want] : cases) EXPECT_EQ(parsePercentToBasisPoints(text), want) << '"' << text << '"';
}

// Inclusive tax is the total less its net, where net is total * 10000 / (10000 + rate) rounded
// half up. For 1000 at 500 the net is 952.38, so 952, and the tax is 48. Exclusive tax is total *
// rate / 10000, truncated. Rounding the net up makes inclusive tax fall at a half: a total of 3 at
// 10000 has net 2 and tax 1. A rate of zero or below gives no tax.
TEST(LineTax, RoundsAsNamedAtTheHalves) {
  struct Case {
    int64_t total, rate;
    bool inclusive;
    int64_t tax;
  };
  const std::vector<Case> cases{
      {1050, 500, true, 50},   // net 1000
      {1050, 500, false, 52},  // 52.5 truncated
      {1000, 500, true, 48},   // net 952.38 → 952
      {3, 10000, true, 1},     // net 1.5 rounds up to 2
      {5, 10000, true, 2},     // net 2.5 rounds up to 3
      {1, 10000, true, 0},     // net 0.5 rounds up to 1
      {3, 5000, false, 1},     // 1.5 truncated
      {1, 9999, false, 0},     // 0.9999 truncated
      {0, 500, true, 0},      {0, 500, false, 0}, {1000, 0, false, 0}, {1000, -5, true, 0},
  };
  for (const auto& c : cases) {
    auto tax = lineTax(c.total, c.rate, c.inclusive);
    ASSERT_TRUE(tax);
    EXPECT_EQ(*tax, c.tax) << c.total << " at " << c.rate << (c.inclusive ? " inclusive" : " exclusive");
  }
  // At 10000 the tax equals the total, so the largest int64_t must still come out exactly although
  // total * rate does not fit in 64 bits. At 20000 the tax itself would be twice that limit, so no
  // value is returned.
  EXPECT_EQ(*lineTax(std::numeric_limits<int64_t>::max(), 10000, false), std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(lineTax(std::numeric_limits<int64_t>::max(), 20000, false));
}

using PricingTest = OrderStoreTest;

TEST_F(PricingTest, SettingsReadersFollowTheirOwnWords) {
  // Read before this test writes any setting, so these are the defaults for absent rows.
  EXPECT_EQ(service::getTaxMethodStatic(db()), "exclusive");
  EXPECT_FALSE(service::allowManualPriceChange(db()));
  EXPECT_EQ(globalTaxRateBP(db()), 0);

  // The value is lower-cased but not trimmed, and a stored empty string comes back empty instead
  // of falling back to "exclusive".
  for (const auto& [value, want] : std::vector<std::pair<std::string, std::string>>{
           {"INCLUSIVE", "inclusive"}, {" inclusive", " inclusive"}, {"", ""}, {"Exclusive", "exclusive"}}) {
    setting("tax_method", value);
    EXPECT_EQ(service::getTaxMethodStatic(db()), want) << value;
  }
  for (const auto& [value, want] : std::vector<std::pair<std::string, bool>>{
           {"true", true}, {"YES", true}, {"1", true}, {"0", false}, {"on", false}, {" true", false}, {"", false}}) {
    setting("allow_manual_price_change", value);
    EXPECT_EQ(service::allowManualPriceChange(db()), want) << value;
  }
  struct RateCase {
    std::string enable, rate;
    int64_t want;
  };
  // This switch reads "yes" as off, although the manual price switch accepts YES. Rate text that
  // does not parse, including " 5" with its leading blank, counts as 0 instead of failing the
  // sale.
  for (const auto& c : std::vector<RateCase>{{"yes", "5", 0},
                                             {"TRUE", "5", 500},
                                             {"1", "8.2", 820},
                                             {"true", "12.345", 1234},
                                             {"true", "", 0},
                                             {"true", "   ", 0},
                                             {"true", " 5", 0},
                                             {"true", "five", 0},
                                             {"false", "5", 0}}) {
    setting("enable_tax", c.enable);
    setting("tax_rate", c.rate);
    EXPECT_EQ(globalTaxRateBP(db()), c.want) << c.enable << " / '" << c.rate << "'";
  }
}

TEST_F(PricingTest, LinesArePricedFromTheCatalogue) {
  // A non-empty error selects the failure branch, where only the message is compared; the zeros
  // and empty names in those cases are placeholders for the positional initialisers.
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    model::OrderItem line;
    // expected, when the line prices
    int64_t price = 0, total = 0, tax = 0;
    std::string productName;
    std::optional<std::string> variantName;
    // expected, when it fails
    std::string error;
  };
  const std::map<std::string, std::string> globalFive{{"enable_tax", "TRUE"}, {"tax_rate", "5"}};
  // insert keeps a key that is already present, so on a clash the first map wins.
  auto with = [](std::map<std::string, std::string> a, const std::map<std::string, std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  // Add-on quantities count for the whole line and are not multiplied by its quantity: 3 * 400 + 2
  // * 50 = 1300, taxed at 500 to 65. Inclusive tax on 1200 at 500 has a net of 1142.86, so 1143,
  // and the tax is 57 where exclusive gives 60. The large variant is taxed without any global
  // rate, so its 60 comes from the tax group. When a variant belongs to another product, the name
  // and tax follow the variant.
  const std::vector<Case> cases{
      {"price 0 takes the catalogue price", {}, line("p-plain", 2), 1000, 2000, 0, "Tea", {}},
      {"catalogue price passes without the switch", {}, line("p-plain", 1, 1000), 1000, 1000, 0, "Tea", {}},
      {"lower price refused", {}, line("p-plain", 1, 900), 0, 0, 0, "", {}, "Manual price change is not allowed"},
      {"higher price refused",
       {{"allow_manual_price_change", "no"}},
       line("p-plain", 1, 1100),
       0,
       0,
       0,
       "",
       {},
       "Manual price change is not allowed"},
      {"manual price allowed by YES",
       {{"allow_manual_price_change", "YES"}},
       line("p-plain", 1, 900),
       900,
       900,
       0,
       "Tea",
       {}},
      {"negative manual price",
       {{"allow_manual_price_change", "1"}},
       line("p-plain", 1, -5),
       0,
       0,
       0,
       "",
       {},
       "item price cannot be negative"},
      {"default variant prices a line without variant", {}, line("p-sized", 1), 1200, 1200, 60, "Juice", "Large"},
      {"zero-rate group falls back to the global rate", globalFive, line("p-sized", 1, 0, "v-small"), 800, 800, 40,
       "Juice", "Small"},
      {"inclusive with the global rate", with(globalFive, {{"tax_method", "INCLUSIVE"}}),
       line("p-sized", 1, 0, "v-small"), 800, 800, 38, "Juice", "Small"},
      {"inclusive with the group rate",
       {{"tax_method", "inclusive"}},
       line("p-sized", 1, 0, "v-large"),
       1200,
       1200,
       57,
       "Juice",
       "Large"},
      {"inclusive with a blank is exclusive",
       {{"tax_method", " inclusive"}},
       line("p-sized", 1, 0, "v-large"),
       1200,
       1200,
       60,
       "Juice",
       "Large"},
      {"global rate 8.2 is 820 basis points",
       {{"enable_tax", "1"}, {"tax_rate", "8.2"}},
       line("p-plain", 1),
       1000,
       1000,
       82,
       "Tea",
       {}},
      {"add-ons add to the total and are taxed with it",
       with(globalFive, {{"allow_manual_price_change", "true"}}),
       line("p-plain", 3, 400, {}, {addon("a-cheese", 2)}),
       400,
       1300,
       65,
       "Tea",
       {}},
      {"variant of another product names the variant's product",
       {},
       line("p-plain", 1, 0, "v-large"),
       1200,
       1200,
       60,
       "Juice",
       "Large"},
      {"missing add-on",
       {},
       line("p-plain", 1, 0, {}, {addon("a-none", 1)}),
       0,
       0,
       0,
       "",
       {},
       "failed to fetch addon a-none: record not found"},
      {"missing variant",
       {},
       line("p-plain", 1, 0, "v-none"),
       0,
       0,
       0,
       "",
       {},
       "failed to fetch variant v-none: record not found"},
      {"missing product", {}, line("p-none", 1), 0, 0, 0, "", {}, "failed to fetch product p-none: record not found"},
      {"quantity 0", {}, line("p-plain", 0), 0, 0, 0, "", {}, "item quantity must be greater than zero"},
      {"negative quantity", {}, line("p-plain", -2), 0, 0, 0, "", {}, "item quantity must be greater than zero"},
      {"add-on quantity 0",
       {},
       line("p-plain", 1, 0, {}, {addon("a-cheese", 0)}),
       0,
       0,
       0,
       "",
       {},
       "addon quantity must be greater than zero"},
      {"no product id", {}, line("", 1), 0, 0, 0, "", {}, "product ID is required for all items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are deleted, not blanked, because an empty tax_method reads differently from an absent
    // one. Without this, a case that lists no settings would inherit those of an earlier case.
    ASSERT_TRUE(
        db().exec("DELETE FROM `configs` WHERE `key` IN ('tax_method', 'allow_manual_price_change', "
                  "'enable_tax', 'tax_rate')"));
    for (const auto& [k, v] : c.settings) setting(k, v);
    std::vector<model::OrderItem> items{c.line};
    auto st = service::prepareItems(db(), kLicense, "order-1", items);
    if (!c.error.empty()) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace above
      // names the one that stopped it.
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(st) << st.error().message();
    const auto& l = items.front();
    // price is the unit price without add-ons: it stays 400 in the add-on case while the total
    // reaches 1300.
    EXPECT_EQ(l.price, c.price);
    EXPECT_EQ(l.salePrice, c.price);
    EXPECT_EQ(l.total, c.total);
    EXPECT_EQ(l.taxAmount, c.tax);
    EXPECT_EQ(l.productName, c.productName);
    EXPECT_EQ(l.variantName, c.variantName);
    // The variant id stays as it was sent. A line priced by the default variant gets the name
    // "Large" but no variant id is filled in.
    EXPECT_EQ(l.variantId, c.line.variantId);
    EXPECT_EQ(l.discountAmount, 0);
  }
}

TEST_F(PricingTest, PricingFillsIdsAndAddOnRows) {
  std::vector<model::OrderItem> items{line("p-plain", 1, 0, {}, {addon("a-sauce", 3)})};
  // The catalogue price of 30 must win: 1000 + 3 * 30 = 1090, where the sent price would give
  // 1003.
  items.front().addons->front().price = 1;  // a price sent with an add-on is not used
  ASSERT_TRUE(service::prepareItems(db(), kLicense, "order-1", items));
  const auto& l = items.front();
  // The id is generated, so only its length can be compared.
  EXPECT_EQ(l.id.size(), 36u);
  EXPECT_EQ(l.orderId, "order-1");
  EXPECT_EQ(l.licenseId.value, kLicense);
  const auto& a = l.addons->front();
  EXPECT_EQ(a.id.size(), 36u);
  // The add-on row points at the generated id of its line, so that id has to exist before the
  // add-on rows are complete.
  EXPECT_EQ(a.orderItemId, l.id);
  EXPECT_EQ(a.licenseId.value, kLicense);
  EXPECT_EQ(a.price, 30);
  EXPECT_EQ(a.total, 90);
  EXPECT_EQ(a.addonName, "Sauce");
  EXPECT_EQ(l.total, 1090);
}

// Catalogue rows are kept in memory between sales: every change to them prices the next
// line, and a change made inside the sale's own transaction prices its lines at once.
TEST_F(PricingTest, TheNextLineIsPricedFromTheChangedCatalogue) {
  // Works on its own one-item vector because prepareItems changes lines in place. It takes the
  // connection as a parameter so that a line can also be priced inside an open transaction. EXPECT
  // is used since ASSERT cannot return from a lambda that yields a value.
  auto price = [&](db::Db tx, model::OrderItem item) {
    std::vector<model::OrderItem> items{std::move(item)};
    EXPECT_TRUE(service::prepareItems(tx, kLicense, "order-1", items));
    return items.front();
  };
  // These first sales read the rows before they change; without them, the later checks could not
  // reveal a stale copy.
  auto large = price(db(), line("p-sized", 1));
  EXPECT_EQ(large.total, 1200);
  EXPECT_EQ(large.taxAmount, 60);
  EXPECT_EQ(price(db(), line("p-plain", 1, 0, {}, {addon("a-sauce", 1)})).total, 1030);

  // One row changes in each of the four tables that feed a price. The large juice then costs 1500
  // with tax 1500 * 1000 / 10000 = 150, and tea with one sauce costs 1000 + 40.
  ASSERT_TRUE(db().exec("UPDATE product_variants SET selling_price = 1500 WHERE id = 'v-large'"));
  ASSERT_TRUE(db().exec("UPDATE product_tax_groups SET tax_rate = 1000 WHERE id = 'tg-5'"));
  ASSERT_TRUE(db().exec("UPDATE products SET name = 'Fresh juice' WHERE id = 'p-sized'"));
  ASSERT_TRUE(db().exec("UPDATE product_addons SET price = 40 WHERE id = 'a-sauce'"));
  large = price(db(), line("p-sized", 1));
  EXPECT_EQ(large.total, 1500);
  EXPECT_EQ(large.taxAmount, 150);
  EXPECT_EQ(large.productName, "Fresh juice");
  EXPECT_EQ(price(db(), line("p-plain", 1, 0, {}, {addon("a-sauce", 1)})).total, 1040);

  // The transaction fails on purpose. Inside it the new default, "Small", must already apply;
  // after the rollback "Large" must be back, so nothing read from the uncommitted rows may outlive
  // the transaction.
  ASSERT_FALSE(db().Transaction([&](db::Db tx) -> Status {
    // A single statement moves the default: the comparison is true for v-small and false for the
    // product's other variants.
    NV_TRY(tx.exec("UPDATE product_variants SET is_default = (id = 'v-small') WHERE product_id = 'p-sized'"));
    EXPECT_EQ(price(tx, line("p-sized", 1)).variantName, "Small");
    return fail(Error::internal("roll back"));
  }));
  EXPECT_EQ(price(db(), line("p-sized", 1)).variantName, "Large");
}

// A removed product has to give the same wording as an id that was never in the catalogue, such as
// p-none in the pricing table.
TEST_F(PricingTest, DeletedCatalogueRecordsAreNotFound) {
  ASSERT_TRUE(db::remove<model::Product>(db(), db::where("id = ?", "p-gone")));
  std::vector<model::OrderItem> items{line("p-gone", 1)};
  auto st = service::prepareItems(db(), kLicense, "o", items);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to fetch product p-gone: record not found");
}

}  // namespace
}  // namespace norvale::orders_test

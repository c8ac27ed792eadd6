// The product report's sums: lines of the counted orders grouped by product, name and
// variant, summed as wide_sum() sums, best selling first with every tie settled.

#include "repository/queries/reports.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

using repository::queries::ProductSales;

// The clock is set to the same day that report() asks for, so the orders created by sold() fall
// within its period.
class ProductSalesTest : public OrderStoreTest {
 protected:
  ProductSalesTest() { clockAt(2025, 3, 10); }

  // An order of one line whose stored figures are then set as given.
  void sold(const std::string& productId, const std::string& name, std::optional<std::string> variant, int64_t quantity,
            int64_t total, std::optional<int64_t> discount, const std::string& status = "completed") {
    const model::Order o = createOrder({line("p-plain", 1)});
    auto changed = db().exec(
        "UPDATE order_items SET product_id = ?, product_name = ?, variant_name = ?, quantity = ?, total = ?, "
        "discount_amount = ? WHERE order_id = ?",
        db::params(productId, name, variant, quantity, total, discount, o.id));
    ASSERT_TRUE(changed && *changed == 1);
    ASSERT_TRUE(db().exec("UPDATE orders SET status = ? WHERE id = ?", db::params(status, o.id)));
  }

  std::vector<ProductSales> report() {
    // The period runs from local midnight to 86399 seconds later, which is 23:59:59. A failed
    // query is reported and gives an empty list, so the comparison in the test still runs.
    const Time day = Time::fromLocalCivil(CivilTime{2025, 3, 10, 0, 0, 0, 0});
    auto rows = repository::queries::productSales(
        db(), repository::queries::ReportPeriod{.licenseId = kLicense, .start = day, .end = day.addSeconds(86399)});
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    return rows ? *rows : std::vector<ProductSales>{};
  }
};

// Writes each row as product/name/variant:quantity:sales and a space, hence the space at the end
// of the expected text. A missing variant and an empty one look the same here.
std::string describe(const std::vector<ProductSales>& rows) {
  std::string text;
  for (const auto& r : rows)
    text += r.productId + "/" + r.productName + "/" + r.variantName + ":" + std::to_string(r.quantity) + ":" +
            std::to_string(r.sales) + " ";
  return text;
}

TEST_F(ProductSalesTest, LinesAreGroupedAndOrderedBySalesQuantityProductNameAndVariant) {
  sold("p-plain", "Tea", "Large", 5, 6000, 1000);  // 5000
  sold("p-plain", "Tea", "Small", 5, 3000, 0);     // 3000 of 5
  sold("p-sized", "Cake", std::nullopt, 2, 3000, 0);
  sold("p-sized", "Bun", std::nullopt, 1, 1000, 0);  // ties on sales and quantity: product
  sold("p-plain", "Bun", std::nullopt, 1, 1000, 0);
  sold("p-gone", "Scone", "", 1, 500, 0);  // then name
  sold("p-gone", "Biscuit", "", 1, 500, 0);
  sold("p-plain", "Jam", "", 1, 400, 0);  // then variant: none, empty, named
  sold("p-plain", "Jam", std::nullopt, 1, 400, 0);
  sold("p-plain", "Jam", "A", 1, 400, 0);
  sold("p-plain", "Soup", std::nullopt, 2, 300, 0);             // lines of one group add up
  sold("p-plain", "Soup", std::nullopt, 1, 900, std::nullopt);  // no discount: no sales, its units count
  sold("p-plain", "Soup", std::nullopt, 1, 100, 0, "voided");   // not counted
  sold("p-plain", "Soup", std::nullopt, 1, 100, 0, "cancelled");

  // Sales are total less discount, so Tea/Large is 6000 - 1000 = 5000. Small comes before Cake at
  // equal sales because it sold 5 against 2. Two Jam rows without a visible variant show that a
  // missing and an empty variant are separate groups. Soup has 2 + 1 = 3 units but only 300 in
  // sales, as the line without a discount adds none.
  EXPECT_EQ(describe(report()),
            "p-plain/Tea/Large:5:5000 p-plain/Tea/Small:5:3000 p-sized/Cake/:2:3000 p-plain/Bun/:1:1000 "
            "p-sized/Bun/:1:1000 p-gone/Biscuit/:1:500 p-gone/Scone/:1:500 p-plain/Jam/:1:400 p-plain/Jam/:1:400 "
            "p-plain/Jam/A:1:400 p-plain/Soup/:3:300 ");
}

TEST_F(ProductSalesTest, SumsPastTheIntegerRangeAreHeldToIt) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Each figure fits in 64 bits by itself and only the sums pass the limit: 9e18 + 9e18 is 1.8e19,
  // against a maximum of about 9.22e18, and the quantity goes 5 past it.
  sold("p-plain", "Gold", std::nullopt, kMax, 9'000'000'000'000'000'000, 0);
  sold("p-plain", "Gold", std::nullopt, 5, 9'000'000'000'000'000'000, 0);
  // Each line's sales are 0 - 9e18, so the group's sum passes the lower limit and must stop at the
  // minimum instead of wrapping round to a positive number.
  sold("p-sized", "Refund", std::nullopt, 1, 0, 9'000'000'000'000'000'000);
  sold("p-sized", "Refund", std::nullopt, 1, 0, 9'000'000'000'000'000'000);

  const auto rows = report();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].productName, "Gold");
  EXPECT_EQ(rows[0].quantity, kMax);
  EXPECT_EQ(rows[0].sales, kMax);
  EXPECT_EQ(rows[1].productName, "Refund");
  EXPECT_EQ(rows[1].quantity, 2);
  EXPECT_EQ(rows[1].sales, std::numeric_limits<int64_t>::min());
}

}  // namespace
}  // namespace norvale::orders_test

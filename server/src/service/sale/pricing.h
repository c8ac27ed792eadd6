#pragma once
// Pricing: every order line the server stores is priced here from the catalogue, with
// its tax, and every order's totals are added up here from its lines; integer arithmetic
// in minor units, tax rates in basis points (100 = 1 %). The store settings it rests on
// are read on the caller's transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"

namespace norvale::service {

inline constexpr char kTaxMethodInclusive[] = "inclusive";
inline constexpr char kTaxMethodExclusive[] = "exclusive";

// The `tax_method` setting in lower case (not trimmed); "exclusive" when there is no
// row or it cannot be read. Only exactly "inclusive" means prices contain the tax.
std::string getTaxMethodStatic(db::Db tx);

// The `allow_manual_price_change` switch: "true" or "yes" in any case, or exactly "1".
bool allowManualPriceChange(db::Db tx);

// The global tax rate in basis points: `tax_rate` (a percentage in decimal text) when
// `enable_tax` is "true" in any case or exactly "1", else 0. A rate that is empty or
// does not read as a decimal number gives 0.
int64_t globalTaxRateBP(db::Db tx);

// Reads a percentage written as decimal text ("8.2", "+5", ".5", "1e1") exactly and
// gives it in basis points, truncated toward zero ("8.2" is 820, "12.345" is 1234).
// Nothing else is accepted: no blanks, no "inf" or "nan"; none when the value does
// not fit a 64-bit integer.
std::optional<int64_t> parsePercentToBasisPoints(std::string_view text);

// The tax of a line total at a rate in basis points. Inclusive: the net is the total
// divided by (1 + rate), to the nearest minor unit with halves up, and the tax is the
// rest; exclusive: rate × total, truncated toward zero. Fails only when the result
// does not fit 64 bits.
Result<int64_t> lineTax(int64_t total, int64_t rateBP, bool inclusive);

// Prices the lines in place for the account and order: ids, account and order ids,
// unit and sale price (the catalogue price unless a different price is allowed),
// product and variant names, add-on rows, line total and tax. Writes nothing to the
// store; the first failing line ends the step with its error.
Status prepareItems(db::Db tx, int64_t licenseId, const std::string& orderId, std::vector<model::OrderItem>& items);

// The order's totals from its lines (as loaded with it): each line's total
// (price × quantity + its add-ons' totals, in memory only), the subtotal, the tax, and
// the grand total = subtotal + tax − discount (subtotal − discount when prices include
// the tax), never below 0. The discount is the order's own stored `discountAmount`
// (kept as it is) plus the lines' discounts.
Status computeOrderTotals(model::Order& order, bool taxInclusive);

}  // namespace norvale::service

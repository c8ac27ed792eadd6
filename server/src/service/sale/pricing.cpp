// Pricing: each line priced with its tax from the catalogue, and the order's totals from its lines.

#include "service/sale/pricing.h"

#include <fmt/format.h>

#include <limits>

#include "config/config_store.h"
#include "core/text.h"
#include "db/orm.h"
#include "model/product.h"
#include "repository/queries/lookups.h"
#include "service/money/amount.h"

namespace norvale::service {
namespace {

namespace queries = repository::queries;

using model::OrderItem;

using text::lower;

// The stored text of a setting; none when there is no row or it cannot be read.
std::optional<std::string> setting(db::Db tx, const char* key) {
  auto v = config::GetConfigValue(tx, key);
  if (!v || !v->found) return std::nullopt;
  return v->value;
}

using money::Rounding;
using money::Wide;

Result<int64_t> checked(Wide v) {
  // Amounts are multiplied and added in Wide, and this one range check on the result stands for
  // overflow tests on each step.
  if (auto amount = money::narrow(v)) return *amount;
  return fail("line amount is too large");
}

// The tax rate of a variant's tax group; 0 when it names none or the group cannot be read.
int64_t groupRate(db::Db tx, const std::optional<std::string>& taxGroupId) {
  if (!taxGroupId || taxGroupId->empty()) return 0;
  auto group = queries::taxGroupByID(tx, *taxGroupId);
  // A rate of 0 makes prepareItems fall back to the global rate, so a group that cannot be read
  // does not fail the sale.
  return group ? group->taxRate : 0;
}

std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::string getTaxMethodStatic(db::Db tx) {
  auto v = setting(tx, "tax_method");
  if (!v) return kTaxMethodExclusive;
  return lower(*v);
}

bool allowManualPriceChange(db::Db tx) {
  auto v = setting(tx, "allow_manual_price_change");
  if (!v) return false;
  const std::string l = lower(*v);
  return l == "true" || l == "yes" || *v == "1";
}

int64_t globalTaxRateBP(db::Db tx) {
  auto enabled = setting(tx, "enable_tax");
  if (!enabled || !(lower(*enabled) == "true" || *enabled == "1")) return 0;
  auto rate = setting(tx, "tax_rate");
  if (!rate || text::isBlank(*rate)) return 0;
  // Text that is not a decimal number counts as 0. A negative percentage comes through as it is
  // ("-5" gives -500), and prepareItems taxes only at rates above 0.
  return parsePercentToBasisPoints(*rate).value_or(0);
}

std::optional<int64_t> parsePercentToBasisPoints(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // every digit of the mantissa, the point left out
  int64_t fractionDigits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++fractionDigits;
    } else if (c == '.' && !point) {
      // A second point ends the mantissa, and the check for leftover text then refuses input such
      // as "1.2.3".
      point = true;
    } else {
      break;
    }
  }
  // Refuses an empty text, a lone sign and a lone point, while ".5" and "5." each have a digit and
  // pass.
  if (digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExp = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExp = text[i++] == '-';
    const size_t start = i;
    // The exponent stops growing once it reaches 100000, so a long run of digits cannot overflow
    // it, yet the loop still consumes them all. Such an exponent is far past any that could matter
    // below.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (i == start) return std::nullopt;
    if (negativeExp) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  // value = digits × 10^(exponent − fractionDigits); basis points are 100 × value.
  const size_t firstNonZero = digits.find_first_not_of('0');
  // Zero is settled before the size test, so that "0e999" gives 0 instead of none.
  if (firstNonZero == std::string::npos) return 0;
  // Without its leading zeros, the number of digits tells the size of the value, which the two
  // length tests below rely on.
  digits.erase(0, firstNonZero);
  // The 2 turns percent into basis points. "8.2" has digits 82 and one fraction digit, so shift is
  // 1 and the result 820; "12.345" has shift -1, which drops the 5 and leaves 1234.
  const int64_t shift = exponent - fractionDigits + 2;
  if (shift < 0) {
    const int64_t drop = -shift;  // truncation toward zero drops the last digits
    // Every digit lies below one basis point: "0.001" keeps the digit 1 with shift -1 and gives 0.
    if (drop >= static_cast<int64_t>(digits.size())) return 0;
    digits.resize(digits.size() - static_cast<size_t>(drop));
  } else {
    // A 64-bit integer has at most 19 digits. The test also comes before the zeros are appended,
    // so a huge exponent never builds a huge string.
    if (static_cast<int64_t>(digits.size()) + shift > 19) return std::nullopt;
    digits.append(static_cast<size_t>(shift), '0');
  }
  Wide value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // The branch that drops digits puts no limit on how many remain, so the range is tested after
    // each digit, before the value can outgrow Wide.
    if (value > money::kMinorMax) return std::nullopt;
  }
  // The sign is applied last, which makes the dropped digits truncate toward zero for negative
  // values too: "-12.345" gives -1234.
  return static_cast<int64_t>(negative ? -value : value);
}

Result<int64_t> lineTax(int64_t total, int64_t rateBP, bool inclusive) {
  if (rateBP <= 0) return 0;
  const Wide t = total, r = rateBP;
  if (inclusive) {
    // A total of 1000 at 820 has a net of 924.2, rounded to 924, and a tax of 76. Taking the tax
    // as the rest keeps net and tax adding up to the total exactly.
    const Wide net = money::mulDiv(t, 10000, r + 10000, Rounding::HalfUp);
    return checked(t - net);
  }
  // A total of 1005 at 820 gives 82.41, cut to 82.
  return checked(money::mulDiv(r, t, 10000, Rounding::TowardZero));
}

Status prepareItems(db::Db tx, int64_t licenseId, const std::string& orderId, std::vector<OrderItem>& items) {
  // Settings are read once for all lines: nothing in the transaction changes them.
  const bool inclusive = getTaxMethodStatic(tx) == kTaxMethodInclusive;
  // Both are read when a line first needs them and then kept for the lines that follow.
  std::optional<int64_t> globalRate;
  std::optional<bool> manualAllowed;

  for (auto& item : items) {
    // The id must be set before the add-ons are priced, since each add-on row takes it as its
    // orderItemId.
    if (item.id.empty()) item.id = db::newUuid();
    if (item.productId.empty()) return fail("product ID is required for all items");
    if (item.quantity <= 0) return fail("item quantity must be greater than zero");
    item.licenseId = licenseId;
    item.orderId = orderId;

    int64_t cataloguePrice = 0;
    int64_t rate = 0;
    std::string productName;
    std::optional<std::string> variantName;
    if (item.variantId && !item.variantId->empty()) {
      auto variant = queries::variantByID(tx, *item.variantId);
      if (!variant) return fail(variant.error().wrap(fmt::format("failed to fetch variant {}", *item.variantId)));
      cataloguePrice = variant->sellingPrice;
      auto product = queries::productByID(tx, variant->productId);
      // A product that cannot be read costs only its name here: the price and the tax group come
      // from the variant.
      productName = product ? product->name : variant->name;
      variantName = nonEmpty(variant->name);
      rate = groupRate(tx, variant->taxGroupId);
    } else {
      item.variantId.reset();
      auto product = queries::productByID(tx, item.productId);
      if (!product) return fail(product.error().wrap(fmt::format("failed to fetch product {}", item.productId)));
      cataloguePrice = product->basePrice;
      productName = product->name;
      // The first default variant, in the store's order of the product's variants, sets the price.
      auto byDefault = queries::firstDefaultVariant(tx, product->id);
      // The default variant lends its price, name and tax group, but the line's variantId stays
      // unset. Without a default variant the base price stands; any other failure ends the step,
      // so a read error cannot pass for a missing variant.
      if (byDefault) {
        cataloguePrice = byDefault->sellingPrice;
        variantName = nonEmpty(byDefault->name);
        rate = groupRate(tx, byDefault->taxGroupId);
      } else if (!byDefault.error().isNotFound()) {
        return fail(byDefault.error().wrap(fmt::format("failed to fetch product {}", item.productId)));
      }
    }

    // A price of 0 asks for the catalogue price: with a catalogue price of 500, both 0 and 500 end
    // as 500 and need no permission.
    if (item.price == 0 || item.price == cataloguePrice) {
      item.price = cataloguePrice;
    } else {
      if (!manualAllowed) manualAllowed = allowManualPriceChange(tx);
      if (!*manualAllowed) return fail("Manual price change is not allowed");
      if (item.price < 0) return fail("item price cannot be negative");
    }
    item.salePrice = item.price;
    item.productName = std::move(productName);
    item.variantName = std::move(variantName);

    Wide addonsTotal = 0;
    if (item.addons) {
      for (auto& addon : *item.addons) {
        if (addon.id.empty()) addon.id = db::newUuid();
        if (addon.quantity <= 0) return fail("addon quantity must be greater than zero");
        auto catalogue = queries::addonByID(tx, addon.addonId);
        if (!catalogue) return fail(catalogue.error().wrap(fmt::format("failed to fetch addon {}", addon.addonId)));
        addon.licenseId = licenseId;
        addon.orderItemId = item.id;
        // Price and name are overwritten from the catalogue, so whatever the add-on came in with
        // does not count.
        addon.price = catalogue->price;
        addon.addonName = catalogue->name;
        NV_ASSIGN_OR_RETURN(addon.total, checked(static_cast<Wide>(addon.price) * addon.quantity));
        addonsTotal += addon.total;
      }
    }
    // Add-on quantities are for the whole line, not per unit: 2 units at 500 with 3 add-ons at 100
    // make 1300.
    NV_ASSIGN_OR_RETURN(item.total, checked(static_cast<Wide>(item.price) * item.quantity + addonsTotal));

    // A tax group with a rate of 0 is treated like no group: the global rate applies.
    if (rate <= 0) {
      if (!globalRate) globalRate = globalTaxRateBP(tx);
      rate = *globalRate;
    }
    if (rate > 0) {
      NV_ASSIGN_OR_RETURN(item.taxAmount, lineTax(item.total, rate, inclusive));
    }
  }
  return ok();
}

// The order's own figures are written only after the range checks have passed, so a failure leaves
// them as they were, though line totals may already have been replaced.
Status computeOrderTotals(model::Order& order, bool taxInclusive) {
  Wide subtotal = 0, tax = 0, discount = order.discountAmount;
  if (order.items) {
    for (auto& item : *order.items) {
      Wide total = static_cast<Wide>(item.price) * item.quantity;
      if (item.addons)
        for (const auto& addon : *item.addons) total += addon.total;
      if (total > money::kMinorMax) return fail("order total is too large");
      item.total = static_cast<int64_t>(total);
      subtotal += total;
      tax += item.taxAmount;
      discount += item.discountAmount;
    }
  }
  // With a subtotal of 1000 and a discount of 100, a tax of 76 inside the prices gives 900, while
  // a tax of 82 on top gives 982.
  const Wide grand = taxInclusive ? subtotal - discount : subtotal + tax - discount;
  if (subtotal > money::kMinorMax || tax > money::kMinorMax || grand > money::kMinorMax)
    return fail("order total is too large");
  order.subtotalAmount = static_cast<int64_t>(subtotal);
  order.taxAmount = static_cast<int64_t>(tax);
  // A discount larger than the order gives 0: 1000 plus 82 less 1200 would be -118.
  order.grandTotal = money::atLeastZero(grand);
  return ok();
}

}  // namespace norvale::service

// Which billing layout a shop's configuration asks for, and how each layout is built.
#include "billing/billing_layout.h"

#include "billing/cafeteria_layout.h"
#include "billing/classic_layout.h"
#include "core/money/business_terms.h"

namespace norvale {

// A known layout name wins over the shop type. The comparison is exact, so "Classic" matches no
// name and the shop type decides, as it does for the screen's fallback "default".
BillingLayoutId BillingLayoutResolver::resolveId(const QString& layoutType, const QString& shopType) {
  if (layoutType == QStringLiteral("cafeteria") || layoutType == QStringLiteral("cafeteria_drawer")) {
    return BillingLayoutId::cafeteriaDrawer;
  }
  if (layoutType == QStringLiteral("classic")) return BillingLayoutId::classic;
  return BusinessTerms::isEateryType(shopType) ? BillingLayoutId::cafeteriaDrawer : BillingLayoutId::classic;
}

BillingLayoutDefinition BillingLayoutResolver::resolve(const QString& layoutType, const QString& shopType) {
  BillingLayoutDefinition definition;
  definition.id = resolveId(layoutType, shopType);
  if (definition.id == BillingLayoutId::classic) {
    definition.fullBleed = false;
    // The drawer flag is ignored, and drawerBuilder stays empty; the billing screen tests for that
    // before it builds a drawer.
    definition.builder = [](const BillingLayoutScope& scope, bool) { return makeClassicLayout(scope); };
  } else {
    definition.fullBleed = true;
    definition.builder = [](const BillingLayoutScope& scope, bool) { return makeCafeteriaLayout(scope); };
    // The open flag and the toggle are accepted to fit the signature but not passed on to the
    // drawer.
    definition.drawerBuilder = [](const BillingLayoutScope& scope, bool, std::function<void()>) {
      return makeCafeteriaCartDrawer(scope);
    };
  }
  return definition;
}

}  // namespace norvale

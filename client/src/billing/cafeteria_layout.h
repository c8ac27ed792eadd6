// The cafeteria billing layout: the product area, with the cart panel docked at the right edge.
#pragma once

#include "billing/billing_layout.h"
#include "billing/cafeteria_cart_drawer.h"
#include "billing/cafeteria_product_area.h"
#include "billing/product_lookup.h"

namespace norvale {

BillingLayoutView* makeCafeteriaLayout(const BillingLayoutScope& scope);
BillingLayoutView* makeCafeteriaCartDrawer(const BillingLayoutScope& scope);

}  // namespace norvale

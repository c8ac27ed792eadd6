#pragma once
// The VAT one sale collected, for the money work of the services: the order records'
// own computation (model/order_tax.h), the one function every figure of it comes from.

#include "model/order_tax.h"
#include "service/money/amount.h"

namespace norvale::money {

using model::taxCollected;

}  // namespace norvale::money

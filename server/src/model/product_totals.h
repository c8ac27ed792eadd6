#pragma once
// The store's running ranking of what was sold: for each account, product and line name, the
// quantity of every order line ever written and how many lines there are. Triggers on the
// order lines keep it as lines are inserted, changed or deleted (by this server or any other
// process), so the most-ordered ranking reads a few rows however many lines a store holds.

#include <string>
#include <vector>

#include "model/shift.h"  // StoreTrigger

namespace norvale::model {

inline constexpr char kProductTotalsTable[] = "product_order_totals";

// The table, its triggers, and the statement that fills it again from the order lines (run
// when they are installed).
const std::string& productTotalsTableSql();
const std::vector<StoreTrigger>& productTotalsTriggers();
const std::string& productTotalsRecomputeSql();

}  // namespace norvale::model

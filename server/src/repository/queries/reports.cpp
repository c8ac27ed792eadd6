/*
 * Answers each report question with one SQL statement over an account and a closed period, and
 * folds the rows it gets back into plain structs of integers. Simple totals are summed by the
 * store with wide_sum(). Figures that need the tax a row collected, a split into blocks or a
 * cheaper grouping are summed here row by row in db::WideSum. Placeholders are positional, so a
 * statement's text and its values are built side by side and must stay in the same order, the
 * optional member included. Nothing is kept between calls, and the bounds go in as text in the
 * store's own time form.
 */
#include "repository/queries/reports.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <tuple>

#include "db/wide_sum.h"
#include "model/finance.h"
#include "model/orders.h"

namespace norvale::repository::queries {
namespace {

// Shared by the two purchase statements below, so that the tax figures and the purchase total pick
// the same rows.
const std::string_view kPurchaseReceived = db::textOf(model::PurchaseStatus::Received);

// A bound in the form the store writes its times, so that the text comparison of the
// store's columns orders them as times.
db::Value bound(const Time& t) { return db::toValue(t.inLocal()); }

// An empty id means no member, the same as none. The code that adds a member's condition and the
// code that adds its value both ask this, which keeps the number of placeholders equal to the
// number of values.
bool given(const std::optional<std::string>& staffId) { return staffId && !staffId->empty(); }

// Net sales of one order row: its stored net total when positive, else its grand total
// less what was refunded (0 for a full refund, negative beyond it).
constexpr char kNetOfRow[] =
    "CASE WHEN net_total_amount > 0 THEN net_total_amount ELSE grand_total - refunded_amount END";

// The counted orders of the period.
std::string countedOrders(const ReportPeriod& p) {
  // Begins with " FROM" so that a caller can put its own column list in front. The placeholders
  // run account, start, end, the two excluded statuses, then the member. countedOrderParams()
  // gives the values in that order, and a change to one needs the same change in the other.
  std::string where =
      " FROM orders WHERE license_id = ? AND deleted_at IS NULL AND created_at >= ? AND created_at <= ? "
      "AND status NOT IN (?, ?)";
  if (given(p.staffId)) where += " AND opened_by_user_id = ?";
  return where;
}
db::Params countedOrderParams(const ReportPeriod& p) {
  db::Params params =
      db::params(p.licenseId, bound(p.start), bound(p.end), model::StatusCancelled, model::StatusVoided);
  if (given(p.staffId)) params.push_back(*p.staffId);
  return params;
}

// Values for a condition written as account, start, end, in that order. The member is not among
// them; statements that honour it add it afterwards.
db::Params accountPeriod(const ReportPeriod& p) { return db::params(p.licenseId, bound(p.start), bound(p.end)); }

// Appends " AND <column> = ?" and the member when one is given.
void byMember(const ReportPeriod& p, const char* column, std::string& sql, db::Params& params) {
  // Call it while the text still ends in its WHERE clause, before any GROUP BY or ORDER BY is
  // added. The value goes to the end of the list, so its placeholder has to be the last one of the
  // statement.
  if (!given(p.staffId)) return;
  sql += std::string(" AND ") + column + " = ?";
  params.push_back(*p.staffId);
}

// For a statement that gives one row of base, tax and total in that order. The fields stay zero if
// no row arrives, and a later row would replace an earlier one instead of adding to it.
Result<TaxSums> taxSums(db::Db db, const std::string& sql, const db::Params& params) {
  TaxSums s;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    s = TaxSums{row.getInt(0), row.getInt(1), row.getInt(2)};
    return ok();
  }));
  return s;
}

Result<int64_t> sumOne(db::Db db, const std::string& sql, const db::Params& params) {
  int64_t out = 0;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    out = row.getInt(0);
    return ok();
  }));
  return out;
}

// Takes rows of (type, sum). The sum is assigned, not added, so the statement must group by type.
// A type text that matches no MovementType is dropped, and a type without movements has no key in
// the map.
Result<MovementSums> byType(db::Db db, const std::string& sql, const db::Params& params) {
  MovementSums out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    if (auto type = db::enumOf<model::MovementType>(row.getText(0))) out[*type] = row.getInt(1);
    return ok();
  }));
  return out;
}

}  // namespace

namespace {

// Adds one counted order row to the sums: its grand total, net, tax, discount and refunds.
void addOrderRow(std::array<db::WideSum, 6>& wide, db::Row& row, CollectedTax collected) {
  // Column positions are fixed: 0 grand total, 1 net, 2 stored tax, 3 discount, 4 refunded. Both
  // callers select these five first, and further columns may only follow them.
  const int64_t grand = row.getInt(0), discountAmount = row.getInt(3);
  wide[0].addInteger(1);
  wide[1].addInteger(grand);
  wide[2].addInteger(row.getInt(1));
  // The stored tax is only an input here; what enters the sum is the figure `collected` works out
  // from it, the grand total and the discount.
  wide[3].addInteger(collected(row.getInt(2), grand, discountAmount));
  wide[4].addInteger(discountAmount);
  wide[5].addInteger(row.getInt(4));
}

// The slots are filled in the order of OrderSums' fields (count, gross, net, tax, discount,
// refunded), since the struct is initialised by position. Reordering either side alone would
// silently swap figures.
OrderSums sumsOf(const std::array<db::WideSum, 6>& wide) {
  return OrderSums{wide[0].value(), wide[1].value(), wide[2].value(),
                   wide[3].value(), wide[4].value(), wide[5].value()};
}

// Goes right after the grand total and kNetOfRow, which puts these at positions 2, 3 and 4, where
// addOrderRow() reads them.
constexpr char kOrderRowColumns[] = ", tax_amount, discount_amount, refunded_amount";

}  // namespace

Result<OrderSums> sumCountedOrders(db::Db db, const ReportPeriod& p, CollectedTax collected) {
  // Row by row: the tax a row collected is no sum of columns.
  std::array<db::WideSum, 6> wide;
  // Net is decided per row before summing: a row with net total 0, grand total 1000 and 300
  // refunded adds 700, while one with net total 900 adds 900 whatever its refunds.
  NV_TRY(db.query(std::string("SELECT grand_total, ") + kNetOfRow + kOrderRowColumns + countedOrders(p),
                  countedOrderParams(p), [&](db::Row& row) -> Status {
                    addOrderRow(wide, row, collected);
                    return ok();
                  }));
  return sumsOf(wide);
}

Result<SplitOrderSums> splitCountedOrders(db::Db db, const ReportPeriod& p, CollectedTax collected,
                                          const std::vector<Time>& blockEnds) {
  // The blocks' bounds compared as the store's text, as a query's bounds are.
  std::vector<std::string> ends;
  // The bound's value must hold text: std::get throws if it holds another type.
  for (const Time& end : blockEnds) ends.push_back(std::get<std::string>(bound(end)));
  struct Wide {
    db::WideSum net;
    int64_t count = 0;
  };
  std::map<std::string, Wide> types;
  // One slot per bound from the start, so a block without orders still comes out as zeros and the
  // result lines up with `blockEnds`.
  std::vector<Wide> blocks(ends.size());
  std::array<db::WideSum, 6> wide;
  NV_TRY(db.query(std::string("SELECT grand_total, ") + kNetOfRow + kOrderRowColumns + ", order_type, created_at" +
                      countedOrders(p),
                  countedOrderParams(p), [&](db::Row& row) -> Status {
                    addOrderRow(wide, row, collected);
                    const int64_t net = row.getInt(1);
                    // The entry is created at zero on the first order of its type, so only types
                    // that occur in the period are reported.
                    Wide& type = types[row.getText(5)];
                    type.net.addInteger(net);
                    ++type.count;
                    if (!ends.empty()) {
                      const std::string at = row.getText(6);
                      // Finds the first bound not before the order's time, which makes a block's
                      // end inclusive. With bounds 10:00 and 11:00, an order at exactly 10:00
                      // falls in block 0, one at 10:30 in block 1, and one at 11:30 in none,
                      // though it still counts in the sums and its type. The search relies on the
                      // bounds being ascending.
                      const auto block = std::lower_bound(ends.begin(), ends.end(), at);
                      if (block != ends.end()) {
                        Wide& b = blocks[static_cast<size_t>(block - ends.begin())];
                        b.net.addInteger(net);
                        ++b.count;
                      }
                    }
                    return ok();
                  }));
  SplitOrderSums out;
  out.sums = sumsOf(wide);
  for (auto& [orderType, sums] : types) out.byType.push_back(TypeSales{orderType, sums.net.value(), sums.count});
  // The map hands the types over in text order, and the stable sort keeps that order among types
  // with equal net sales.
  std::stable_sort(out.byType.begin(), out.byType.end(),
                   [](const TypeSales& a, const TypeSales& b) { return a.amount > b.amount; });
  for (const Wide& b : blocks) out.blocks.push_back(BlockSales{b.count, b.net.value()});
  return out;
}

Result<std::vector<MethodSums>> paymentsByMethod(db::Db db, const ReportPeriod& p) {
  // The first sum takes rows of kind payment that are completed. The second takes refund and void
  // rows, and also rows of any kind whose status is refunded or voided, so a payment with such a
  // status counts there and not in the first.
  std::string sql =
      "SELECT p.payment_method, "
      "COALESCE(wide_sum(CASE WHEN p.kind = ? AND p.status = ? THEN p.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN p.kind IN (?, ?) OR p.status IN (?, ?) THEN p.amount ELSE 0 END), 0) "
      "FROM payments p";
  db::Params params = db::params(model::PaymentKindPayment, model::PaymentStatusCompleted, model::PaymentKindRefund,
                                 model::PaymentKindVoid, model::OrderPaymentRefunded, model::OrderPaymentVoided);
  // The join stands between the SELECT list and the WHERE clause, so the member's value has to go
  // in after the six CASE values and before the period's. Without a member there is no join, and
  // payments count without a look at their order.
  if (given(p.staffId)) {
    sql += " JOIN orders o ON o.id = p.order_id AND o.opened_by_user_id = ?";
    params.push_back(*p.staffId);
  }
  sql +=
      " WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ? GROUP BY p.payment_method "
      "ORDER BY p.payment_method";
  for (auto& v : accountPeriod(p)) params.push_back(std::move(v));
  std::vector<MethodSums> out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    out.push_back(MethodSums{row.getText(0), row.getInt(1), row.getInt(2)});
    return ok();
  }));
  return out;
}

// A month's lines are reached by their order's id, a random key: probing that index in the
// orders' time order read a leaf per order and, with the reading connection's small cache,
// its upper pages again and again, and took the lines' rows in the same scattered order.
// Here the probes run in key order (each page of the index read once, the lines' row ids
// alone, from the index), and the rows are then read in row-id order, that is in the order
// they were written.
Result<std::vector<ProductSales>> productSales(db::Db db, const ReportPeriod& p) {
  // The same conditions and values as countedOrders(), written out again because the columns here
  // carry the alias `o`. Keep the two in step, or product sales and order sums will cover
  // different orders.
  db::Params params =
      db::params(p.licenseId, bound(p.start), bound(p.end), model::StatusCancelled, model::StatusVoided);
  if (given(p.staffId)) params.push_back(*p.staffId);
  // The lines are summed here, by product, name and variant (no variant apart from an empty
  // one), as wide_sum() sums in SQL: SQLite's GROUP BY sorted every line of the month by
  // those three texts first, a third of the report's time.
  struct Group {
    std::string productId, productName, variantName;
    bool noVariant = false;
    db::WideSum quantity, sales;
  };
  using Key = std::tuple<std::string_view, std::string_view, bool, std::string_view>;
  auto keyOf = [](const Group& g) { return Key{g.productId, g.productName, g.noVariant, g.variantName}; };
  std::map<Key, size_t> index;  // into `groups`, its keys viewing the groups' texts
  // A deque's push_back leaves its existing elements where they are. A vector would move the
  // groups as it grows, and the views of short strings, which are stored inside the string object,
  // would dangle.
  std::deque<Group> groups;     // in place while the index views them
  auto addCell = [](db::WideSum& sum, const db::Row& row, int column) {
    // Integer and real cells are added in their own form; a cell of another type, such as NULL,
    // adds nothing.
    if (row.type(column) == db::CellType::Integer)
      sum.addInteger(row.getInt(column));
    else if (row.type(column) == db::CellType::Real)
      sum.addReal(row.getDouble(column));
  };
  NV_TRY(db.query(std::string("SELECT i.product_id, i.product_name, i.variant_name, i.quantity, "
                              "i.total - i.discount_amount "
                              "FROM order_items i WHERE i.rowid IN (SELECT l.rowid FROM order_items l "
                              "WHERE l.order_id IN (SELECT o.id FROM orders o "
                              "WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? "
                              "AND o.created_at <= ? AND o.status NOT IN (?, ?)") +
                      (given(p.staffId) ? " AND o.opened_by_user_id = ?" : "") + "))",
                  params, [&](db::Row& row) -> Status {
                    const bool noVariant = row.isNull(2);
                    // This key views the row's own text, so looking up a known group copies no
                    // strings. It is good only for the current row and must not be stored in the
                    // index.
                    const Key key{row.textView(0), row.textView(1), noVariant, row.textView(2)};
                    auto it = index.find(key);
                    if (it == index.end()) {
                      groups.push_back(Group{std::string(std::get<0>(key)), std::string(std::get<1>(key)),
                                             std::string(std::get<3>(key)), noVariant});
                      // The stored key is taken from the new group's own strings, which live as
                      // long as the index needs them, not from `key`.
                      it = index.emplace(keyOf(groups.back()), groups.size() - 1).first;
                    }
                    Group& g = groups[it->second];
                    addCell(g.quantity, row, 3);
                    addCell(g.sales, row, 4);
                    return ok();
                  }));
  // Sales, then quantity, highest first; then product, name and variant (no variant before
  // an empty one where all else is equal).
  std::vector<const Group*> ranked;
  ranked.reserve(groups.size());
  // Pointers are sorted instead of the groups, so no strings are moved about.
  for (const auto& g : groups) ranked.push_back(&g);
  std::sort(ranked.begin(), ranked.end(), [](const Group* a, const Group* b) {
    const int64_t sa = a->sales.value(), sb = b->sales.value();
    if (sa != sb) return sa > sb;
    const int64_t qa = a->quantity.value(), qb = b->quantity.value();
    if (qa != qb) return qa > qb;
    // The two noVariant flags stand on swapped sides to put true first: if only `a` has no
    // variant, the comparison ends in false < true and `a` leads. All four parts of the grouping
    // key take part, so no two groups tie and the order is the same on each run.
    return std::tie(a->productId, a->productName, a->variantName, b->noVariant) <
           std::tie(b->productId, b->productName, b->variantName, a->noVariant);
  });
  std::vector<ProductSales> out;
  out.reserve(ranked.size());
  for (const Group* g : ranked)
    out.push_back(ProductSales{g->productId, g->productName, g->variantName, g->quantity.value(), g->sales.value()});
  return out;
}

// Base, tax and total of rows given as (tax, total, discount), the tax being what each
// row collected.
Result<TaxSums> collectedTaxSums(db::Db db, const std::string& sql, const db::Params& params,
                                 CollectedTax collected) {
  // Base is derived row by row as total less collected tax: a total of 1100 with 100 collected
  // adds 1000 to base, 100 to tax and 1100 to total.
  db::WideSum base, tax, total;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    const int64_t rowTotal = row.getInt(1);
    const int64_t rowTax = collected(row.getInt(0), rowTotal, row.getInt(2));
    base.addInteger(rowTotal - rowTax);
    tax.addInteger(rowTax);
    total.addInteger(rowTotal);
    return ok();
  }));
  return TaxSums{base.value(), tax.value(), total.value()};
}

// Wider than the counted orders: only the cancelled status is excluded, and the payment status
// must be one of the four listed. Voided orders stay in because an order void has its own refund
// record, which sumTaxedRefunds() reads; dropping them here would leave that record without its
// sale. The period's member is not applied.
Result<TaxSums> sumTaxedSales(db::Db db, const ReportPeriod& p, CollectedTax collected) {
  return collectedTaxSums(
      db,
      "SELECT tax_amount, grand_total, discount_amount FROM orders "
      "WHERE license_id = ? AND deleted_at IS NULL AND created_at >= ? AND created_at <= ? AND status <> ? "
      "AND payment_status IN (?, ?, ?, ?)",
      db::params(p.licenseId, bound(p.start), bound(p.end), model::StatusCancelled, model::PaymentPaid,
                 model::PaymentPartiallyPaid, model::OrderPaymentRefunded, model::OrderPaymentVoided),
      collected);
}

// A refund belongs to the period in which its record was made, whenever the order was placed. The
// status value comes before the two bounds here, unlike in sumTaxedSales().
Result<TaxSums> sumTaxedRefunds(db::Db db, const ReportPeriod& p, CollectedTax collected) {
  return collectedTaxSums(db,
                          "SELECT tax_amount, total_amount, discount_amount FROM order_refunds "
                          "WHERE license_id = ? AND status = ? AND created_at >= ? AND created_at <= ?",
                          db::params(p.licenseId, model::RefundRecordCompleted, bound(p.start), bound(p.end)),
                          collected);
}

// Base is the stored subtotal, not total less tax as for sales and refunds. COALESCE turns the
// empty sum of a period without purchases into 0.
Result<TaxSums> sumTaxedPurchases(db::Db db, const ReportPeriod& p) {
  return taxSums(db,
                 "SELECT COALESCE(wide_sum(subtotal), 0), COALESCE(wide_sum(tax_amount), 0), COALESCE(wide_sum(total_amount), 0) "
                 "FROM purchases WHERE license_id = ? AND deleted_at IS NULL AND status = ? "
                 "AND created_at >= ? AND created_at <= ?",
                 db::params(p.licenseId, kPurchaseReceived, bound(p.start), bound(p.end)));
}

// Goes by the date the expense carries, not by when its row was made.
Result<int64_t> sumExpenses(db::Db db, const ReportPeriod& p) {
  return sumOne(db,
                "SELECT COALESCE(wide_sum(amount), 0) FROM expenses "
                "WHERE license_id = ? AND expense_date >= ? AND expense_date <= ?",
                accountPeriod(p));
}

// Selects the same rows as sumTaxedPurchases(), so for one period this equals that function's
// total. A change of condition belongs in both.
Result<int64_t> sumReceivedPurchases(db::Db db, const ReportPeriod& p) {
  return sumOne(db,
                "SELECT COALESCE(wide_sum(total_amount), 0) FROM purchases "
                "WHERE license_id = ? AND deleted_at IS NULL AND status = ? AND created_at >= ? AND created_at <= ?",
                db::params(p.licenseId, kPurchaseReceived, bound(p.start), bound(p.end)));
}

namespace {
// What people put in and took out, not the movements that follow an order's settling.
constexpr char kDrawerPurpose[] = "m.purpose NOT IN ('order_change', 'payment_void')";
}  // namespace

// The purpose condition has to go in before GROUP BY, and it names the alias `m`, which the FROM
// clause must keep.
Result<MovementSums> cashMovementsByType(db::Db db, const ReportPeriod& p, bool drawerOnly) {
  return byType(db,
                std::string("SELECT m.type, COALESCE(wide_sum(m.amount), 0) FROM cash_movements m "
                            "WHERE m.license_id = ? AND m.created_at >= ? AND m.created_at <= ?") +
                    (drawerOnly ? std::string(" AND ") + kDrawerPurpose : std::string()) + " GROUP BY m.type",
                accountPeriod(p));
}

Result<ShiftDrawerSums> shiftDrawerSums(db::Db db, const ReportPeriod& p) {
  // The refund movement of an order void: the one of a refund row whose order has the void's
  // record (an order void writes its record before its rows, and a voided order takes no
  // refund of its own).
  const std::string orderVoid = fmt::format(
      "EXISTS (SELECT 1 FROM payments r JOIN order_refunds v ON v.order_id = r.order_id AND v.mode = '{}' "
      "WHERE r.id = m.reference_id)",
      model::RefundModeOrderVoid);
  // Each column is one term of the drawer. A sale movement of 500 with 80 handed back as order
  // change gives sales of 420; 200 out and 50 back in, both as payment_void, give voids of 150.
  // The order-void test is inserted twice through {0}, once negated, so that a refund movement
  // lands in either refunds or voids, not both. The join drops movements whose shift does not
  // exist and supplies the member to filter by.
  std::string sql = fmt::format(
      "SELECT "
      "COALESCE(wide_sum(CASE WHEN m.type = 'sale' THEN m.amount "
      "WHEN m.type = 'cash_out' AND m.purpose = 'order_change' THEN -m.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN m.type = 'cash_in' AND m.purpose <> 'payment_void' THEN m.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN m.type = 'cash_out' AND m.purpose NOT IN ('order_change', 'payment_void') "
      "THEN m.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN m.type = 'refund' AND NOT {0} THEN m.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN m.type = 'cash_out' AND m.purpose = 'payment_void' THEN m.amount "
      "WHEN m.type = 'cash_in' AND m.purpose = 'payment_void' THEN -m.amount "
      "WHEN m.type = 'refund' AND {0} THEN m.amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN m.type = 'expense' THEN m.amount ELSE 0 END), 0) "
      "FROM cash_movements m JOIN shifts s ON s.id = m.shift_id "
      "WHERE m.license_id = ? AND m.created_at >= ? AND m.created_at <= ?",
      orderVoid);
  db::Params params = accountPeriod(p);
  // The statement ends in its WHERE clause and has no GROUP BY, so the member's condition can
  // simply be appended.
  byMember(p, "s.staff_id", sql, params);
  ShiftDrawerSums out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    // The fields follow the order of the SELECT list above; move a column and its index together.
    out = ShiftDrawerSums{.sales = row.getInt(0),
                          .paidIn = row.getInt(1),
                          .paidOut = row.getInt(2),
                          .refunds = row.getInt(3),
                          .voids = row.getInt(4),
                          .expenses = row.getInt(5)};
    return ok();
  }));
  return out;
}

namespace {
// Expects id, name and role in that order. When nothing matches it gives an empty list, not an
// error, which is how liveStaffMember() reports a missing member.
Result<std::vector<StaffRow>> staffRows(db::Db db, const std::string& sql, const db::Params& params) {
  std::vector<StaffRow> out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    out.push_back(StaffRow{row.getText(0), row.getText(1), row.getText(2)});
    return ok();
  }));
  return out;
}
}  // namespace

Result<std::vector<StaffRow>> shiftStaff(db::Db db, const ReportPeriod& p) {
  // DISTINCT brings a member with several shifts down to one row. No condition on deleted_at, so
  // someone removed since still appears beside their shifts.
  std::string sql =
      "SELECT DISTINCT st.id, st.name, st.role FROM shifts sh JOIN staffs st ON st.id = sh.staff_id "
      "AND st.license_id = sh.license_id WHERE sh.license_id = ? AND sh.opened_at >= ? AND sh.opened_at <= ?";
  db::Params params = accountPeriod(p);
  byMember(p, "sh.staff_id", sql, params);
  sql += " ORDER BY st.name ASC, st.id ASC";
  return staffRows(db, sql, params);
}

// The account is part of the condition, so another account's member id finds nothing. The id is
// bound first here, ahead of the account.
Result<std::vector<StaffRow>> liveStaffMember(db::Db db, int64_t licenseId, const std::string& staffId) {
  return staffRows(db, "SELECT id, name, role FROM staffs WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                   db::params(staffId, licenseId));
}

// A shift belongs to the period it was opened in, with all its stored figures: one opened just
// before the end counts whole, and one opened before the start does not count, even if it ran on
// into the period.
Result<ShiftSums> sumShiftsOpened(db::Db db, const ReportPeriod& p) {
  std::string sql =
      "SELECT COUNT(*), COALESCE(wide_sum(opening_cash), 0), COALESCE(wide_sum(expected_cash), 0), "
      "COALESCE(wide_sum(total_sales), 0) FROM shifts "
      "WHERE license_id = ? AND opened_at >= ? AND opened_at <= ?";
  db::Params params = accountPeriod(p);
  byMember(p, "staff_id", sql, params);
  ShiftSums s;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    s = ShiftSums{row.getInt(0), row.getInt(1), row.getInt(2), row.getInt(3)};
    return ok();
  }));
  return s;
}

// `cash` and `credit` are the payment source texts to match. Other sources count in the total but
// in neither part: expenses of 100 cash, 50 credit and 30 from another source give 180, 100 and
// 50.
Result<std::vector<CategoryExpenses>> expensesByCategory(db::Db db, const ReportPeriod& p, const std::string& cash,
                                                         const std::string& credit) {
  std::string sql =
      "SELECT category, COUNT(*), COALESCE(wide_sum(amount), 0) AS total, "
      "COALESCE(wide_sum(CASE WHEN payment_source = ? THEN amount ELSE 0 END), 0), "
      "COALESCE(wide_sum(CASE WHEN payment_source = ? THEN amount ELSE 0 END), 0) FROM expenses "
      "WHERE license_id = ? AND expense_date >= ? AND expense_date <= ?";
  // The two sources come first because their placeholders stand in the SELECT list, ahead of the
  // period's in the WHERE clause.
  db::Params params = db::params(cash, credit);
  for (auto& v : accountPeriod(p)) params.push_back(std::move(v));
  byMember(p, "paid_by", sql, params);
  // Added only after byMember(), which needs the WHERE clause to be the end of the text. The
  // category settles the order of equal totals.
  sql += " GROUP BY category ORDER BY total DESC, category";
  std::vector<CategoryExpenses> out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    out.push_back(CategoryExpenses{row.getText(0), row.getInt(1), row.getInt(2), row.getInt(3), row.getInt(4)});
    return ok();
  }));
  return out;
}

Result<std::vector<ShiftExpenseRow>> shiftExpenses(db::Db db, const ReportPeriod& p) {
  // The inner join leaves out expenses without a shift of the same account. The staff tables are
  // joined with LEFT JOIN, so an expense whose payer or shift owner is not found in the account is
  // kept, with an empty name.
  std::string sql =
      "SELECT e.id, e.shift_id, e.category, e.description, e.amount, e.payment_source, e.expense_date, "
      "e.invoice_ref, COALESCE(payer.name, ''), COALESCE(owner.name, '') FROM expenses e "
      "JOIN shifts s ON s.id = e.shift_id AND s.license_id = e.license_id "
      "LEFT JOIN staffs payer ON payer.id = e.paid_by AND payer.license_id = e.license_id "
      "LEFT JOIN staffs owner ON owner.id = s.staff_id AND owner.license_id = e.license_id "
      "WHERE e.license_id = ? AND e.expense_date >= ? AND e.expense_date <= ?";
  db::Params params = accountPeriod(p);
  // Filters by the shift's owner, whereas expensesByCategory() filters by who paid, so the two can
  // cover different expenses for the same member.
  byMember(p, "s.staff_id", sql, params);
  // Creation time and then id settle the order of expenses with the same date, so the list does
  // not shuffle between runs.
  sql += " ORDER BY e.expense_date ASC, e.created_at ASC, e.id ASC";
  std::vector<ShiftExpenseRow> out;
  NV_TRY(db.query(sql, params, [&](db::Row& row) -> Status {
    out.push_back(ShiftExpenseRow{.id = row.getText(0),
                                  .shiftId = row.getOptionalText(1),
                                  .category = row.getText(2),
                                  .description = row.getText(3),
                                  .amount = row.getInt(4),
                                  .paymentSource = row.getText(5),
                                  .expenseDate = row.getText(6),
                                  .invoiceRef = row.getOptionalText(7),
                                  .paidByName = row.getText(8),
                                  .shiftStaff = row.getText(9)});
    return ok();
  }));
  return out;
}

}  // namespace norvale::repository::queries

#pragma once
// The statements behind the reports: sums and groupings of one account's rows over a
// closed period. Every period is a range on a raw time column that an index of the
// account and that column serves, so a report costs what its period holds, not what
// the store holds. Every value is bound.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "model/shift.h"

namespace norvale::repository::queries {

// The account's rows whose time lies at or after `start` and at or before `end`; with
// a member, only the rows that member stands for (each statement says which).
struct ReportPeriod {
  int64_t licenseId = 0;
  Time start;
  Time end;
  std::optional<std::string> staffId;  // none or empty: every member
};

// The tax one order row (or refund record) collected, from its stored tax, its total after
// the discount and the discount. The service hands in the money layer's one computation
// of it, so that a report sums the very figure each order answers with.
using CollectedTax = int64_t (*)(int64_t tax, int64_t total, int64_t discount);

// The orders that count: not deleted, neither cancelled nor voided; with a member,
// those the member opened. Net of a row: its net total when positive, else its grand
// total less what was refunded. Tax: the tax each row collected.
struct OrderSums {
  int64_t count = 0, gross = 0, net = 0, tax = 0, discount = 0, refunded = 0;
};
Result<OrderSums> sumCountedOrders(db::Db db, const ReportPeriod& p, CollectedTax collected);

// The counted orders of the period read once, for a report that splits them: their sums, their
// net sales and number by order type (largest net sales first, then by type), and the number and
// net sales of each block of the period. A block ends at its bound (inclusive) and begins after
// the bound before it (the first at the period's start); `blockEnds` are ascending.
struct TypeSales {
  std::string orderType;
  int64_t amount = 0, count = 0;
};
struct BlockSales {
  int64_t count = 0, net = 0;
};
struct SplitOrderSums {
  OrderSums sums;
  std::vector<TypeSales> byType;
  std::vector<BlockSales> blocks;  // one per bound
};
Result<SplitOrderSums> splitCountedOrders(db::Db db, const ReportPeriod& p, CollectedTax collected,
                                          const std::vector<Time>& blockEnds = {});

// Payment rows by payment time, by method (in method order): completed payments, and
// refunds and voids; with a member, only rows of orders that member opened.
struct MethodSums {
  std::string method;
  int64_t payments = 0, reversals = 0;
};
Result<std::vector<MethodSums>> paymentsByMethod(db::Db db, const ReportPeriod& p);

// Lines of the counted orders (member ignored) by product, name and variant: units and
// sales net of line discounts, best selling first.
struct ProductSales {
  std::string productId, productName, variantName;
  int64_t quantity = 0, sales = 0;
};
Result<std::vector<ProductSales>> productSales(db::Db db, const ReportPeriod& p);

// Base (total less tax), tax and total.
struct TaxSums {
  int64_t base = 0, tax = 0, total = 0;
};
// Orders with money taken (not deleted, not cancelled; voided ones count): the tax each
// collected, the total less that tax, the total.
Result<TaxSums> sumTaxedSales(db::Db db, const ReportPeriod& p, CollectedTax collected);
// Completed refund records, the same way (an order void's record carries the order's
// discount, so it gives back the tax the sale collected).
Result<TaxSums> sumTaxedRefunds(db::Db db, const ReportPeriod& p, CollectedTax collected);
// Received purchases (not deleted): their subtotal, tax and total.
Result<TaxSums> sumTaxedPurchases(db::Db db, const ReportPeriod& p);

// Expenses dated in the period (member ignored).
Result<int64_t> sumExpenses(db::Db db, const ReportPeriod& p);
// Received purchases' totals (member ignored).
Result<int64_t> sumReceivedPurchases(db::Db db, const ReportPeriod& p);
// Sums of drawer movements by type; movements of a type of their own are left out.
using MovementSums = std::map<model::MovementType, int64_t>;
// The account's drawer movements by type (member ignored).
// `drawerOnly`: only what people put in and took out, leaving out the movements that follow a
// sale's change or a voided payment back (purposes "order_change" and "payment_void").
Result<MovementSums> cashMovementsByType(db::Db db, const ReportPeriod& p, bool drawerOnly = false);
// The drawer movements of existing shifts made in the period (with a member, of that member's
// shifts), in one pass, as the terms a shift's drawer figures are made of (model::drawerFigures):
// sales less the change handed back for orders, cash put in and taken out by hand, refunds paid
// out, the cash of voided payments and orders taken back out, and expenses.
struct ShiftDrawerSums {
  int64_t sales = 0, paidIn = 0, paidOut = 0, refunds = 0, voids = 0, expenses = 0;
};
Result<ShiftDrawerSums> shiftDrawerSums(db::Db db, const ReportPeriod& p);

// The members who opened a shift in the period (deleted ones too), by name then id;
// with a member, only that one.
struct StaffRow {
  std::string id, name, role;
};
Result<std::vector<StaffRow>> shiftStaff(db::Db db, const ReportPeriod& p);
// One live member of the account from the directory; none when missing.
Result<std::vector<StaffRow>> liveStaffMember(db::Db db, int64_t licenseId, const std::string& staffId);

// The shifts opened in the period (with a member, that member's): their number and the
// sums of their opening and stored expected cash.
struct ShiftSums {
  int64_t count = 0, openingCash = 0, expectedCash = 0, totalSales = 0;
};
Result<ShiftSums> sumShiftsOpened(db::Db db, const ReportPeriod& p);

// Expenses dated in the period by category, largest total first (with a member, those
// the member paid): number, total, and the cash and credit parts.
struct CategoryExpenses {
  std::string category;
  int64_t count = 0, total = 0, cash = 0, credit = 0;
};
Result<std::vector<CategoryExpenses>> expensesByCategory(db::Db db, const ReportPeriod& p, const std::string& cash,
                                                         const std::string& credit);

// Expenses dated in the period that were booked on a shift of the account (with a
// member, on that member's shifts), oldest first, with the payer's and the shift
// owner's names (empty when unknown).
struct ShiftExpenseRow {
  std::string id;
  std::optional<std::string> shiftId;
  std::string category, description;
  int64_t amount = 0;
  std::string paymentSource, expenseDate;  // the date as stored
  std::optional<std::string> invoiceRef;
  std::string paidByName, shiftStaff;
};
Result<std::vector<ShiftExpenseRow>> shiftExpenses(db::Db db, const ReportPeriod& p);

}  // namespace norvale::repository::queries

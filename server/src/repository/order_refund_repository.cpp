/*
 * Stores refunds and reads them back, alone, by order or as sums. Reads of whole refunds fetch the
 * refund rows first and then preload their lines, while the sums are worked out by SQLite and
 * arrive as a single row. Every read is limited to one account through license_id. A caller that
 * wants several calls in one transaction makes them on the repository WithTx gives.
 */
#include "repository/order_refund_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::OrderRefund;
using model::RefundTotals;

// The condition's text is joined into the statement and its values are bound separately, so the
// placeholders in w.sql must stand in the order of w.params.
Result<RefundTotals> sumTotals(db::Db db, const db::Where& w) {
  RefundTotals t;
  NV_TRY(
      db.query("SELECT COALESCE(SUM(subtotal_amount), 0), COALESCE(SUM(tax_amount), 0), "
               "COALESCE(SUM(discount_amount), 0), COALESCE(SUM(total_amount), 0) FROM `order_refunds` WHERE " +
                   w.sql,
               w.params, [&](db::Row& row) -> Status {
                 // Columns are read by position, so the SELECT list and the fields of RefundTotals
                 // must keep the same order. With no matching refund SUM gives NULL, which
                 // COALESCE turns into 0.
                 t = RefundTotals{row.getInt(0), row.getInt(1), row.getInt(2), row.getInt(3)};
                 return ok();
               }));
  return t;
}

class orderRefundRepository final : public OrderRefundRepository {
 public:
  explicit orderRefundRepository(db::Db db) : db_(db) {}

  Status Create(OrderRefund& refund) override { return db::insertWith(db_, refund, {"Lines"}); }

  Result<OrderRefund> FindByIdempotencyKey(int64_t licenseId, const std::string& key) override {
    return withLines(db::first<OrderRefund>(db_, db::where("license_id = ? AND idempotency_key = ?", licenseId, key)));
  }

  // "+license_id": the account is checked on the rows the order's or the line's index finds.
  Result<std::vector<OrderRefund>> ListByOrder(int64_t licenseId, const std::string& orderId) override {
    NV_ASSIGN_OR_RETURN(auto refunds,
                        db::find<OrderRefund>(db_, db::where("+license_id = ? AND order_id = ?", licenseId, orderId),
                                              "created_at ASC"));
    NV_TRY(db::preload(db_, refunds, {"Lines"}));
    return refunds;
  }

  Result<RefundTotals> SumByOrder(int64_t licenseId, const std::string& orderId) override {
    return sumTotals(db_, db::where("+license_id = ? AND order_id = ? AND status = ?", licenseId, orderId,
                                    model::RefundRecordCompleted));
  }

  // Reads the refund lines alone, so a line counts whatever its refund's status, unlike in
  // SumByOrder: lines of 2 and 1 units give 3.
  Result<int64_t> SumRefundedQuantityByOrderItem(int64_t licenseId, const std::string& orderItemId) override {
    int64_t sum = 0;
    NV_TRY(
        db_.query("SELECT COALESCE(SUM(quantity), 0) FROM `order_refund_lines` WHERE +license_id = ? AND "
                  "order_item_id = ?",
                  db::params(licenseId, orderItemId), [&](db::Row& row) -> Status {
                    sum = row.getInt(0);
                    return ok();
                  }));
    return sum;
  }

  Result<OrderRefund> FindByID(int64_t licenseId, const std::string& refundId) override {
    return withLines(db::first<OrderRefund>(db_, db::where("license_id = ? AND id = ?", licenseId, refundId)));
  }

  // Both bounds are inclusive: a refund stamped exactly at a bound shared by two adjoining ranges
  // counts in both.
  Result<RefundTotals> SumByDateRange(int64_t licenseId, const Time& from, const Time& to) override {
    // Times are compared as the store's local text, so the bounds are bound in the local offset.
    return sumTotals(db_, db::where("license_id = ? AND status = ? AND created_at >= ? AND created_at <= ?", licenseId,
                                    model::RefundRecordCompleted, from.inLocal(), to.inLocal()));
  }

  std::unique_ptr<OrderRefundRepository> WithTx(db::Db tx) const override {
    return std::make_unique<orderRefundRepository>(tx);
  }

 private:
  // A failed read, not found included, is handed on before the refund is dereferenced. A failed
  // preload fails the whole read, so no refund is returned with its lines silently left out.
  Result<OrderRefund> withLines(Result<OrderRefund> refund) {
    if (!refund) return refund;
    NV_TRY(db::preload(db_, *refund, {"Lines"}));
    return refund;
  }

  db::Db db_;
};

}  // namespace

std::unique_ptr<OrderRefundRepository> NewOrderRefundRepository(db::Db db) {
  return std::make_unique<orderRefundRepository>(db);
}

}  // namespace norvale::repository

#pragma once
// The real payment service over a migrated store, with helpers to take payments and
// to read back what a refund or void left: rows, drawer movements, stock, tickets.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "model/kitchen.h"
#include "repository/shift_repository.h"
#include "repository/table_repository.h"
#include "service/sale/order_table.h"
#include "service/sale/payment_service.h"
#include "support/order_fixtures.h"

namespace norvale::orders_test {

inline constexpr char kActor[] = "st-1";

// How many rows each money table holds; a refused operation must leave them as they were.
struct Written {
  int64_t refunds = 0, refundLines = 0, payments = 0, movements = 0, stockMoves = 0;
  friend bool operator==(const Written&, const Written&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << "{refunds " << w.refunds << ", lines " << w.refundLines << ", payments " << w.payments << ", movements "
            << w.movements << ", stock moves " << w.stockMoves << "}";
}

class ReversalTest : public OrderStoreTest {
 protected:
  ReversalTest() { clockAt(2024, 5, 6, 10); }

  // A payment through the service, as the payment route takes it.
  Result<model::Order> take(const std::string& orderId, const std::string& method, int64_t amount,
                            std::optional<int64_t> tender = {}, const std::string& shiftId = "sh-1") {
    model::Payment p;
    p.paymentMethod = method;
    p.amount = amount;
    p.tenderAmount = tender;
    p.shiftId = shiftId;
    p.takenByUserId = kActor;
    return service_->AddPayment(kLicense, orderId, p);
  }

  // A paid order of `units` plain products (1000 each).
  model::Order paidOrder(int64_t units, const std::string& method = "card") {
    model::Order o = createOrder({line("p-plain", units)});
    auto paid = take(o.id, method, units * 1000);
    EXPECT_TRUE(paid) << paid.error().message();
    return paid ? *paid : o;
  }

  static service::RefundOrderInput amountOnly(int64_t amount, const std::string& key,
                                              const std::string& shiftId = "sh-1") {
    service::RefundOrderInput in;
    in.mode = model::RefundModeAmountOnly;
    in.shiftId = shiftId;
    in.reason = "customer changed mind";
    in.idempotencyKey = key;
    in.amount = amount;
    return in;
  }

  static service::RefundOrderInput itemReturn(std::vector<service::RefundOrderLineInput> items,
                                              const std::string& key) {
    service::RefundOrderInput in;
    in.mode = model::RefundModeItemReturn;
    in.shiftId = "sh-1";
    in.reason = "returned";
    in.idempotencyKey = key;
    in.items = std::move(items);
    return in;
  }

  static service::VoidOrderInput voidOrderInput(const std::string& key, const std::string& shiftId = "sh-1") {
    service::VoidOrderInput in;
    in.reason = "entered twice";
    in.shiftId = shiftId;
    in.idempotencyKey = key;
    return in;
  }

  static service::VoidPaymentInput voidPaymentInput(const std::string& key) {
    service::VoidPaymentInput in;
    in.shiftId = "sh-1";
    in.reason = "wrong tender";
    in.idempotencyKey = key;
    return in;
  }

  Result<model::Order> refund(const std::string& orderId, const service::RefundOrderInput& in,
                              const std::string& actor = kActor) {
    return service_->RefundOrder(kLicense, orderId, in, actor);
  }
  Result<model::Order> voidOrder(const std::string& orderId, const service::VoidOrderInput& in,
                                 const std::string& actor = kActor) {
    return service_->VoidOrder(kLicense, orderId, in, actor);
  }
  Result<model::Order> voidPayment(const std::string& orderId, const std::string& paymentId,
                                   const service::VoidPaymentInput& in, const std::string& actor = kActor) {
    return service_->VoidPayment(kLicense, orderId, paymentId, in, actor);
  }

  // The error's text, or a note that the operation went through.
  static std::string errorOf(const Result<model::Order>& r) { return r ? "(succeeded)" : r.error().message(); }

  Written written() {
    return Written{*db::count<model::OrderRefund>(db()), *db::count<model::OrderRefundLine>(db()),
                   *db::count<model::Payment>(db()), *db::count<model::CashMovement>(db()),
                   *db::count<model::InventoryMovement>(db())};
  }

  std::vector<model::CashMovement> movementsOf(const std::string& shiftId) {
    return *db::find<model::CashMovement>(db(), db::where("shift_id = ?", shiftId), "created_at ASC");
  }
  // What the drawer of the shift holds after its movements.
  int64_t drawerNet(const std::string& shiftId) {
    int64_t net = 0;
    for (const auto& m : movementsOf(shiftId)) {
      if (m.type == "sale" || m.type == "cash_in") net += m.amount;
      if (m.type == "cash_out" || m.type == "refund") net -= m.amount;
    }
    return net;
  }

  model::Shift shift(const std::string& id) { return *db::first<model::Shift>(db(), db::where("id = ?", id)); }

  // The order's rows of one kind, oldest first.
  static std::vector<model::Payment> rowsOfKind(const model::Order& o, const std::string& kind) {
    std::vector<model::Payment> out;
    for (const auto& p : *o.payments)
      if (p.kind == kind) out.push_back(p);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    return out;
  }

  // Makes "p-sized" a counted product with `stock` units of "v-small" on hand, sent to a
  // kitchen station.
  void stockAndKitchen(int64_t stock) {
    ASSERT_TRUE(db().exec("UPDATE `products` SET inventory_mode = 'track' WHERE id = 'p-sized'"));
    model::Inventory inv;
    inv.licenseId = kLicense;
    inv.variantId = "v-small";
    inv.stock = stock;
    ASSERT_TRUE(db::insert(db(), inv));
    model::KitchenStation station;
    station.id = "ks-1";
    station.licenseId = kLicense;
    station.name = "Bar";
    station.isActive = true;
    ASSERT_TRUE(db::insert(db(), station));
    model::KitchenRoutingRule rule;
    rule.licenseId = kLicense;
    rule.stationId = "ks-1";
    rule.productId = "p-sized";
    rule.isActive = true;
    ASSERT_TRUE(db::insert(db(), rule));
  }

  int64_t stockOf(const std::string& variantId) {
    return db::first<model::Inventory>(db(), db::where("variant_id = ?", variantId))->stock;
  }

  std::vector<model::KitchenTicket> ticketsOf(const std::string& orderId) {
    return *db::find<model::KitchenTicket>(db(), db::where("order_id = ?", orderId), "created_at ASC");
  }

  // Makes the store refuse one kind of write, as a failing disk or a broken row would,
  // so that a test can see everything before it roll back.
  void refuseWrites(const std::string& table, const std::string& when) {
    ASSERT_TRUE(db().exec("CREATE TRIGGER refuse_write BEFORE INSERT ON `" + table + "` WHEN " + when +
                          " BEGIN SELECT RAISE(ABORT, 'write refused'); END"));
  }

  std::unique_ptr<repository::ShiftRepository> shifts_ = repository::NewShiftRepository(store_.db());
  std::unique_ptr<repository::TableRepository> tables_ = repository::NewTableRepository(store_.db());
  std::unique_ptr<service::PaymentService> service_ =
      service::NewPaymentService(store_.db(), *orders_, *payments_, *refunds_, *shifts_, *tables_);
};

}  // namespace norvale::orders_test

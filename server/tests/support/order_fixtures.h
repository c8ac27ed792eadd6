#pragma once
// A migrated store with the records an order hangs on — staff, shifts, a customer, a
// table, a small catalogue — and helpers that create, pay, refund and void orders the
// way the order and payment services do, through the repositories and the settlement.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/customer.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/restaurant.h"
#include "model/shift.h"
#include "model/staff.h"
#include "repository/order_refund_repository.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "service/sale/pricing.h"
#include "service/sale/settlement.h"
#include "support/test_store.h"

namespace norvale::orders_test {

inline constexpr int64_t kLicense = 1;

// Catalogue of the fixture (prices in minor units, rates in basis points):
//   "p-plain"  base 1000, no variants; add-ons "a-cheese" 50 and "a-sauce" 30
//   "p-sized"  base 800; variants "v-small" 800 (group "tg-0", rate 0) and
//              "v-large" 1200 (default, group "tg-5", rate 500)
//   "p-gone"   base 300 (tests delete it to see what a sold-then-deleted product leaves)
// Staff "st-1" (cashier) and "st-2" (delivery); shifts "sh-1" and "sh-2" open,
// "sh-closed" closed; customer "c-1"; table "t-1".

// A drawer that books through the store the way the shift side does.
class FakeDrawer final : public service::DrawerBook {
 public:
  Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) override {
    NV_ASSIGN_OR_RETURN(auto shift,
                        db::first<model::Shift>(tx, db::where("id = ? AND license_id = ?", shiftId, licenseId)));
    if (shift.status != "open") return fail("shift is not open");
    return ok();
  }

  Status recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId, const std::string& type,
                             const std::string& purpose, int64_t amount, const std::string& referenceId,
                             const std::optional<std::string>& createdById, const std::string& fallbackCreatedById,
                             const std::optional<std::string>& note) override {
    const std::string author = createdById && !createdById->empty() ? *createdById : fallbackCreatedById;
    if (author.empty()) return fail("created by ID is required for cash movement");
    model::CashMovement m{.shiftId = shiftId,
                          .licenseId = licenseId,
                          .type = type,
                          .purpose = purpose,
                          .amount = amount,
                          .referenceId = referenceId,
                          .note = note,
                          .createdById = author};
    return db::insert(tx, m);
  }
};

inline model::OrderItemAddon addon(std::string addonId, int64_t quantity) {
  model::OrderItemAddon a;
  a.addonId = std::move(addonId);
  a.quantity = quantity;
  return a;
}

inline model::OrderItem line(std::string productId, int64_t quantity, int64_t price = 0,
                             std::optional<std::string> variantId = {},
                             std::vector<model::OrderItemAddon> addons = {}) {
  model::OrderItem l;
  l.productId = std::move(productId);
  l.quantity = quantity;
  l.price = price;
  l.variantId = std::move(variantId);
  if (!addons.empty()) l.addons = std::move(addons);
  return l;
}

class OrderStoreTest : public ::testing::Test {
 protected:
  OrderStoreTest() { seed(); }
  ~OrderStoreTest() override { setClockForTests(nullptr); }

  db::Db db() { return store_.db(); }

  // A test clock that starts at the local civil time and moves on by 1 ms per reading,
  // so that rows written one after the other have distinct, rising stamps.
  void clockAt(int year, int month, int day, int hour = 12) {
    clock_ = Time::fromLocalCivil(CivilTime{year, month, day, hour, 0, 0, 0});
    setClockForTests([this] {
      clock_ = clock_.addNanos(1000000);
      return clock_;
    });
  }

  void setting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(config::UpdateConfig(db(), key, value)) << key;
  }

  // Creates an order as the order service does: numbers, priced lines, totals, insert.
  model::Order createOrder(std::vector<model::OrderItem> lines, const std::function<void(model::Order&)>& tweak = {}) {
    model::Order o;
    o.orderType = model::OrderTypeInShop;
    o.orderChannel = model::ChannelPOS;
    o.orderContext = model::ContextCounter;
    o.status = model::StatusOpen;
    o.paymentStatus = model::PaymentUnpaid;
    o.refundStatus = model::RefundStatusNone;
    o.licenseId = kLicense;
    o.shiftId = "sh-1";
    o.openedByUserId = "st-1";
    o.startTime = Time::now();
    o.id = db::newUuid();
    o.items = std::move(lines);
    if (tweak) tweak(o);
    auto st = db().Transaction([&](db::Db tx) -> Status {
      auto repo = orders_->WithTx(tx);
      o.businessDate = Time::now().inLocal().dateText();
      NV_ASSIGN_OR_RETURN(o.orderNumber, repo->GetNextOrderNumber(o.licenseId));
      NV_ASSIGN_OR_RETURN(o.tokenNumber, repo->GetNextTokenNumber(o.licenseId, o.businessDate));
      o.tokenId = std::to_string(o.licenseId.value) + "-" + std::to_string(o.tokenNumber);
      NV_TRY(service::prepareItems(tx, o.licenseId, o.id, *o.items));
      NV_TRY(service::computeOrderTotals(o, service::getTaxMethodStatic(tx) == service::kTaxMethodInclusive));
      o.netTotalAmount = o.grandTotal;
      o.balanceAmount = o.grandTotal;
      return repo->Create(o);
    });
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return o;
  }

  model::Order reload(const std::string& orderId) {
    auto o = orders_->GetByID(kLicense, orderId);
    EXPECT_TRUE(o) << (o ? "" : o.error().message());
    return o ? *o : model::Order{};
  }

  // Takes a payment as the payment service does: the row, the drawer's "sale" for cash,
  // settlement, and the change adjustment. Gives the settled order.
  Result<model::Order> pay(const std::string& orderId, const std::string& method, int64_t amount,
                           std::optional<int64_t> tender = {}, const std::string& shiftId = "sh-1",
                           std::optional<Time> paidAt = {}) {
    model::Order settled;
    NV_TRY(db().Transaction([&](db::Db tx) -> Status {
      auto orders = orders_->WithTx(tx);
      auto payments = payments_->WithTx(tx);
      NV_ASSIGN_OR_RETURN(auto order, orders->GetByID(kLicense, orderId));
      model::Payment p;
      p.orderId = orderId;
      p.licenseId = kLicense;
      p.amount = amount;
      p.paymentMethod = method;
      p.status = model::PaymentStatusCompleted;
      p.kind = model::PaymentKindPayment;
      p.shiftId = shiftId;
      p.takenByUserId = "st-1";
      p.paidAt = paidAt ? *paidAt : Time::now();
      if (method == model::PaymentMethodCash && tender) {
        p.tenderAmount = tender;
        p.changeAmount = *tender - amount;
      }
      NV_TRY(payments->Create(p));
      if (method == model::PaymentMethodCash)
        NV_TRY(drawer_.recordShiftMovement(tx, shiftId, kLicense, "sale", "sale", tender ? *tender : amount, p.id,
                                           p.takenByUserId, order.openedByUserId, std::nullopt));
      NV_ASSIGN_OR_RETURN(settled, service::recalculateOrderState(tx, *orders, kLicense, orderId));
      NV_TRY(service::reconcileOrderCashAdjustmentTx(drawer_, tx, kLicense, settled));
      return ok();
    }));
    return settled;
  }

  // Voids one payment as the payment void does: the void row, the drawer's undo of a
  // cash payment (tender out, change back in), and settlement without change adjustment.
  Result<model::Order> voidPayment(const std::string& orderId, const std::string& paymentId) {
    model::Order settled;
    NV_TRY(db().Transaction([&](db::Db tx) -> Status {
      auto orders = orders_->WithTx(tx);
      auto payments = payments_->WithTx(tx);
      NV_ASSIGN_OR_RETURN(auto original, payments->GetByID(kLicense, paymentId));
      model::Payment v = service::voidRowOf(original, orderId, kLicense);
      v.idempotencyKey = "void-" + original.id;
      v.shiftId = "sh-1";
      v.takenByUserId = "st-1";
      NV_TRY(payments->Create(v));
      if (v.paymentMethod == model::PaymentMethodCash) {
        NV_TRY(drawer_.recordShiftMovement(tx, "sh-1", kLicense, "cash_out", "payment_void",
                                           v.tenderAmount ? *v.tenderAmount : v.amount, v.id, v.takenByUserId, "",
                                           std::nullopt));
        if (v.changeAmount > 0)
          NV_TRY(drawer_.recordShiftMovement(tx, "sh-1", kLicense, "cash_in", "payment_void", v.changeAmount, v.id,
                                             v.takenByUserId, "", std::nullopt));
      }
      NV_ASSIGN_OR_RETURN(settled, service::recalculateOrderState(tx, *orders, kLicense, orderId));
      return ok();
    }));
    return settled;
  }

  // Writes a completed refund record of the order (no payment rows) and settles it.
  Result<model::Order> refundRecord(const std::string& orderId, int64_t total, const std::string& key) {
    model::Order settled;
    NV_TRY(db().Transaction([&](db::Db tx) -> Status {
      model::OrderRefund r;
      r.orderId = orderId;
      r.licenseId = kLicense;
      r.shiftId = "sh-1";
      r.createdByUserId = "st-1";
      r.mode = model::RefundModeAmountOnly;
      r.status = model::RefundRecordCompleted;
      r.reason = "test";
      r.idempotencyKey = key;
      r.subtotalAmount = total;
      r.totalAmount = total;
      NV_TRY(refunds_->WithTx(tx)->Create(r));
      auto orders = orders_->WithTx(tx);
      NV_ASSIGN_OR_RETURN(settled, service::recalculateOrderState(tx, *orders, kLicense, orderId));
      return ok();
    }));
    return settled;
  }

  // The cash movements that name the reference.
  std::vector<model::CashMovement> movementsFor(const std::string& referenceId) {
    auto m = db::find<model::CashMovement>(db(), db::where("reference_id = ?", referenceId), "created_at ASC");
    EXPECT_TRUE(m);
    return m ? *m : std::vector<model::CashMovement>{};
  }

  testing::TestStore store_;
  FakeDrawer drawer_;
  std::unique_ptr<repository::OrderRepository> orders_ = repository::NewOrderRepository(store_.db());
  std::unique_ptr<repository::PaymentRepository> payments_ = repository::NewPaymentRepository(store_.db());
  std::unique_ptr<repository::OrderRefundRepository> refunds_ = repository::NewOrderRefundRepository(store_.db());

 private:
  Time clock_;

  template <class R>
  void put(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }

  void seed() {
    put(model::Staff{.id = "st-1", .licenseId = kLicense, .name = "Ana", .role = "cashier", .status = "active"});
    put(model::Staff{
        .id = "st-2", .licenseId = kLicense, .name = "Ben", .role = "delivery_person", .status = "active"});
    for (const char* id : {"sh-1", "sh-2", "sh-closed"})
      put(model::Shift{.id = id,
                       .staffId = "st-1",
                       .licenseId = kLicense,
                       .openedAt = Time::now(),
                       .status = std::string(id) == "sh-closed" ? "closed" : "open"});
    put(model::Customer{.id = "c-1", .licenseId = kLicense, .name = "Cora"});
    put(model::Table{.id = "t-1", .licenseId = kLicense, .tableNumber = "T1", .capacity = 4, .status = "available"});
    put(model::ProductTaxGroup{.id = "tg-0", .licenseId = kLicense, .name = "Zero", .taxRate = 0});
    put(model::ProductTaxGroup{.id = "tg-5", .licenseId = kLicense, .name = "Five", .taxRate = 500});
    put(model::Product{.id = "p-plain", .licenseId = kLicense, .name = "Tea", .basePrice = 1000});
    put(model::Product{.id = "p-sized", .licenseId = kLicense, .name = "Juice", .basePrice = 800});
    put(model::Product{.id = "p-gone", .licenseId = kLicense, .name = "Old", .basePrice = 300});
    put(model::ProductVariant{.id = "v-small",
                              .licenseId = kLicense,
                              .productId = "p-sized",
                              .name = "Small",
                              .sellingPrice = 800,
                              .taxGroupId = "tg-0"});
    put(model::ProductVariant{.id = "v-large",
                              .licenseId = kLicense,
                              .productId = "p-sized",
                              .name = "Large",
                              .sellingPrice = 1200,
                              .taxGroupId = "tg-5",
                              .isDefault = true});
    put(model::ProductAddon{
        .id = "a-cheese", .licenseId = kLicense, .productId = "p-plain", .name = "Cheese", .price = 50});
    put(model::ProductAddon{
        .id = "a-sauce", .licenseId = kLicense, .productId = "p-plain", .name = "Sauce", .price = 30});
  }
};

}  // namespace norvale::orders_test

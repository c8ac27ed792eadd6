#pragma once
// The order store of the order tests plus what the order service reaches beyond it: a
// counted product with stock, a second table, a kitchen station with a routing rule,
// and the service itself on the store.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "model/kitchen.h"
#include "repository/product_repository.h"
#include "repository/shift_repository.h"
#include "repository/table_repository.h"
#include "service/sale/order_service.h"
#include "support/order_fixtures.h"

namespace norvale::orders_test {

// Besides the order store's rows: "p-stock" (base 700, counted, default variant
// "v-stock" of 700 with 10 in stock), table "t-2", station "ks-grill" that receives
// "p-plain", and the account id 1 in the configuration store.
class OrderServiceTest : public OrderStoreTest {
 protected:
  OrderServiceTest() {
    config::resetForTests();
    EXPECT_TRUE(config::UpdateConfig(db(), config::kLicenseID, std::to_string(kLicense)));
    insert(model::Product{.id = "p-stock",
                          .licenseId = kLicense,
                          .name = "Cake",
                          .basePrice = 700,
                          .trackInventory = true,
                          .inventoryMode = model::InventoryModeTrack});
    insert(model::ProductVariant{.id = "v-stock",
                                 .licenseId = kLicense,
                                 .productId = "p-stock",
                                 .name = "Slice",
                                 .sellingPrice = 700,
                                 .isDefault = true});
    insert(model::Inventory{.id = "inv-stock", .licenseId = kLicense, .variantId = "v-stock", .stock = 10});
    insert(model::Table{.id = "t-2", .licenseId = kLicense, .tableNumber = "T2", .capacity = 2, .status = "available"});
    insert(model::KitchenStation{.id = "ks-grill", .licenseId = kLicense, .name = "Grill", .isActive = true});
    insert(model::KitchenRoutingRule{
        .id = "kr-1", .licenseId = kLicense, .stationId = "ks-grill", .productId = "p-plain", .isActive = true});
  }
  ~OrderServiceTest() override { config::resetForTests(); }

  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }

  // A new in-shop counter order of shift "sh-1" opened by "st-1".
  static model::Order newOrder(std::vector<model::OrderItem> lines) {
    model::Order o;
    o.orderType = model::OrderTypeInShop;
    o.orderChannel = model::ChannelPOS;
    o.orderContext = model::ContextCounter;
    o.openedByUserId = "st-1";
    o.shiftId = "sh-1";
    o.licenseId = kLicense;
    o.items = std::move(lines);
    return o;
  }

  static model::Payment payment(const std::string& method, int64_t amount, std::optional<int64_t> tender = {},
                                const std::string& shiftId = "sh-1") {
    model::Payment p;
    p.paymentMethod = method;
    p.amount = amount;
    p.tenderAmount = tender;
    p.shiftId = shiftId;
    p.takenByUserId = "st-1";
    return p;
  }

  Result<model::Order> create(model::Order o, std::vector<model::Payment> payments = {},
                              service::OrderRights rights = {}) {
    return service_->CreateWithPayments(std::move(o), std::move(payments), rights);
  }

  // Creates and expects success.
  model::Order created(model::Order o, std::vector<model::Payment> payments = {}) {
    auto r = create(std::move(o), std::move(payments));
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : model::Order{};
  }

  model::Table table(const std::string& id) { return *tables_->GetTableByID(kLicense, id); }
  model::Shift shift(const std::string& id) { return *db::first<model::Shift>(db(), db::where("id = ?", id)); }
  int64_t stock() { return db::first<model::Inventory>(db(), db::where("id = ?", "inv-stock"))->stock; }
  template <class R>
  int64_t count(const std::string& where = "1 = 1") {
    return *db::count<R>(db(), db::Where{where, {}});
  }
  std::vector<model::KitchenTicket> tickets(const std::string& orderId) {
    return *db::find<model::KitchenTicket>(db(), db::where("order_id = ?", orderId), "created_at ASC");
  }

  std::unique_ptr<repository::ShiftRepository> shifts_ = repository::NewShiftRepository(store_.db());
  std::unique_ptr<repository::TableRepository> tables_ = repository::NewTableRepository(store_.db());
  std::unique_ptr<repository::ProductRepository> products_ = repository::NewProductRepository(store_.db());
  std::unique_ptr<service::OrderService> service_ =
      service::NewOrderService(*orders_, *products_, *payments_, *refunds_, *shifts_, *tables_, store_.db());
};

}  // namespace norvale::orders_test

#include "model/schema.h"

#include "model/audit.h"
#include "model/auth.h"
#include "model/config.h"
#include "model/customer.h"
#include "model/finance.h"
#include "model/kitchen.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/restaurant.h"
#include "model/shift.h"
#include "model/staff.h"

namespace norvale::model {

const std::vector<const db::TableSchema*>& allTables() {
  static const std::vector<const db::TableSchema*> tables{
      &db::tableOf<Config>(),           &db::tableOf<Category>(),        &db::tableOf<Product>(),
      &db::tableOf<Customer>(),         &db::tableOf<Order>(),           &db::tableOf<OrderItem>(),
      &db::tableOf<Payment>(),          &db::tableOf<OrderRefund>(),     &db::tableOf<OrderRefundLine>(),
      &db::tableOf<OrderCounter>(),     &db::tableOf<OrderAssignment>(), &db::tableOf<OrderDelivery>(),
      &db::tableOf<OrderItemAddon>(),   &db::tableOf<ProductAddon>(),    &db::tableOf<ProductVariant>(),
      &db::tableOf<ProductTaxGroup>(),  &db::tableOf<Inventory>(),       &db::tableOf<InventoryMovement>(),
      &db::tableOf<Session>(),          &db::tableOf<AuditLog>(),        &db::tableOf<Staff>(),
      &db::tableOf<PermissionPolicy>(), &db::tableOf<Shift>(),           &db::tableOf<CashMovement>(),
      &db::tableOf<Supplier>(),         &db::tableOf<Purchase>(),        &db::tableOf<PurchaseItem>(),
      &db::tableOf<Expense>(),          &db::tableOf<KitchenStation>(),  &db::tableOf<KitchenRoutingRule>(),
      &db::tableOf<KitchenTicket>(),    &db::tableOf<TableSection>(),    &db::tableOf<Table>(),
  };
  return tables;
}

const std::vector<std::string>& retiredIndexes() {
  // The shift-total indexes served sums that the shifts' running sums replaced; each sale
  // still paid for them, at a place in the shift's range that grew with the shift.
  static const std::vector<std::string> names{
      "idx_orders_token_id",      "idx_orders_business_date",        "idx_orders_order_type",
      "idx_orders_refund_status", "idx_orders_start_time",           "idx_payment_shift_totals",
      "idx_cash_movement_shift_totals"};
  return names;
}

}  // namespace norvale::model

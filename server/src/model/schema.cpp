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
      &db::tableOf<PinLockout>(),
  };
  return tables;
}

const std::vector<std::string>& retiredIndexes() {
  // Indexes of the rows every sale writes that no statement searches by: each sale paid for
  // them, a page changed (and written to the log) per index and row. The movements' type
  // index also led the shift's sum of one type across every movement of that type in the
  // store. The shift-total indexes served sums that the shifts' running sums replaced.
  static const std::vector<std::string> names{
      // orders
      "idx_orders_token_id", "idx_orders_business_date", "idx_orders_order_type", "idx_orders_refund_status",
      "idx_orders_start_time", "idx_orders_opened_by_user_id", "idx_orders_closed_by_user_id",
      "idx_orders_voided_by_user_id", "idx_orders_deleted_at",
      // the status alone: the account's status index (with time) serves every status search
      "idx_orders_status",
      // order lines, payments, drawer and stock movements
      "idx_order_items_variant_id", "idx_payments_payment_method", "idx_payments_status", "idx_payments_kind",
      "idx_payments_paid_at", "idx_payments_taken_by_user_id", "idx_cash_movements_license_id",
      "idx_cash_movements_type", "idx_cash_movements_purpose", "idx_cash_movements_created_by_id",
      "idx_inventory_movements_license_id", "idx_inventory_movements_created_at",
      // audit rows: the audit list searches by account, resource and staff member only
      "idx_audit_logs_action", "idx_audit_logs_resource_id", "idx_audit_logs_method", "idx_audit_logs_status_code",
      "idx_audit_logs_success",
      // sums the shifts' running sums replaced
      "idx_payment_shift_totals", "idx_cash_movement_shift_totals"};
  return names;
}

}  // namespace norvale::model

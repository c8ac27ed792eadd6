#include "orders/orders_screens.h"

#include "billing/delivery_dialog.h"
#include "orders/delivery_index.h"
#include "orders/orders_index.h"
#include "orders/table_management.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerOrdersScreens() {
  ShellScreens::registerFactory(shell_screen_keys::kOrders, [](const ShellScreenContext& context) -> QWidget* {
    auto handOver = context.openOrderInBilling;
    return new OrdersIndex([handOver](const OrderModel& order) {
      if (handOver) handOver(order);
    });
  });
  ShellScreens::registerFactory(shell_screen_keys::kTables, [](const ShellScreenContext& context) -> QWidget* {
    auto handOver = context.openTableOrderInBilling;
    OpenTableOrder open;
    if (handOver) {
      open = [handOver](const TableOrder& order) { handOver(order); };
    }
    return new TableManagement(open);
  });
  // Delivery management has no entry of its own in the side menu: the More page opens it under
  // its module's id, and billing's "Delivery Orders" shows its list of active orders.
  ShellScreens::registerFactory(QStringLiteral("addon-delivery"),
                                [](const ShellScreenContext&) -> QWidget* { return new DeliveryIndex; });
  setActiveOrdersViewFactory([]() -> QWidget* { return new ActiveOrdersTab; });
}

}  // namespace norvale

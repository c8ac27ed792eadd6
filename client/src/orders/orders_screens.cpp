#include "orders/orders_screens.h"

#include "orders/orders_index.h"
#include "shell/shell_screens.h"

namespace norvale {

void registerOrdersScreens() {
  ShellScreens::registerFactory(shell_screen_keys::orders, [](const ShellScreenContext& context) -> QWidget* {
    auto handOver = context.openOrderInBilling;
    return new OrdersIndex([handOver](const OrderModel& order) {
      if (handOver) handOver(order);
    });
  });
}

}  // namespace norvale

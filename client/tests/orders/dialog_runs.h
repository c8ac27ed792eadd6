#pragma once
// The orders dialogs answer when they close: these run one as a task the test keeps, so the
// test can work the dialog's widgets meanwhile, and note its answer once it closed.

#include <optional>

#include "orders/correction_dialogs.h"
#include "orders/order_details_dialog.h"
#include "shell/navigator.h"

namespace norvale::test {

struct DialogRun {
  bool done = false;
  std::optional<OrderModel> result;
};

inline QCoro::Task<void> runDetails(OrderModel order, DialogRun* run) {
  run->result = co_await showOrderDetailsDialog(order);
  run->done = true;
}
inline QCoro::Task<void> runRefund(OrderModel order, DialogRun* run) {
  run->result = co_await showRefundDialog(order);
  run->done = true;
}
inline QCoro::Task<void> runVoidOrder(OrderModel order, DialogRun* run) {
  run->result = co_await showVoidOrderDialog(order);
  run->done = true;
}
inline QCoro::Task<void> runVoidPayment(OrderModel order, OrderPaymentInfo payment, DialogRun* run) {
  run->result = co_await showVoidPaymentDialog(order, payment);
  run->done = true;
}

// The widget of type T in the topmost route, or none.
template <class T>
T* topDialog() {
  Route* top = Navigator::instance().top();
  return top ? top->content()->findChild<T*>() : nullptr;
}

}  // namespace norvale::test

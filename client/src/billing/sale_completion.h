#pragma once
// The road of one sale on the till, in one place. The order is stored on the server (created, or
// an update of the stored order being edited); then, in this order: the device's records of open
// orders follow what the server holds, the screen that rang the sale up is told (its cart
// empties), an edit that left less paid than before says what to hand back, the sale's message
// shows, and the kitchen tickets and the receipt (ending with the drawer's pulse for cash) go to
// the printers in the background. The checkout and both layouts' "Save Order" end a sale only
// through here; nothing of what follows runs when the server did not store the order.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "billing/order_submission.h"

namespace norvale {

// How the sale ends.
enum class SaleEnd {
  // "Save Order" / "Update Order" of a layout: no payment, the order stays open on the device.
  save,
  // The checkout: with its payment and kitchen tickets. A sale left with nothing to pay closes
  // the device's record it came from and frees its table; one left with a balance stays open.
  checkout,
};

struct SaleToStore {
  // What is sent: the lines, the order's facts, and the payment of a checkout.
  SubmitOrderRequest order;
  SaleEnd end = SaleEnd::save;
  // The device's record of the open order the sale was resumed from.
  std::optional<QString> localOrderId;
  // What the stored order being edited had been paid when it was opened (minor units).
  double paidBefore = 0;
  // The customer receipt; it opens the drawer for a cash payment where the store says so.
  bool printReceipt = false;
  std::optional<QString> deliveryPersonName;  // "Delivery By: " on the receipt
  // The receipt names the staff member signed in on this till rather than the order's opener
  // (the classic layout's saves, which take no payment).
  bool receiptNamesSignedIn = false;
  // The screen's part, run once the server stored the sale and the device's records follow it,
  // before anything prints: the cart is cleared (and with it the search), the checkout closes.
  // The most-ordered tiles keep their places: a sale never ranks them anew.
  std::function<void(const OrderModel& stored)> onStored;
};

class SaleCompletion {
 public:
  // Stores the sale and runs what follows; gives the stored order, or the error of the
  // submission with nothing else run (the caller shows it and keeps the cart).
  static QCoro::Task<SubmitResult> complete(SaleToStore sale);
};

}  // namespace norvale

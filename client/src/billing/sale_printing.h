#pragma once
// Printing after a sale, in the background: the kitchen tickets and the customer receipt of a
// stored order are sent while the cashier goes on with the next sale. A printer that fails leaves
// a notice in the corner of the main window that stays until it is dismissed and offers to print
// that job again. Nothing here changes an order.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "billing/order_submission.h"

class QVBoxLayout;

namespace norvale {

// What a stored sale prints.
struct SalePrintJob {
  OrderModel order;
  // Kitchen tickets of the sale (the checkout sends them; the layouts' saves do not).
  bool kitchen = false;
  bool kitchenUpdate = false;  // "KITCHEN UPDATE" tickets: the order was on the server before
  QList<OrderItemModel> items;
  std::optional<POSCustomer> customer;
  std::optional<QString> notes;
  OrderType orderType = OrderType::dineIn;
  std::optional<RestaurantTable> table;
  // The customer receipt.
  std::optional<SaleReceipt> receipt;
  // The message shown when there is no default printer for the receipt (none: no message).
  std::optional<QString> noPrinterMessage;
  bool noPrinterIsWarning = false;  // orange rather than red
};

class SalePrinting {
 public:
  // Starts the job's kitchen tickets, then its receipt, and returns at once.
  static void printInBackground(SalePrintJob job);
  // The customer receipt of a stored order again, from the order as the server keeps it (the
  // order details' "Print again"); returns at once, a failure leaves a notice like any other.
  static void printOrderAgain(const OrderModel& order);
  // The receipt of a stored order as the server keeps it: its lines, figures and payment.
  static SaleReceipt receiptOfOrder(const OrderModel& order);
  // Sales whose printing has not ended yet.
  static int running();

  // After an update of a stored order that had been paid `paidBefore`: when the new total left
  // less paid than before, the server handed the difference back. The cashier is told how much
  // to give back in a dialog that stays until "Done", and the job gets the receipt of the
  // changed order, opening the drawer for the cash. Returns what was handed back (0: nothing,
  // and the job is left as it was).
  static double handBackAfterUpdate(double paidBefore, const OrderModel& stored, SalePrintJob& job);
  // An edit of a stored order that took payment and now costs more than when it was opened
  // (and more than was paid) asks for the difference in the checkout instead of saving.
  static bool asksForTheDifference(double paidBefore, double storedTotal, double newTotal);
};

// The dialog that tells the cashier what to hand back: "Give back 32.15", the order's new total
// and what had been paid (minor units), and whether it goes back in cash.
QWidget* giveBackDialog(double handedBack, double newTotal, double paidBefore, bool cash);

// The notices of failed print jobs, stacked at the bottom left of the main window above every
// route. Each has "Print again" and a close button.
class PrintNotices : public QWidget {
  Q_OBJECT
 public:
  static PrintNotices& instance();
  // Adds a notice; `retry` runs when "Print again" is pressed (the notice goes).
  void add(const QString& message, std::function<void()> retry);
  QStringList messages() const;
  // The notice widgets, newest last.
  QList<QWidget*> notices() const;
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit PrintNotices(QWidget* window);
  void place();
  QVBoxLayout* column_ = nullptr;
};

}  // namespace norvale

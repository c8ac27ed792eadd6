#pragma once
// Printing after a sale, in the background: the kitchen tickets and the customer receipt of a
// stored order are sent while the cashier goes on with the next sale; the receipt ends with the
// cash drawer's pulse where the drawer is to open. A printer that fails leaves a notice in the
// corner of the main window that stays until it is dismissed and offers to print that job again.
// Nothing here changes an order.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"
#include "core/records/table_records.h"

class QVBoxLayout;

namespace norvale {

class DialogFrame;

// The customer receipt of a stored order: its lines, figures and payments as the server stored
// them, and the names the order does not carry.
struct SaleReceipt {
  OrderModel order;
  // The lines the till sold: printed only when the order came back without its own.
  QList<OrderItemModel> items;
  std::optional<QString> customerName;
  std::optional<QString> deliveryPersonName;
  // The method of the payment just taken, when the order's own payments name none.
  std::optional<QString> paymentMethod;
  // With the store's "open drawer after print" switch on, the drawer opens for a cash payment
  // only; never for a receipt printed again.
  bool mayOpenDrawer = true;
  // Cash handed back to the customer (an edit that lowered a paid order): the drawer opens
  // whatever the switch says.
  bool openDrawerForChange = false;
};

// Why a receipt did not print: no default printer (kNoPrinterConfigured), or the printer's message.
struct SalePrintProblem {
  bool noPrinter = false;
  QString message;
};

// Prints the receipt on the default printer and waits for it: none when it printed.
QCoro::Task<std::optional<SalePrintProblem>> printSaleReceipt(SaleReceipt receipt);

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
  // changed order, opening the drawer for the cash. When nothing was handed back, the job is
  // left as it was.
  static void handBackAfterUpdate(double paidBefore, const OrderModel& stored, SalePrintJob& job);
  // An edit of a stored order that took payment and now costs more than when it was opened
  // (and more than was paid) asks for the difference in the checkout instead of saving.
  static bool asksForTheDifference(double paidBefore, double storedTotal, double newTotal);
};

// The dialog that tells the cashier what to hand back: "Give back 32.15", the order's new total
// and what had been paid (minor units), and whether it goes back in cash.
DialogFrame* giveBackDialog(double handedBack, double newTotal, double paidBefore, bool cash);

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

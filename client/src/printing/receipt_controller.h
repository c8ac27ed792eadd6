#pragma once
// The customer receipt of a sale as one ESC/POS byte stream: text in Latin-1 and the sections
// with second-language labels as pictures. Text the printer's code page cannot carry (an Arabic
// product or customer name) prints as a picture of its line, so every name reads as typed.
//
// The figures are those of the stored order: every line's amount holds everything charged on it
// (its add-ons, their tax, less its own discount), the lines add up to the items' total, and the
// tax printed is the tax collected after the order discount, the figure the VAT report counts.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/cart/sale_figures.h"
#include "core/records/order_records.h"
#include "printing/escpos_builder.h"
#include "printing/printer_service.h"

namespace norvale {

// One payment of the order, amounts in minor units.
struct ReceiptPayment {
  QString method;  // "cash", "card", "online" or "other"
  double amount = 0;  // what the payment keeps
  // Cash only: what the customer handed over and what went back as change.
  double tendered = 0;
  double change = 0;
};

struct ReceiptInput {
  QString cashierName;                        // after "Cashier: "
  std::optional<QString> customerName;        // "Customer: " when not empty
  std::optional<QString> deliveryPersonName;  // "Delivery By: " on delivery orders, when not empty
  // The lines in the order they were rung up. Lines of the stored order, unless `cartLines`: the
  // till's own lines, printed as the server books them.
  QList<OrderItemModel> items;
  bool cartLines = false;
  bool openDrawer = false;  // end with the drawer pulse
  // Amounts in minor units. subtotal: before tax and after the order discount; taxAmount: the
  // tax collected after that discount; netTotal: what the customer pays.
  double subtotal = 0;
  double netTotal = 0;
  double taxAmount = 0;
  OrderType orderType = OrderType::dineIn;
  QString invoiceNumber;  // "INV#: " and the barcode, with the store's invoice prefix
  double discount = 0;    // the order discount: its rows when above 0
  // The method named after "Payment Method: " when the order's own payments name none.
  std::optional<QString> paymentMethod;
  std::optional<QString> tableNumber;  // "Table: " when not empty
  std::optional<QString> notes;        // "Note: " when not empty
  // Every payment that stands on the order, in the order taken: its method and amount, and for
  // cash what was handed over and the change given back. The methods also make the
  // "Payment Method: " line ("Cash + Card").
  QList<ReceiptPayment> payments;
  // What the payments add up to, what refunds gave back, and what is still owed. The paid
  // total and the balance print whenever a payment was taken; the balance alone when none was.
  double paid = 0;
  double refunded = 0;
  double balance = 0;
};

class ReceiptController {
 public:
  // The receipt's bytes for the stored paper, stamped with the current local date and time.
  QByteArray generateReceiptBytes(const ReceiptInput& input) const;

  // One item: a row of name and variant (7 units, continued below when long), unit price with tax
  // (2), quantity (1) and the line's amount (2, right-aligned), then a line per add-on and one for
  // a line discount. The figures are those of a stored line unless given.
  static QByteArray singleRowItem(EscPosBuilder& generator, const OrderItemModel& item);
  static QByteArray singleRowItem(EscPosBuilder& generator, const OrderItemModel& item, const LineFigures& figures);
  // The printed figures of a stored line (storedLineFigures).
  static LineFigures lineFigures(const OrderItemModel& item);
  // The invoice number trimmed and upper-cased when CODE39 can show all of it; none otherwise.
  static std::optional<QString> barcodeValue(const QString& invoiceNumber);
  // "DINE-IN", "TAKE WAY" or "DELIVERY".
  static QString orderTypeText(OrderType type);
  // The order's label with the store's invoice prefix ("invoice_prefix") before it, unless it
  // already starts with it.
  static QString invoiceNumberOf(const QString& orderLabel);
  // The footer the back office configured ("invoice_footer"), else the one kept on this device.
  static std::optional<QString> footerText();
};

// An order line's printed name: the product with its variant in brackets when the variant says
// something the name does not.
QString receiptLineName(const OrderItemModel& item);

// Two texts on one line, the second at the right: in two halves when each fits its half, else as
// one line with the space between them when both fit the paper, else in halves that wrap.
QByteArray leftAndRight(EscPosBuilder& generator, const QString& left, const QString& right);

// The lines a printout about an order opens with: "Date:" and "Time:" of now, then "INV#:" and
// the store's "POS ID:".
QByteArray invoiceHeaderLines(EscPosBuilder& generator, const QString& invoiceNumber);

// The receipt of a stored order: its lines, figures, table, note and payments as the server
// stored them. The names the order does not carry are given by the caller.
ReceiptInput receiptInputFromOrder(const OrderModel& order, const QString& cashierName,
                                   std::optional<QString> customerName = std::nullopt,
                                   std::optional<QString> deliveryPersonName = std::nullopt,
                                   std::optional<QString> paymentMethod = std::nullopt);

// The name printed after "Cashier: ": the staff member who took the order's latest standing
// payment, or, when no payment stands, the one who opened the order; "N/A" when that member is
// not known (in this device's staff list, as the one signed in, or for the opener by the name the
// server sent with the order).
QString receiptCashierName(const OrderModel& order);

// Prints the receipt on the default printer: fails with kNoPrinterConfigured (sending nothing)
// when there is none, and with the printer's message when the print did not happen.
QCoro::Task<PrintOutcome> printReceipt(const ReceiptInput& input);

}  // namespace norvale

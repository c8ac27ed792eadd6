#pragma once
// The customer receipt of a sale as one ESC/POS byte stream: text in Latin-1 and the sections
// with second-language labels as pictures. A character the printer's code page lacks prints as
// its plain form or "?", so a receipt is always built, whatever the product names hold.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/order_records.h"
#include "printing/escpos_builder.h"
#include "printing/printer_service.h"

namespace norvale {

struct ReceiptInput {
  QString cashierName;                        // after "Cashier: "
  std::optional<QString> customerName;        // "Customer: " when not empty
  std::optional<QString> deliveryPersonName;  // "Delivery By: " on delivery orders, when not empty
  QList<OrderItemModel> items;
  bool openDrawer = false;  // end with the drawer pulse
  double subtotal = 0;      // amounts in minor units
  double netTotal = 0;
  double taxAmount = 0;
  OrderType orderType = OrderType::dineIn;
  QString invoiceNumber;  // "INV#: " and the barcode
  double discount = 0;    // a discount row when above 0
  std::optional<QString> paymentMethod;
};

class ReceiptController {
 public:
  // The receipt's bytes for the stored paper, stamped with the current local date and time.
  QByteArray generateReceiptBytes(const ReceiptInput& input) const;

  // One item: a row of name (7 units, continued below when long), unit price with tax (2),
  // quantity (1) and line total (2, right-aligned), then a line per add-on.
  static QByteArray singleRowItem(EscPosBuilder& generator, const OrderItemModel& item);
  // The invoice number trimmed and upper-cased when CODE39 can show all of it; none otherwise.
  static std::optional<QString> barcodeValue(const QString& invoiceNumber);
  // "DINE-IN", "TAKE WAY" or "DELIVERY".
  static QString orderTypeText(OrderType type);
};

// Prints the receipt on the default printer: fails with kNoPrinterConfigured (sending nothing)
// when there is none, and with the printer's message when the print did not happen.
QCoro::Task<PrintOutcome> printReceipt(const ReceiptInput& input);

}  // namespace norvale

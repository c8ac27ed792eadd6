#include "billing/sale_completion.h"

#include "billing/sale_printing.h"
#include "core/cache/table_db.h"
#include "core/storage/main_db.h"
#include "printing/printer_service.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {

bool hasText(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// What the sale prints: the checkout's kitchen tickets, and the receipt when asked for.
SalePrintJob printJobOf(const SaleToStore& sale, const OrderModel& stored, bool isUpdate) {
  const SubmitOrderRequest& request = sale.order;
  SalePrintJob job;
  job.order = stored;
  job.kitchen = sale.end == SaleEnd::checkout;
  job.kitchenUpdate = isUpdate;
  job.items = request.items;
  job.customer = request.customer;
  job.notes = request.notes;
  job.orderType = request.orderType;
  job.table = request.selectedTable;
  if (!sale.printReceipt) return job;
  SaleReceipt receipt;
  receipt.order = stored;
  if (sale.receiptNamesSignedIn) receipt.order.cashierId = MainDB::currentUserId();
  receipt.items = request.items;
  if (request.customer) receipt.customerName = request.customer->fullName;
  receipt.deliveryPersonName = sale.deliveryPersonName;
  if (request.paymentMethod) receipt.paymentMethod = paymentMethodName(*request.paymentMethod);
  job.receipt = receipt;
  if (sale.end == SaleEnd::checkout) {
    job.noPrinterMessage = QStringLiteral("No printer found");
  } else {
    job.noPrinterMessage = QString::fromLatin1(kNoPrinterConfigured);
    job.noPrinterIsWarning = true;
  }
  return job;
}

// The message says what the order is now. A checkout: paid, paid in part (with what is left), or
// unpaid; a save: updated, or saved (to its table).
void tellWhatWasStored(const SaleToStore& sale, const OrderModel& stored, bool settled, bool isUpdate) {
  if (sale.end == SaleEnd::checkout) {
    if (settled) {
      snack(QStringLiteral("Checkout completed successfully"), {theme::brand, Icon::CheckCircle});
    } else if (stored.paidAmount > 0) {
      snack(QStringLiteral("Order saved, part paid. Balance due: ") + moneyText(stored.balanceDue()),
            {theme::warningBright, Icon::Info});
    } else {
      snack(QStringLiteral("Order saved, unpaid"), {theme::warningBright, Icon::Info});
    }
  } else if (isUpdate) {
    snack(QStringLiteral("Order updated successfully"));
  } else if (sale.order.selectedTable) {
    snack(QStringLiteral("Order saved to ") + sale.order.selectedTable->tableNumber);
  } else {
    snack(QStringLiteral("Order saved successfully"));
  }
}

// A stored sale with nothing left to pay.
bool settles(const OrderModel& stored) {
  return stored.isFinalized || stored.paymentStatus == QStringLiteral("paid") || stored.balanceDue() <= 0;
}

}  // namespace

QCoro::Task<SubmitResult> SaleCompletion::complete(SaleToStore sale) {
  const SubmitOrderRequest& request = sale.order;
  const bool isUpdate = hasText(request.apiOrderId);
  const SubmitResult result = co_await OrderSubmissionService::submitOrder(request);
  if (!result) co_return result;
  const OrderModel stored = *result;
  const bool settled = settles(stored);

  // The device's records. A save: the copy of the open order follows every save, an update too,
  // so that the next opening of the order (from its table) has every line just stored. A
  // checkout: a sale paid in full closes its shadow and frees its table; a table order or a
  // resumed one left with a balance stays open on its table, with the lines just stored.
  const bool checkout = sale.end == SaleEnd::checkout;
  const bool keepOpen =
      checkout ? !settled && (hasText(sale.localOrderId) ||
                              (request.selectedTable && !request.selectedTable->id.isEmpty()))
               : !stored.isFinalized;
  if (keepOpen) {
    co_await OrderSubmissionService::syncActiveShadow(request.deliveryPersonId, stored, request.orderType,
                                                      request.customer, stored.netTotal(), request.notes,
                                                      sale.localOrderId, request.selectedTable);
  } else if (checkout) {
    co_await OrderSubmissionService::finalizeLocalShadow(sale.localOrderId, request.selectedTable);
  }
  // An order edited from the orders screen may have a shadow of its own (the delivery lists'):
  // after a checkout it follows what the server now holds.
  if (checkout) TableOrderDB::followStored(stored);

  // The sale is complete once the server stored it: the screen moves on to the next sale, and
  // the printers are not waited for.
  if (sale.onStored) sale.onStored(stored);
  SalePrintJob job = printJobOf(sale, stored, isUpdate);
  // An edit that lowered an order below what was paid: the server handed the rest back.
  if (isUpdate) SalePrinting::handBackAfterUpdate(sale.paidBefore, stored, job);
  tellWhatWasStored(sale, stored, settled, isUpdate);
  SalePrinting::printInBackground(std::move(job));
  co_return result;
}

}  // namespace norvale

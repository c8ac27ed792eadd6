/*
 * Builds and prints the slip for a voided order, a voided payment or a refund. The order before
 * and after the correction is compared to find what the correction added; that becomes a plain
 * CorrectionSlip, which is then laid out as printer bytes and sent to the default printer. Sending
 * runs on its own after the call returns, so a failure reaches the cashier as a snack message and
 * not as a return value.
 */
#include "printing/correction_slip.h"

#include <QSet>
#include <QtDebug>
#include <cmath>

#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "core/util/display_words.h"
#include "printing/print_configs.h"
#include "printing/printer_service.h"
#include "printing/receipt_configs.h"
#include "printing/receipt_controller.h"
#include "shell/controls/snack.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {

// A row without a status counts as completed; letter case does not matter.
bool isCompleted(const OrderPaymentInfo& row) {
  return row.status.isEmpty() || row.status.toLower() == QStringLiteral("completed");
}

// Takes its arguments by value because the caller does not wait: they must live on in the
// coroutine after printCorrectionSlip has returned.
QCoro::Task<void> sendSlip(QByteArray bytes, PrinterDevice printer, QString title) {
  PrinterService service;
  const SendResult sent = co_await service.printUSB(bytes, printer);
  if (!sent) {
    qWarning().noquote() << title + QStringLiteral(" slip not printed: ") + sent.error();
    snack(QStringLiteral("The %1 slip was not printed: %2").arg(title.toLower(), sent.error()),
          {theme::danger, Icon::Error});
  }
}

}  // namespace

QString correctionTitle(CorrectionKind kind) {
  switch (kind) {
    case CorrectionKind::orderVoid:
      return QStringLiteral("VOID");
    case CorrectionKind::paymentVoid:
      return QStringLiteral("PAYMENT VOID");
    case CorrectionKind::refund:
      break;
  }
  return QStringLiteral("REFUND");
}

// Collects the completed non-payment rows that are in after but not in before, so earlier
// corrections of the same order are not printed again. Reason and note come from the first new row
// that has one.
CorrectionSlip correctionSlipOf(CorrectionKind kind, const OrderModel& before, const OrderModel& after,
                                const QString& staffName) {
  CorrectionSlip slip;
  slip.kind = kind;
  slip.invoiceNumber = ReceiptController::invoiceNumberOf(after.orderLabel());
  if (after.customerName && !after.customerName->trimmed().isEmpty()) slip.customerName = after.customerName;
  slip.staffName = staffName.trimmed().isEmpty() ? QStringLiteral("N/A") : staffName;

  QSet<QString> known;
  for (const OrderPaymentInfo& row : before.payments) known.insert(row.id);
  bool cash = false;
  for (const OrderPaymentInfo& row : after.payments) {
    if (row.kind == QStringLiteral("payment") || !isCompleted(row)) continue;
    // A row without an id cannot be matched with the earlier ones and counts as new.
    if (!row.id.isEmpty() && known.contains(row.id)) continue;
    // Rounded row by row, so that the total equals the sum of the printed amounts: two rows of
    // 1250.4 give 1250 each and a total of 2500, not 2501.
    const double amount = static_cast<double>(std::llround(row.amount));
    slip.rows.append({paymentMethodName(row.paymentMethod), amount});
    slip.total += amount;
    // Tested after rounding, so a cash row of 0.4 becomes 0 and does not open the drawer.
    if (row.paymentMethod == PaymentMethod::cash && amount > 0) cash = true;
    if (slip.reason.isEmpty()) slip.reason = row.reason.trimmed();
    if (slip.note.isEmpty()) slip.note = row.note.trimmed();
  }
  // A refund's record names the lines it took back and its reason.
  if (kind == CorrectionKind::refund && after.refunds.size() > before.refunds.size()) {
    // The list has grown, and its last entry is taken as the new refund. Its reason, when given,
    // replaces the one found in the rows.
    const OrderRefundInfo& refund = after.refunds.last();
    if (!refund.reason.trimmed().isEmpty()) slip.reason = refund.reason.trimmed();
    for (const OrderRefundLineInfo& line : refund.lines) {
      if (line.quantity <= 0) continue;
      // Stays "Item" when the refunded line has no item id or the order no longer holds that item.
      QString name = QStringLiteral("Item");
      for (const OrderItemModel& item : after.items) {
        if (line.orderItemId && item.id == *line.orderItemId) name = receiptLineName(item);
      }
      slip.lines.append({name, line.quantity});
    }
    // With no new rows to add up, the refund's own amount gives the total, and the slip shows it
    // without any payment method lines. The drawer stays shut in that case, as no cash row was
    // seen.
    if (slip.rows.isEmpty() && refund.totalAmount > 0) slip.total = std::llround(refund.totalAmount);
  }
  slip.openDrawer = cash && PrintDB::getOpenDrawerAfterPrint();
  return slip;
}

QByteArray correctionSlipBytes(const CorrectionSlip& slip) {
  const QString currency = MainDB::currency();
  const auto money = [&currency](double amount) { return toDisplayPrice(amount) + QStringLiteral(" ") + currency; };
  const QString title = correctionTitle(slip.kind);

  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  QByteArray out;
  // Whose slip it is: the store, its address and its tax number, as the receipt names them.
  const auto filled = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
  if (const auto name = MainDB::storeName(); filled(name))
    out += centerText(generator, name->trimmed(), {.bold = true});
  if (const auto address = MainDB::storeAddress(); filled(address)) out += centerText(generator, address->trimmed());
  if (TaxConfigs::hasTaxNumber()) {
    out +=
        centerText(generator, TaxConfigs::taxNumberLabel() + QStringLiteral(" : ") + TaxConfigs::businessTaxNumber());
  }
  // The gap is added only if some store detail was printed, so a slip without them starts directly
  // with its title.
  if (!out.isEmpty()) out += generator.emptyLines(1);
  out += centerText(generator, title, {.bold = true, .height = 2, .width = 2});
  out += generator.emptyLines(1);
  out += invoiceHeaderLines(generator, slip.invoiceNumber);
  if (slip.customerName) out += generator.text(QStringLiteral("Customer: ") + *slip.customerName);
  out += generator.hr();
  if (!slip.lines.isEmpty()) {
    for (const auto& [name, quantity] : slip.lines) {
      out += leftAndRight(generator, name, QStringLiteral("x ") + QString::number(quantity));
    }
    out += generator.hr();
  }
  for (const auto& [method, amount] : slip.rows) {
    // Rows carry a minus sign while the total below does not: 1250 shows as a deduction, then as
    // the amount refunded or voided.
    out += leftAndRight(generator, paymentMethodWords(method), QStringLiteral("-") + money(amount));
  }
  const QString totalLabel = slip.kind == CorrectionKind::refund ? QStringLiteral("Total Refunded")
                                                                 : QStringLiteral("Total Voided");
  out += leftAndRight(generator, totalLabel, money(slip.total));
  out += generator.hr();
  if (!slip.reason.isEmpty()) out += generator.text(QStringLiteral("Reason: ") + slip.reason);
  // A note that merely repeats the reason is left out.
  if (!slip.note.isEmpty() && slip.note != slip.reason) out += generator.text(QStringLiteral("Note: ") + slip.note);
  out += generator.text(QStringLiteral("Staff: ") + slip.staffName);
  out += generator.emptyLines(2);
  // Moves the last lines on before the cut further down.
  out += generator.feed();
  if (slip.openDrawer) out += generator.drawerPulse();
  out += generator.cut();
  return out;
}

// Does nothing when no default printer is set. An unknown staff member leaves the name empty,
// which the slip shows as "N/A".
void printCorrectionSlip(CorrectionKind kind, const OrderModel& before, const OrderModel& after) {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) return;
  QString staff;
  if (const auto member = AppUserDB::get(MainDB::currentUserId()); member) staff = member->name;
  const CorrectionSlip slip = correctionSlipOf(kind, before, after, staff);
  const QByteArray bytes = correctionSlipBytes(slip);
  sendSlip(bytes, *printer, correctionTitle(kind));
}

}  // namespace norvale

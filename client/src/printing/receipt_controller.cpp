/*
 * Builds a customer receipt in two stages: a sale becomes a ReceiptInput, then
 * generateReceiptBytes turns that into one ESC/POS byte stream from top to bottom.
 * receiptInputFromOrder does the first stage for a stored order; printReceipt runs the second and
 * sends the bytes to the default printer. One builder writes the text rows and keeps track of the
 * printer's style, so its bytes must be appended in the order they were generated, and pictures
 * made elsewhere must be announced to it. Amounts stay in minor units until toDisplayPrice formats
 * them.
 */
#include "printing/receipt_controller.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
#include "core/util/display_words.h"
#include "core/util/json_text.h"
#include "printing/print_clock.h"
#include "printing/receipt_configs.h"
#include "printing/receipt_pictures.h"

namespace norvale {
namespace {

// Pictures are converted by builders of their own and leave the printer centred.
constexpr PosStyles kAfterPicture{.align = PosAlign::Center};

QByteArray rowOf(EscPosBuilder& generator, const QList<PosColumn>& columns) {
  // Every row here has fixed, valid widths.
  return generator.row(columns).value_or(QByteArray());
}

// Counts the encoded text, not the QString's characters, so whether a text fits a column is judged
// by what goes to the printer.
qsizetype printedLength(const QString& text) { return encodePrintable(text).size(); }

bool filled(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// Rounds to a whole minor unit, halves away from zero: 1049.5 becomes 1050.
double wholeMinor(double value) { return static_cast<double>(std::llround(value)); }

}  // namespace

QByteArray leftAndRight(EscPosBuilder& generator, const QString& left, const QString& right) {
  const bool inHalves = printedLength(left) <= generator.columnChars(6) && printedLength(right) <= generator.columnChars(6);
  // The gap is signed: two texts that together exceed the paper make it negative and so fail the
  // test for at least one space.
  const qsizetype gap = generator.charsPerLine() - printedLength(left) - printedLength(right);
  // If a line holds 48 characters and a half 24, texts of 30 and 10 do not fit in halves but leave
  // a gap of 8, so they go out as one padded line. Text outside the code page is kept out of this
  // branch: it prints as a picture, where padding counted in characters would not bring the second
  // text to the right edge.
  if (!inHalves && gap >= 1 && codePageCarries(left + right)) {
    return generator.text(left + QString(gap, QLatin1Char(' ')) + right);
  }
  return rowOf(generator, {{left, 6, {}}, {right, 6, {.align = PosAlign::Right}}});
}

QByteArray invoiceHeaderLines(EscPosBuilder& generator, const QString& invoiceNumber) {
  const auto accountId = MainDB::licenseNumber();
  // Read once, so the date and the time belong to the same moment even around midnight.
  const QDateTime now = printNow();
  // A fixed locale keeps the digits and the AM/PM mark in English whatever language the device is
  // set to.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QByteArray out;
  out += leftAndRight(generator, QStringLiteral("Date: ") + english.toString(now, QStringLiteral("dd-MM-yyyy")),
                      QStringLiteral("Time: ") + english.toString(now, QStringLiteral("hh:mm AP")));
  // Licence number 7 prints as P007; without a number the text ends at P00.
  out += leftAndRight(generator, QStringLiteral("INV#: ") + invoiceNumber,
                      QStringLiteral("POS ID: P00") + (accountId ? QString::number(*accountId) : QString()));
  return out;
}

namespace {

// The units a figure column needs so that its text never breaks: at least `usual`, more when the
// text is longer than those hold.
int unitsFor(const EscPosBuilder& generator, const QString& text, int usual) {
  // Widening stops at 6 units even if the text is still longer. If 2 units hold 8 characters and 3
  // hold 12, a 10-character amount with a usual width of 2 gets 3.
  int units = usual;
  while (units < 6 && printedLength(text) > generator.columnChars(units)) ++units;
  return units;
}

// The bytes and the printer are taken by value because the coroutine's frame must own them while
// the send is pending; the service lives in the same frame until the result is in.
QCoro::Task<PrintOutcome> sendPrintout(QByteArray bytes, PrinterDevice printer) {
  PrinterService service;
  const SendResult sent = co_await service.printUSB(bytes, printer);
  if (!sent) co_return std::unexpected(PrintProblem{PrintProblem::Kind::Failed, sent.error()});
  co_return PrintOutcome{};
}

// A coroutine of its own, so that printReceipt can return this failure as a task without being a
// coroutine itself.
QCoro::Task<PrintOutcome> noPrinter() {
  co_return std::unexpected(PrintProblem{PrintProblem::Kind::NoPrinter, QString::fromLatin1(kNoPrinterConfigured)});
}

// A blank setting counts as unset, which lets the callers fall back: no prefix on the invoice
// number, or the footer kept on the device.
std::optional<QString> configText(const char* key) {
  const auto text = jsonText(DB::configs().get(QLatin1String(key)));
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}

}  // namespace

// Names are compared trimmed and without regard to case: Tea with the variant Large prints as Tea
// (Large), while the variants default and TEA leave it as Tea.
QString receiptLineName(const OrderItemModel& item) {
  // A variant is worth naming when it is not blank, not the catalogue's placeholder and not the
  // product's own name.
  QString name = item.name;
  if (!item.variantName) return name;
  const QString variant = item.variantName->trimmed();
  if (variant.isEmpty() || variant.compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0 ||
      variant.compare(item.name.trimmed(), Qt::CaseInsensitive) == 0) {
    return name;
  }
  return name + QStringLiteral(" (") + variant + QStringLiteral(")");
}

QString ReceiptController::orderTypeText(OrderType type) {
  switch (type) {
    case OrderType::takeaway:
      return QStringLiteral("TAKE WAY");
    case OrderType::delivery:
      return QStringLiteral("DELIVERY");
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumerators.
    case OrderType::dineIn:
      break;
  }
  return QStringLiteral("DINE-IN");
}

std::optional<QString> ReceiptController::barcodeValue(const QString& invoiceNumber) {
  // Lower case is absent because the value is upper-cased before it is matched. The number inv-12
  // becomes INV-12 and passes; INV_12 fails on the underscore and yields no value.
  static const QRegularExpression code39(QStringLiteral("^[0-9A-Z $%*+\\-./]+$"));
  const QString value = invoiceNumber.trimmed().toUpper();
  if (value.isEmpty() || !code39.match(value).hasMatch()) return std::nullopt;
  return value;
}

QString ReceiptController::invoiceNumberOf(const QString& orderLabel) {
  const auto prefix = configText("invoice_prefix");
  const QString label = orderLabel.trimmed();
  // With the prefix INV, the label 1042 becomes INV-1042, and inv-1042 stays as it is. An empty
  // label stays empty, so the prefix is not printed alone.
  if (!prefix || label.isEmpty() || label.startsWith(*prefix, Qt::CaseInsensitive)) return label;
  return *prefix + QStringLiteral("-") + label;
}

std::optional<QString> ReceiptController::footerText() {
  if (auto configured = configText("invoice_footer")) return configured;
  return InvoiceConfigs::invoiceFooterText();
}

LineFigures ReceiptController::lineFigures(const OrderItemModel& item) { return storedLineFigures(item); }

// Takes the stored line's figures; a till line has to go through the overload below with its
// cartLineFigures.
QByteArray ReceiptController::singleRowItem(EscPosBuilder& generator, const OrderItemModel& item) {
  return singleRowItem(generator, item, lineFigures(item));
}

QByteArray ReceiptController::singleRowItem(EscPosBuilder& generator, const OrderItemModel& item,
                                            const LineFigures& figures) {
  const QString name = receiptLineName(item);
  const QString price = toDisplayPrice(figures.unitPrice);
  const QString quantity = formatNumberToFixedText(static_cast<double>(item.quantity));
  const QString amount = toDisplayPrice(figures.amount);
  // Figures never break across lines: on narrow paper a long figure takes room from the name.
  int priceUnits = unitsFor(generator, price, 2);
  const int quantityUnits = unitsFor(generator, quantity, 1);
  const int amountUnits = unitsFor(generator, amount, 2);
  int nameUnits = 12 - priceUnits - quantityUnits - amountUnits;
  // When the name is left with fewer than 3 of the 12 units, the price gives up the shortfall.
  // With price 4, quantity 1 and amount 5 the name would get 2, so the price drops to 3 and the
  // name gets 3.
  if (nameUnits < 3) {
    priceUnits = std::max(1, priceUnits - (3 - nameUnits));
    nameUnits = 12 - priceUnits - quantityUnits - amountUnits;
  }
  QByteArray out = rowOf(generator, {
                                        {name, nameUnits, {}},
                                        {price, priceUnits, {}},
                                        {quantity, quantityUnits, {}},
                                        {amount, amountUnits, {.align = PosAlign::Right}},
                                    });
  // The amount in the row above already includes the add-ons and the line discount; these lines
  // explain it and add nothing to it. An add-on without a price prints its name alone.
  for (const auto& [addonName, price] : figures.addons) {
    QString line = QStringLiteral("  (") + addonName;
    if (price > 0) line += QStringLiteral(" +") + toDisplayPrice(price);
    line += QStringLiteral(")");
    out += generator.text(line);
  }
  if (figures.discount > 0) {
    out += generator.text(QStringLiteral("  (Discount -") + toDisplayPrice(figures.discount) + QStringLiteral(")"));
  }
  return out;
}

QByteArray ReceiptController::generateReceiptBytes(const ReceiptInput& input) const {
  // Settings, read once.
  const QString currency = MainDB::currency();
  const QString taxRateText = QString::number(TaxConfigs::defaultTaxRate(), 'f', 2);
  const QString taxLabel = TaxConfigs::taxLabel();
  const bool printBarcode = MainDB::printBarcode();
  const auto footer = footerText();
  const bool showPaymentMethod = InvoiceConfigs::showPaymentMethod();
  const QString webAddress = ReceiptConfigs::printedWebAddress();

  const auto money = [&currency](double amount) { return toDisplayPrice(amount) + QStringLiteral(" ") + currency; };

  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  QByteArray out;
  // Every picture on the receipt goes through this helper. The builder did not produce these
  // bytes, so it must be told that the printer is now centred; otherwise it would write the next
  // text on the assumption that its own last style still holds.
  const auto picture = [&](const QByteArray& bytes) {
    out += bytes;
    generator.assumeStyles(kAfterPicture);
  };

  picture(shopDetailImageBytes());
  picture(taxDetailsImageBytes());
  out += generator.emptyLines(1);
  out += centerText(generator, orderTypeText(input.orderType), {.bold = true, .underline = true});
  out += generator.emptyLines(1);
  out += invoiceHeaderLines(generator, input.invoiceNumber);
  if (filled(input.tableNumber)) out += generator.text(QStringLiteral("Table: ") + input.tableNumber->trimmed());
  if (filled(input.customerName)) out += generator.text(QStringLiteral("Customer: ") + *input.customerName);
  out += generator.hr();
  picture(rowTitleArabic());
  out += generator.hr();
  double itemsTotal = 0;
  for (const OrderItemModel& item : input.items) {
    // Till lines and stored lines get their figures from different functions. The same figures
    // feed both the printed row and itemsTotal, so the items' total in the picture below agrees
    // with the lines above it.
    const LineFigures figures = input.cartLines ? cartLineFigures(item) : lineFigures(item);
    out += singleRowItem(generator, item, figures);
    itemsTotal += figures.amount;
  }
  out += generator.hr();
  picture(billCalculationImage({.currency = currency,
                                .taxRateText = taxRateText,
                                .taxLabel = taxLabel,
                                .itemsTotal = itemsTotal,
                                .discount = input.discount,
                                .subtotal = input.subtotal,
                                .taxAmount = input.taxAmount,
                                .netTotal = input.netTotal}));
  out += generator.hr();
  // Every payment with its method, cash with what was handed over and given back; then what
  // was paid in all and what is still owed.
  QStringList methods;
  for (const ReceiptPayment& payment : input.payments) {
    // Each method is kept once, in the order first seen: cash, card, cash gives cash and card.
    if (!methods.contains(payment.method)) methods.append(payment.method);
    out += leftAndRight(generator, paymentMethodWords(payment.method), money(payment.amount));
    if (payment.method == paymentMethodName(PaymentMethod::cash)) {
      out += leftAndRight(generator, QStringLiteral("  Tendered"), money(payment.tendered));
      out += leftAndRight(generator, QStringLiteral("  Change"), money(payment.change));
    }
  }
  // A paid sum without payment rows also counts as paid. A fully paid sale therefore still prints
  // a balance of zero, while an unpaid one prints the balance alone, and only if something is
  // owed.
  const bool anyPaid = !input.payments.isEmpty() || input.paid > 0;
  if (input.refunded > 0) out += leftAndRight(generator, QStringLiteral("Refunded"), QStringLiteral("-") + money(input.refunded));
  if (anyPaid) out += leftAndRight(generator, QStringLiteral("Total Paid"), money(input.paid));
  if (anyPaid || input.balance > 0) out += leftAndRight(generator, QStringLiteral("Balance Due"), money(input.balance));
  out += generator.emptyLines(1);
  out += generator.text(QStringLiteral("Cashier: ") + input.cashierName);
  if (input.orderType == OrderType::delivery && filled(input.deliveryPersonName)) {
    out += generator.text(QStringLiteral("Delivery By: ") + *input.deliveryPersonName);
  }
  // The order's own payments name the methods ("Cash + Card" for a split); without any, the
  // method the caller gave, if any. Callers may hand over the stored key ("cash") or its words
  // ("Cash"); the customer reads the words either way.
  if (showPaymentMethod && !methods.isEmpty()) {
    out += generator.text(QStringLiteral("Payment Method: ") + paymentMethodsWords(methods));
  } else if (showPaymentMethod && input.paymentMethod) {
    out += generator.text(QStringLiteral("Payment Method: ") + paymentMethodWords(*input.paymentMethod));
  }
  if (filled(input.notes)) out += generator.text(QStringLiteral("Note: ") + input.notes->trimmed());
  out += generator.emptyLines(2);
  // A number that CODE39 cannot show leaves the barcode out; the number itself is still readable
  // in the header lines.
  if (printBarcode) {
    if (const auto value = barcodeValue(input.invoiceNumber))
      out += generator.barcodeCode39(*value).value_or(QByteArray());
  }
  if (filled(footer)) out += centerText(generator, *footer);
  out += centerText(generator, webAddress);
  // The feed comes before the cut because the cutter sits beyond the print head: without it the
  // last lines would still be inside the printer.
  out += generator.feed();
  if (input.openDrawer) out += generator.drawerPulse();
  out += generator.cut();
  return out;
}

// Leaves cartLines and openDrawer false: the lines are stored ones, and a caller that wants the
// drawer opened sets the flag on the result.
ReceiptInput receiptInputFromOrder(const OrderModel& order, const QString& cashierName,
                                   std::optional<QString> customerName, std::optional<QString> deliveryPersonName,
                                   std::optional<QString> paymentMethod) {
  ReceiptInput input;
  input.cashierName = cashierName;
  // The caller's name wins unless it is blank; then the order's own is used. The delivery person
  // follows the same rule.
  input.customerName = filled(customerName) ? customerName : order.customerName;
  input.deliveryPersonName = filled(deliveryPersonName) ? deliveryPersonName : order.deliveryPersonName();
  input.paymentMethod = std::move(paymentMethod);
  for (const OrderItemModel& item : inRungUpOrder(order.items)) {
    // Lines whose quantity has dropped to zero are not printed and so add nothing to the items'
    // total.
    if (item.quantity > 0) input.items.append(item);
  }
  input.orderType = orderTypeOf(order.deliveryType);
  input.invoiceNumber = ReceiptController::invoiceNumberOf(order.orderLabel());
  if (order.table && !order.table->tableNumber.trimmed().isEmpty()) input.tableNumber = order.table->tableNumber;
  if (!order.notes.trimmed().isEmpty()) input.notes = order.notes;

  // The server's figures: its grand total, the order discount and the tax collected.
  const SaleFigures figures = saleFigures(order);
  input.discount = figures.discount;
  input.netTotal = figures.total;
  input.taxAmount = figures.tax;
  input.subtotal = figures.subtotal;

  for (const OrderPaymentInfo& payment : order.standingPayments()) {
    ReceiptPayment line;
    line.method = paymentMethodName(payment.paymentMethod);
    line.amount = wholeMinor(payment.amount);
    if (payment.paymentMethod == PaymentMethod::cash) {
      line.change = wholeMinor(std::max(0.0, payment.changeAmount));
      // Without a recorded tender, the sum handed over is worked out from the rest: 1500 kept and
      // 500 given back make 2000.
      line.tendered = payment.tenderAmount > 0 ? wholeMinor(payment.tenderAmount) : line.amount + line.change;
    }
    input.payments.append(line);
    // Adds the rounded amounts, so the total equals the sum of the printed rows: 1000.4 and 500.4
    // print as 1000 and 500 and total 1500, where rounding their sum would give 1501.
    input.paid += line.amount;
  }
  // An answer without its payment rows still tells what was paid.
  if (input.payments.isEmpty() && order.paidAmount > 0) input.paid = wholeMinor(order.paidAmount + order.refundedAmount);
  // Refunds print as a row of their own, and the fallback above adds them back to the paid sum: an
  // order with 1000 paid and 200 refunded, but no payment rows, shows 1200 paid and 200 refunded.
  input.refunded = wholeMinor(std::max(0.0, order.refundedAmount));
  // A voided order owes nothing, and an overpaid one shows zero, not a negative balance.
  input.balance = order.isVoided() ? 0 : std::max(0.0, wholeMinor(order.balanceDue()));
  return input;
}

// Settles first whose id counts, then looks for a name for that id in three places, from the staff
// list to the order itself.
QString receiptCashierName(const OrderModel& order) {
  std::optional<QString> id = order.cashierId;
  const QList<OrderPaymentInfo> standing = order.standingPayments();
  for (auto payment = standing.crbegin(); payment != standing.crend(); ++payment) {
    // Walking backwards, the first payment with a taker decides. Payments without one are passed
    // over, and if none has one the id stays that of the order's cashier.
    if (payment->takenByUserId && !payment->takenByUserId->trimmed().isEmpty()) {
      id = payment->takenByUserId;
      break;
    }
  }
  if (const auto member = AppUserDB::get(id); member && !member->name.trimmed().isEmpty()) return member->name;
  // Whoever is signed in here is known without the staff list (the one who just took the money).
  if (const auto me = AuthRepository::instance().currentStaff(); me && id == me->id && !me->name.trimmed().isEmpty()) {
    return me->name;
  }
  // The order names its opener.
  const bool opener = id == order.cashierId || (order.openedByUser && id == order.openedByUser->id);
  // The order's name is used only when the id is the opener's. If another member took the payment
  // and is not known here, the receipt says N/A instead of naming the opener.
  if (const auto name = order.cashierName(); opener && name) return *name;
  return QStringLiteral("N/A");
}

// Not a coroutine: the input is read in full before the call returns, so a caller may pass a
// temporary and await the task later. The printer is looked up first, so without one no receipt is
// built.
QCoro::Task<PrintOutcome> printReceipt(const ReceiptInput& input) {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) return noPrinter();
  const QByteArray bytes = ReceiptController().generateReceiptBytes(input);
  const PrinterDevice device = *printer;
  return sendPrintout(bytes, device);
}

}  // namespace norvale

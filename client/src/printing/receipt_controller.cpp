#include "printing/receipt_controller.h"

#include <QLocale>
#include <QRegularExpression>

#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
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

QByteArray halves(EscPosBuilder& generator, const QString& left, const QString& right) {
  return rowOf(generator, {{left, 6, {}}, {right, 6, {.align = PosAlign::Right}}});
}

bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

QCoro::Task<PrintOutcome> sendPrintout(QByteArray bytes, PrinterDevice printer) {
  PrinterService service;
  const SendResult sent = co_await service.printUSB(bytes, printer);
  if (!sent) co_return std::unexpected(PrintProblem{PrintProblem::Kind::Failed, sent.error()});
  co_return PrintOutcome{};
}

QCoro::Task<PrintOutcome> noPrinter() {
  co_return std::unexpected(PrintProblem{PrintProblem::Kind::NoPrinter, QString::fromLatin1(kNoPrinterConfigured)});
}

}  // namespace

QString ReceiptController::orderTypeText(OrderType type) {
  switch (type) {
    case OrderType::takeaway:
      return QStringLiteral("TAKE WAY");
    case OrderType::delivery:
      return QStringLiteral("DELIVERY");
    case OrderType::dineIn:
      break;
  }
  return QStringLiteral("DINE-IN");
}

std::optional<QString> ReceiptController::barcodeValue(const QString& invoiceNumber) {
  static const QRegularExpression code39(QStringLiteral("^[0-9A-Z $%*+\\-./]+$"));
  const QString value = invoiceNumber.trimmed().toUpper();
  if (value.isEmpty() || !code39.match(value).hasMatch()) return std::nullopt;
  return value;
}

QByteArray ReceiptController::singleRowItem(EscPosBuilder& generator, const OrderItemModel& item) {
  QByteArray out = rowOf(generator, {
                                        {item.name, 7, {}},
                                        {toDisplayPrice(item.price + item.unitTax), 2, {}},
                                        {formatNumberToFixedText(static_cast<double>(item.quantity)), 1, {}},
                                        {toDisplayPrice(item.total()), 2, {.align = PosAlign::Right}},
                                    });
  for (const auto& [id, price] : item.kotOptions) {
    QString line = QStringLiteral("  (") + item.kotOptionNames.value(id, id);
    if (price > 0) line += QStringLiteral(" +") + toDisplayPrice(price);
    line += QStringLiteral(")");
    out += generator.text(line);
  }
  return out;
}

QByteArray ReceiptController::generateReceiptBytes(const ReceiptInput& input) const {
  // Settings, read once.
  const QString currency = MainDB::currency();
  const QString taxRateText = QString::number(TaxConfigs::defaultTaxRate(), 'f', 2);
  const QString taxLabel = TaxConfigs::taxLabel();
  const auto accountId = MainDB::licenseNumber();
  const bool printBarcode = MainDB::printBarcode();
  const auto footer = InvoiceConfigs::invoiceFooterText();
  const bool showPaymentMethod = InvoiceConfigs::showPaymentMethod();
  const QString webAddress = ReceiptConfigs::printedWebAddress();

  const QDateTime now = printNow();
  const QLocale english(QLocale::English, QLocale::UnitedStates);

  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  QByteArray out;
  const auto picture = [&](const QByteArray& bytes) {
    out += bytes;
    generator.assumeStyles(kAfterPicture);
  };

  picture(shopDetailImageBytes());
  picture(taxDetailsImageBytes());
  out += generator.emptyLines(1);
  out += centerText(generator, orderTypeText(input.orderType), {.bold = true, .underline = true});
  out += generator.emptyLines(1);
  out += halves(generator, QStringLiteral("Date: ") + english.toString(now, QStringLiteral("dd-MM-yyyy")),
                QStringLiteral("Time: ") + english.toString(now, QStringLiteral("hh:mm AP")));
  out += halves(generator, QStringLiteral("INV#: ") + input.invoiceNumber,
                QStringLiteral("POS ID: P00") + (accountId ? QString::number(*accountId) : QString()));
  if (filled(input.customerName)) out += generator.text(QStringLiteral("Customer: ") + *input.customerName);
  out += generator.hr();
  picture(rowTitleArabic());
  out += generator.hr();
  for (const OrderItemModel& item : input.items) out += singleRowItem(generator, item);
  out += generator.hr();
  picture(billCalculationImage(currency, taxRateText, taxLabel, input.discount, input.subtotal, input.netTotal,
                               input.taxAmount));
  out += generator.hr();
  out += generator.emptyLines(1);
  out += generator.text(QStringLiteral("Cashier: ") + input.cashierName);
  if (input.orderType == OrderType::delivery && filled(input.deliveryPersonName)) {
    out += generator.text(QStringLiteral("Delivery By: ") + *input.deliveryPersonName);
  }
  // Without a method given there is nothing to name.
  if (showPaymentMethod && input.paymentMethod) {
    out += generator.text(QStringLiteral("Payment Method: ") + *input.paymentMethod);
  }
  out += generator.emptyLines(2);
  if (printBarcode) {
    if (const auto value = barcodeValue(input.invoiceNumber))
      out += generator.barcodeCode39(*value).value_or(QByteArray());
  }
  if (filled(footer)) out += centerText(generator, *footer);
  out += centerText(generator, webAddress);
  out += generator.feed();
  if (input.openDrawer) out += generator.drawerPulse();
  out += generator.cut();
  return out;
}

QCoro::Task<PrintOutcome> printReceipt(const ReceiptInput& input) {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) return noPrinter();
  const QByteArray bytes = ReceiptController().generateReceiptBytes(input);
  const PrinterDevice device = *printer;
  return sendPrintout(bytes, device);
}

}  // namespace norvale

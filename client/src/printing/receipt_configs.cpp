/*
 * Turns the stored print settings into the objects a printout starts from. Each getter here reads
 * PrintDB anew, so a changed setting applies from the next call.
 */
#include "printing/receipt_configs.h"

#include "printing/print_configs.h"

namespace norvale {

std::optional<PrinterDevice> ReceiptConfigs::getDefaultPrinterDevice() {
  const QJsonValue stored = PrintDB::getDefaultPrinter();
  // Anything stored that is not a JSON object, null included, counts as no printer.
  if (!stored.isObject()) return std::nullopt;
  return PrintConfigs::printerDeviceFromMap(stored);
}

PaperSize ReceiptConfigs::getPaperSize() { return paperSizeFromText(PrintDB::getPaperSize()); }

EscPosBuilder ReceiptConfigs::getGenerator() { return EscPosBuilder(getPaperSize()); }

QByteArray centerText(EscPosBuilder& generator, const QString& text, const CenterTextOptions& options) {
  // These styles go to the text column; the empty one keeps the defaults.
  PosStyles styles;
  styles.align = PosAlign::Center;
  styles.bold = options.bold;
  styles.underline = options.underline;
  styles.width = options.width;
  styles.height = options.height;
  // The widths are fixed and valid, so the row is always built.
  return generator.row({{QString(), 1, {}}, {text, 11, styles}}).value_or(QByteArray());
}

}  // namespace norvale

#pragma once
// What every printout starts from: the default printer's handle, the paper and a builder set up
// for it, and the centred line that receipts, kitchen tickets and report printouts share.

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/printers/printer_device.h"
#include "printing/escpos_builder.h"

namespace norvale {

class ReceiptConfigs {
 public:
  // The stored default printer, or none when there is none or it lacks a name or an address.
  static std::optional<PrinterDevice> getDefaultPrinterDevice();
  // The paper of the stored paper size (72 mm unless "58mm" or "80mm" is stored).
  static PaperSize getPaperSize();
  // A new builder for that paper, in the default style.
  static EscPosBuilder getGenerator();
  // The web address printed at the foot of every receipt: a setting of the installation, chosen
  // when the client is built (NORVALE_PRINTED_WEB_ADDRESS).
  static QString printedWebAddress();
};

struct CenterTextOptions {
  bool bold = false;
  int height = 1;
  int width = 1;
  bool underline = false;
};

// One row: an empty column of 1 unit and the text centred in a column of 11 units, so slightly
// right of the paper's middle; longer text continues on the next lines in the same column.
QByteArray centerText(EscPosBuilder& generator, const QString& text, const CenterTextOptions& options = {});

}  // namespace norvale

#include "reports/report_receipt_controller.h"

#include <QLocale>

#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
#include "printing/receipt_configs.h"
#include "reports/report_builders.h"

namespace norvale {

QString reportWebAddress() { return ReceiptConfigs::printedWebAddress(); }

std::expected<QByteArray, QString> ReportReceiptController::generateReport(const PrintableReportData& report) const {
  EscPosBuilder generator = ReceiptConfigs::getGenerator();
  QByteArray out;

  out += centerText(generator, StoreConfigs::storeName(), {.bold = true, .height = 2, .width = 2});
  for (const QString& line : {StoreConfigs::storeAddress(), StoreConfigs::address2()}) {
    if (!line.isEmpty()) out += centerText(generator, line);
  }
  out += generator.emptyLines(1);

  out += centerText(generator, report.title.toUpper(), {.bold = true, .underline = true});
  out += centerText(generator, report.subtitle, {.bold = true});
  for (const QString& line : report.metaLines) {
    if (!line.trimmed().isEmpty()) out += centerText(generator, line);
  }
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QDateTime now = reportNow();
  out +=
      centerText(generator, QStringLiteral("Printed: ") + english.toString(now.date(), QStringLiteral("dd MMM yyyy")) +
                                QStringLiteral(", ") + english.toString(now.time(), QStringLiteral("hh:mm AP")));
  out += generator.hr();

  const QString dashes(generator.charsPerLine(), QLatin1Char('-'));
  for (const PrintableReportSection& section : report.sections) {
    out += centerText(generator, section.title.toUpper(), {.bold = true});
    if (!section.rows.isEmpty() || !section.emptyText) {
      for (const PrintableReportRow& row : section.rows) {
        PosStyles left{.align = PosAlign::Left, .bold = row.bold};
        PosStyles right{.align = PosAlign::Right, .bold = row.bold};
        auto bytes = generator.row({{row.label, 7, left}, {row.value, 5, right}});
        if (!bytes) return std::unexpected(bytes.error());
        out += *bytes;
      }
      if (section.emptyText && !section.emptyText->trimmed().isEmpty()) {
        out += generator.text(*section.emptyText, {.align = PosAlign::Center});
        out += generator.emptyLines(1);
      }
    } else {
      out += centerText(generator, *section.emptyText);
    }
    out += generator.text(dashes);
  }

  out += centerText(generator, MainDB::currency());
  out += centerText(generator, reportWebAddress());
  out += generator.feed(3);
  out += generator.cut();
  return out;
}

}  // namespace norvale

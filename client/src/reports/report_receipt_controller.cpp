#include "reports/report_receipt_controller.h"

#include <QLocale>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/storage/store_configs.h"
#include "printing/receipt_configs.h"
#include "reports/report_builders.h"

namespace norvale {
namespace {

int printedLength(const QString& text) { return static_cast<int>(encodePrintable(text).size()); }

// The text in lines of at most `width` characters, broken between words; a word longer than a
// line is cut where the line ends.
QStringList wrapWords(const QString& text, int width) {
  if (printedLength(text) <= width) return {text};
  QStringList lines;
  QString line;
  for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (!line.isEmpty() && printedLength(line) + 1 + printedLength(word) <= width) {
      line += QLatin1Char(' ') + word;
      continue;
    }
    if (!line.isEmpty()) lines.append(line);
    while (printedLength(word) > width) {
      lines.append(word.left(width));
      word = word.mid(width);
    }
    line = word;
  }
  if (!line.isEmpty() || lines.isEmpty()) lines.append(line);
  return lines;
}

// The units of a row's value column (the label has the rest), or none when the row does not fit
// one line. An amount must never break across lines, and on narrow paper "12 qty • 1234.56 AED"
// is wider than the usual five units: the usual seven and five are kept when label and value
// both fit them; otherwise the split nearest to it in which both fit.
std::optional<int> valueUnits(const EscPosBuilder& generator, const PrintableReportRow& row, const PosStyles& styles) {
  constexpr int kUsual = 5;
  const int label = printedLength(row.label);
  const int value = printedLength(row.value);
  for (const int units : {kUsual, kUsual + 1, kUsual - 1, kUsual + 2, kUsual - 2, kUsual + 3, kUsual + 4}) {
    if (value <= generator.columnChars(units, styles) && label <= generator.columnChars(12 - units, styles))
      return units;
  }
  return std::nullopt;
}

// One row of a section: label and value side by side, in columns when they fit them, else as one
// line of the paper's width with the value at its end; a row too long for one line prints its
// label across the paper and the value under it, aligned right, each broken between words.
std::expected<QByteArray, QString> reportRow(EscPosBuilder& generator, const PrintableReportRow& row) {
  const PosStyles left{.align = PosAlign::Left, .bold = row.bold};
  const PosStyles right{.align = PosAlign::Right, .bold = row.bold};
  if (const std::optional<int> value = valueUnits(generator, row, left))
    return generator.row({{row.label, 12 - *value, left}, {row.value, *value, right}});
  const int gap = generator.charsPerLine() - printedLength(row.label) - printedLength(row.value);
  if (gap >= 1) return generator.text(row.label + QString(gap, QLatin1Char(' ')) + row.value, left);
  QByteArray out;
  for (const auto& [text, styles] : {std::pair{row.label, left}, std::pair{row.value, right}}) {
    for (const QString& line : wrapWords(text, generator.columnChars(12, styles))) {
      if (line.isEmpty()) continue;
      auto bytes = generator.row({{line, 12, styles}});
      if (!bytes) return bytes;
      out += *bytes;
    }
  }
  return out;
}

}  // namespace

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
        auto bytes = reportRow(generator, row);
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

  // Every amount carries its currency already: no line of its own for it.
  out += centerText(generator, reportWebAddress());
  out += generator.feed(3);
  out += generator.cut();
  return out;
}

}  // namespace norvale

#pragma once
// A printable report: what the report builders make of a server report, the preview shows and
// the printout turns into printer bytes. Immutable values.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvale {

struct PrintableReportRow {
  QString label;
  QString value;  // already formatted
  bool bold = false;

  bool operator==(const PrintableReportRow&) const = default;
};

struct PrintableReportSection {
  QString title;
  QList<PrintableReportRow> rows;
  // A note for a section without figures; none when the section always has figures.
  std::optional<QString> emptyText;

  bool operator==(const PrintableReportSection&) const = default;
};

struct PrintableReportData {
  QString title;
  QString subtitle;
  QStringList metaLines;  // blank lines are skipped when shown or printed
  QList<PrintableReportSection> sections;

  bool operator==(const PrintableReportData&) const = default;
};

}  // namespace norvale

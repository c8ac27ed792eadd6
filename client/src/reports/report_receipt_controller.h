#pragma once
// The thermal printout of a printable report: the store's heading, the report's title, subtitle
// and context lines, the time it was printed, each section's rows in two columns between rules,
// and the foot of every receipt, built with the paper's ESC/POS builder.

#include <QByteArray>
#include <QString>
#include <expected>

#include "reports/printable_report.h"

namespace norvale {

class ReportReceiptController {
 public:
  // The printout's bytes, or the builder's refusal.
  std::expected<QByteArray, QString> generateReport(const PrintableReportData& report) const;
};

// The web address printed at the foot of the report printouts, as on the sale receipts.
QString reportWebAddress();

}  // namespace norvale

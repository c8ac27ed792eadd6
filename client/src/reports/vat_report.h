#pragma once
// The VAT report of one calendar month: output VAT on sales, input VAT on purchases and the VAT
// payable, as the server computes them, shown in a table and written to a CSV file.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "reports/pos_reports.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace norvale {

// The month's nine figures, reals in minor units, copied one to one from the server's report.
struct VATReportData {
  double salesAmount = 0;
  double salesVAT = 0;
  double salesTotal = 0;
  double purchasesAmount = 0;
  double purchasesVAT = 0;
  double purchasesTotal = 0;
  double netSalesAmount = 0;
  double netVAT = 0;
  double netTotal = 0;
};

class VATCalculations {
 public:
  // month 1 to 12; the report client's failure passes through.
  static QCoro::Task<ReportResult<VATReportData>> getMonthlyVATReport(int year, int month);
};

namespace vat_csv {
// One CSV field: a text that starts with "=", "+", "-" or "@" gets an apostrophe in front, so a
// spreadsheet never runs it as a formula; a field holding a comma, a quotation mark or a line
// break is put in quotation marks with its own quotation marks doubled.
QString field(const QString& text);
// A figure (minor units) in major units with the currency's decimals, as the screen shows it
// (150000 -> "1500.00" at a multiplier of 100).
QString amount(double value);
// "March 2025".
QString periodLabel(const QDate& month);
// What the sales figures count, under the table and as the file's last line.
QString salesBasisText();
// The whole file: store, address, tax number and period, an empty line, the head, the three
// rows and the note on what the sales count; every line ends with "\n".
QString build(const QDate& month, const VATReportData& data, const QString& storeName, const QString& address,
              const QString& taxNumber);
}  // namespace vat_csv

class VatReportIndex : public QWidget {
  Q_OBJECT

 public:
  explicit VatReportIndex(QWidget* parent = nullptr);

  const QDateTime& selectedDate() const { return selectedDate_; }
  // The figures shown: always those of the selected month; none while it loads or after a
  // failed load.
  const std::optional<VATReportData>& figures() const { return figures_; }
  bool hasFailed() const { return failed_; }

  // The month picker's choice: a different month becomes the selected one and loads.
  void applyPickedMonth(const QDate& day);
  QCoro::Task<void> _selectMonth();
  // Writes the CSV of the selected month and the figures shown.
  void _exportReport();
  // The text of the message bar at the bottom (empty when none is shown).
  QString messageText() const;

 signals:
  // After each load of the selected month, successful or not.
  void loadFinished();

 private:
  QCoro::Task<void> load();
  void showFigures();
  void showMessage(const QString& message, bool failure);
  QWidget* _buildHeaderCard();
  QWidget* _buildVATSummary(const VATReportData& data);
  QWidget* _buildSummaryRow(const QString& label, const QColor& background, double amount, double vat, double total,
                            bool bold, std::optional<QColor> vatColor, const QString& name);

  QDateTime selectedDate_;
  std::optional<VATReportData> figures_;
  bool failed_ = false;
  QString failure_;
  int loadGeneration_ = 0;

  QPushButton* monthButton_;
  QStackedWidget* body_;
  QWidget* loadingPage_;
  QWidget* failurePage_;
  QLabel* failureText_;
  QWidget* figuresHost_;
  QVBoxLayout* figuresColumn_;
  QFrame* messageBar_;
  QLabel* messageLabel_;
  QTimer* messageTimer_;
};

}  // namespace norvale

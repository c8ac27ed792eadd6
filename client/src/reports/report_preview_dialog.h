#pragma once
// The preview of a printable report: its title, subtitle and context chips, one card per
// section, and the button that prints it on the default printer. A tap outside closes it, also
// while a print is under way; that print still completes and says how it went.

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QWidget>

#include "reports/printable_report.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class ActivityIndicator;
class Route;

class PreviewSectionCard : public QFrame {
  Q_OBJECT

 public:
  explicit PreviewSectionCard(const PrintableReportSection& section, QWidget* parent = nullptr);
};

// Its heading, with the report's subtitle and a large close cross, stands in its body; its one
// action, the print button with its ring, runs across the foot of the body.
class ReportPreviewDialog : public DialogFrame {
  Q_OBJECT

 public:
  // `optionTitle` names the report in the message after printing ("Weekly Report sent to printer").
  ReportPreviewDialog(PrintableReportData report, QString optionTitle, QWidget* parent = nullptr);

  const PrintableReportData& report() const { return report_; }
  bool isPrinting() const { return printing_; }
  QPushButton* printButton() const { return print_; }
  QToolButton* closeButton() const { return close_; }

  // Prints the report on the default printer: "No printer found" without one; on success the
  // dialog closes and "<title> sent to printer" shows; a failure shows "Printing failed: " with
  // the reason and keeps the dialog open.
  QCoro::Task<void> handlePrint();

  // Opens the dialog over the window, sized to it.
  static Route* open(const PrintableReportData& report, const QString& optionTitle);

 signals:
  void printFinished(bool sent);

 private:
  void setPrinting(bool printing);

  PrintableReportData report_;
  QString optionTitle_;
  bool printing_ = false;
  QPushButton* print_;
  QToolButton* close_;
  ActivityIndicator* ring_;
};

}  // namespace norvale

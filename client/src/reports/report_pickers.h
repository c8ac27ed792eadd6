#pragma once
// The date and month pickers of the report screens, opened as dialogs over the window. Each
// completes with the picked date, or none when the dialog was closed without a choice.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QWidget>
#include <optional>

#include "shell/controls/dialogs.h"

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

// A month calendar limited to the days from `first` to `last`, with "Cancel" and "Select".
class DatePickerPanel : public DialogFrame {
  Q_OBJECT

 public:
  DatePickerPanel(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
  QCalendarWidget* calendar() const { return calendar_; }
  QPushButton* selectButton() const { return footPrimary(); }

 private:
  QCalendarWidget* calendar_;
};

// A year with its twelve months; months outside `first` to `last` cannot be picked. A picked
// month completes with its 1st.
class MonthPickerPanel : public DialogFrame {
  Q_OBJECT

 public:
  MonthPickerPanel(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
  int year() const { return year_; }
  void showYear(int year);
  // The button of month 1 to 12 of the shown year.
  QPushButton* monthButton(int month) const;

 private:
  QDate initial_;
  QDate first_;
  QDate last_;
  int year_;
  QLabel* yearLabel_;
  QToolButton* previousYear_;
  QToolButton* nextYear_;
  QList<QPushButton*> months_;
};

QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last);
QCoro::Task<std::optional<QDate>> pickMonth(QDate initial, QDate first, QDate last);

}  // namespace norvale

/*
 * Shows two modal dialogs, one for a day and one for a month, and hands the choice back to a
 * coroutine. A pick function opens its panel as a route and waits; the panel ends by calling
 * close() with a QDate, which arrives as the route's QVariant result. Both functions turn a result
 * that holds no valid date into none. The month panel keeps one shown year and repaints the same
 * twelve buttons whenever that year changes.
 */
#include "reports/report_pickers.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/controls/controls.h"

namespace norvale {

// Two paths end the dialog with a date: the Select button reads the calendar's current selection,
// while the calendar's own activation passes its day directly.
DatePickerPanel::DatePickerPanel(QDate initial, QDate first, QDate last, QWidget* parent)
    : DialogFrame({.title = QStringLiteral("Select date"),
                   .titleStyle = {.color = theme::brand, .size = 20},
                   .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("datePickerCancel")),
                                      .primary = FootButton{.label = QStringLiteral("Select"),
                                                            .look = {.name = QStringLiteral("datePickerSelect")}}},
                   .name = QStringLiteral("datePicker")},
                  parent) {
  QVBoxLayout* column = this->column();

  calendar_ = new QCalendarWidget;
  calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
  calendar_->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // Set after the locale, because a US English week would otherwise start on Sunday.
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setGridVisible(false);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // The range is in place before the selection, so the initial day is held to the limits from
  // first to last.
  calendar_->setMinimumDate(first);
  calendar_->setMaximumDate(last);
  calendar_->setSelectedDate(initial);
  calendar_->setMinimumSize(360, 280);
  column->addWidget(calendar_);

  connect(footPrimary(), &QPushButton::clicked, this, [this] { close(calendar_->selectedDate()); });
  // Qt emits this for a double click on a day or for Enter, so neither needs a further press of
  // Select.
  connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { close(day); });
}

// There is no primary foot button here, because a click on a month is itself the choice and closes
// the dialog.
MonthPickerPanel::MonthPickerPanel(QDate initial, QDate first, QDate last, QWidget* parent)
    : DialogFrame({.title = QStringLiteral("Select month"),
                   .titleStyle = {.color = theme::brand, .size = 20},
                   .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("monthPickerCancel"))},
                   .name = QStringLiteral("monthPicker")},
                  parent),
      initial_(initial),
      first_(first),
      last_(last),
      year_(initial.year()) {
  QVBoxLayout* column = this->column();

  auto* yearRow = new QHBoxLayout;
  previousYear_ = new QToolButton;
  previousYear_->setObjectName(QStringLiteral("monthPickerPreviousYear"));
  previousYear_->setIcon(iconOf(Icon::ChevronLeft, theme::text, 24));
  previousYear_->setAutoRaise(true);
  nextYear_ = new QToolButton;
  nextYear_->setObjectName(QStringLiteral("monthPickerNextYear"));
  nextYear_->setIcon(iconOf(Icon::ChevronRight, theme::text, 24));
  nextYear_->setAutoRaise(true);
  yearLabel_ = title(QString(), {.color = theme::text, .size = 18, .textAlign = Qt::AlignCenter});
  yearLabel_->setObjectName(QStringLiteral("monthPickerYear"));
  yearRow->addWidget(previousYear_);
  yearRow->addWidget(yearLabel_, 1);
  yearRow->addWidget(nextYear_);
  column->addLayout(yearRow);

  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (int month = 1; month <= 12; ++month) {
    auto* button = new QPushButton(english.monthName(month, QLocale::ShortFormat));
    button->setObjectName(QStringLiteral("month_%1").arg(month));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(88, 40);
    // The month is captured by value but year_ is read at the click, so the buttons follow the
    // year shown at that moment without being reconnected.
    connect(button, &QPushButton::clicked, this, [this, month] { close(QDate(year_, month, 1)); });
    // Three months to a row: May (5) lands in row 1, column 1, and December (12) in row 3, column
    // 2.
    grid->addWidget(button, (month - 1) / 3, (month - 1) % 3);
    months_.append(button);
  }
  column->addLayout(grid);

  connect(previousYear_, &QToolButton::clicked, this, [this] { showYear(year_ - 1); });
  connect(nextYear_, &QToolButton::clicked, this, [this] { showYear(year_ + 1); });
  // Runs last, since showYear() writes to the label, both arrows and all twelve entries of
  // months_.
  showYear(std::clamp(year_, first_.year(), last_.year()));
}

// Moves the panel to a year and refreshes everything that depends on it. A year outside the range
// is pulled to the nearest end, so callers may pass year_ - 1 or year_ + 1 unchecked; the first
// year must not lie after the last.
void MonthPickerPanel::showYear(int year) {
  year_ = std::clamp(year, first_.year(), last_.year());
  yearLabel_->setText(QString::number(year_));
  previousYear_->setEnabled(year_ > first_.year());
  nextYear_->setEnabled(year_ < last_.year());
  // Limits are compared as firsts of their months, so a partly covered month stays pickable. With
  // first at 15 March, 1 March still passes; compared with the 15th itself, March would be
  // disabled.
  const QDate firstMonth(first_.year(), first_.month(), 1);
  const QDate lastMonth(last_.year(), last_.month(), 1);
  for (int month = 1; month <= 12; ++month) {
    QPushButton* button = months_[month - 1];
    const QDate start(year_, month, 1);
    button->setEnabled(start >= firstMonth && start <= lastMonth);
    // The year is compared too, otherwise the initial month would be highlighted in the other
    // years as well.
    const bool chosen = year_ == initial_.year() && month == initial_.month();
    button->setStyleSheet(themed(chosen ? QStringLiteral("QPushButton { background: @brand; color: @onColor;"
                                                         " border: none; border-radius: 8px; font-weight: 600; }")
                                        : QStringLiteral("QPushButton { background: @fill; color: @text; border: none;"
                                                         " border-radius: 8px; }"
                                                         "QPushButton:disabled { color: @inactive; }"
                                                         "QPushButton:hover { background: @brandPale; }")));
  }
}

QPushButton* MonthPickerPanel::monthButton(int month) const {
  // A month outside 1 to 12 gives null instead of reading past the list.
  return month >= 1 && month <= 12 ? months_[month - 1] : nullptr;
}

QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) {
  Route* route = (new DatePickerPanel(initial, first, last))->open();
  const QVariant result = co_await Navigator::waitFor(route);
  // A dialog closed without a choice leaves no date in the result. The validity check is separate
  // because a QVariant of another type, such as a string, can count as convertible and still yield
  // an invalid date.
  if (!result.canConvert<QDate>() || !result.toDate().isValid()) co_return std::nullopt;
  co_return result.toDate();
}

// Works as pickDate() does, but the date is the 1st of the month and may therefore lie before
// `first`: with first at 15 March, picking March gives 1 March.
QCoro::Task<std::optional<QDate>> pickMonth(QDate initial, QDate first, QDate last) {
  Route* route = (new MonthPickerPanel(initial, first, last))->open();
  const QVariant result = co_await Navigator::waitFor(route);
  if (!result.canConvert<QDate>() || !result.toDate().isValid()) co_return std::nullopt;
  co_return result.toDate();
}

}  // namespace norvale

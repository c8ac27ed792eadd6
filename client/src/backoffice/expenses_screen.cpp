/*
 * Shows an expense report for a range of days, with filters, four totals, breakdowns and a ledger
 * that grows in steps. A change of range or filter sets the members and calls scheduleLoad(),
 * which gathers the changes of one event loop turn into one loadReport(). That coroutine numbers
 * its request, so a late reply to an older one can't replace the report of a newer one. render()
 * then throws the old body away and has buildBody() make a new one from the members, so widgets
 * inside the body hold no state that must outlive a load.
 */
#include "backoffice/expenses_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/create_expense_dialog.h"
#include "core/api/pos_expenses.h"
#include "core/money/money.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// Splits at runs of underscores, white space and hyphens and lowers the rest of each piece, so
// "drawer_withdrawal" and "DRAWER--withdrawal" both give "Drawer Withdrawal". A value made of
// separators alone gives an empty string.
QString titleCase(const QString& value) {
  if (value.isEmpty()) return value;
  static const QRegularExpression separators(QStringLiteral("[_\\s-]+"));
  QStringList pieces = value.split(separators, Qt::SkipEmptyParts);
  for (QString& piece : pieces) piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  return pieces.join(QLatin1Char(' '));
}

// The last millisecond of the day: the ranges here include their end, so the end is not the next
// midnight.
QDateTime endOfDay(const QDate& day) { return QDateTime(day, QTime(23, 59, 59, 999)); }

// Works in local days, whatever time spec `now` has. For Thursday 24 December 2026 the day of the
// week is 4, so the week starts 3 days back, on Monday the 21st, and ends on Sunday the 27th.
std::pair<QDateTime, QDateTime> expensePresetRange(ExpenseRangePreset preset, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  switch (preset) {
    case ExpenseRangePreset::week: {
      const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
      return {QDateTime(monday, QTime(0, 0)), endOfDay(monday.addDays(6))};
    }
    case ExpenseRangePreset::month: {
      const QDate first(today.year(), today.month(), 1);
      // The day before the first of the next month, which gives the right length for each month:
      // from 1 December to 1 January, then back to 31 December.
      return {QDateTime(first, QTime(0, 0)), endOfDay(first.addMonths(1).addDays(-1))};
    }
    case ExpenseRangePreset::today:
    // A custom range has no days of its own to compute, so it falls back to today; applyPreset()
    // takes that case before it calls this function.
    case ExpenseRangePreset::custom:
      break;
  }
  return {QDateTime(today, QTime(0, 0)), endOfDay(today)};
}

namespace {

// These are the raw values the filters hold, while filterBox() shows words for them. "all" stands
// for no filter and is turned into an absent value in loadReport().
const QStringList kPaymentChoices{"all", "cash", "credit"};
const QStringList kCategoryChoices{"all",    "inventory",   "utilities", "rent",
                                   "salary", "maintenance", "marketing", "other"};

// A shift bucket is labelled with its staff member and its opening time as stored ("Omar •
// 2026-12-24T08:00:00Z"); the row shows that time in the store's format.
QString shiftBucketWords(const QString& label) {
  const QString mark = QStringLiteral(" \u2022 ");
  // Searches from the end, so a staff name that holds the mark itself stays whole. Without a mark
  // the whole label is tried as a time, and a label that storeDateTime() answers with "-" is
  // returned unchanged.
  const qsizetype at = label.lastIndexOf(mark);
  const QString stored = at < 0 ? label : label.mid(at + mark.size());
  const QString shown = storeDateTime(stored);
  if (shown == QLatin1String("-")) return label;
  return at < 0 ? shown : label.left(at) + mark + shown;
}

// The month names are English whatever the system's locale, like the other words on the screen.
QString dayText(const QDate& day) { return QLocale(QLocale::English).toString(day, QStringLiteral("dd MMM yyyy")); }

QComboBox* filterBox(const QString& hint, const QStringList& choices, const QString& current) {
  auto* box = new QComboBox;
  box->setPlaceholderText(hint);
  box->setToolTip(hint);
  for (const QString& choice : choices) box->addItem(keyWords(choice), choice);
  // A value that is not among the choices gives index -1, which selects nothing and lets the
  // placeholder show.
  box->setCurrentIndex(static_cast<int>(choices.indexOf(current)));
  box->setMinimumWidth(190);
  box->setMinimumHeight(40);
  return box;
}

// Asks for a range of days between 1 January 2020 and a year from now.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(QDate first, QDate last) {
  auto* dialog =
      new DialogFrame({.title = QStringLiteral("Select Date Range"),
                       .titleStyle = {.size = 21},
                       .foot = DialogFoot{.cancel = cancelFoot(),
                                          .primary = FootButton{.label = QStringLiteral("Apply"),
                                                                .look = {.name = QStringLiteral("applyRange")}}},
                       .name = QStringLiteral("dateRangeDialog")});
  QVBoxLayout* column = dialog->column();
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  const QDate minimum(2020, 1, 1);
  const QDate maximum = QDate::currentDate().addDays(365);
  auto* from = new QCalendarWidget;
  auto* to = new QCalendarWidget;
  for (QCalendarWidget* calendar : {from, to}) {
    calendar->setDateRange(minimum, maximum);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumSize(300, 250);
  }
  from->setObjectName(QStringLiteral("rangeFrom"));
  to->setObjectName(QStringLiteral("rangeTo"));
  // Set after the date range, because the calendar moves a selected day that lies outside its
  // limits to the nearest one.
  from->setSelectedDate(first);
  to->setSelectedDate(last);
  const auto labelled = [](const QString& label, QWidget* w) {
    auto* box = new QVBoxLayout;
    box->addWidget(text(label, {.color = theme::textMuted, .fontWeight = 600, .size = 13}));
    box->addWidget(w);
    return box;
  };
  row->addLayout(labelled(QStringLiteral("From"), from));
  row->addLayout(labelled(QStringLiteral("To"), to));
  column->addLayout(row);
  QObject::connect(dialog->footPrimary(), &QPushButton::clicked, dialog, [dialog] { dialog->close(true); });
  // Lives in the coroutine's frame, which stays while the coroutine is suspended, so the handler
  // below may hold a reference to it. The handler copies the two days when the route finishes, so
  // that nothing has to be read from the calendars after the wait.
  QDate picked[2];
  Route* route = dialog->open();
  QObject::connect(route, &Route::finished, dialog, [&picked, from, to] {
    picked[0] = from->selectedDate();
    picked[1] = to->selectedDate();
  });
  const QVariant result = co_await Navigator::waitFor(route);
  // Apply closes the dialog with true; a result that does not convert to true counts as cancelled,
  // and the days copied above are dropped.
  if (!result.toBool()) co_return std::nullopt;
  // A range picked backwards is the same range.
  if (picked[1] < picked[0]) std::swap(picked[0], picked[1]);
  co_return std::pair<QDate, QDate>{picked[0], picked[1]};
}

}  // namespace

// Starts on today's range. The bar and the stack are made once and stay; the part below them is
// rebuilt by render(), which needs refresh_, stack_ and bodyHolder_ and is therefore called after
// they exist.
ExpensesIndex::ExpensesIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("expensesIndex"));
  std::tie(start_, end_) = expensePresetRange(ExpenseRangePreset::today, QDateTime::currentDateTime());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 18, 22, 10);
  column->setSpacing(12);
  auto* bar = new QHBoxLayout;
  bar->addWidget(title(QStringLiteral("Expenses"), {.size = 24}));
  bar->addStretch();
  // Calls loadReport() directly, since scheduleLoad() would do nothing while the range and filters
  // are unchanged.
  refresh_ = outlinedButton(QStringLiteral("Refresh"), [this] { loadReport(); }, {.icon = Icon::Refresh});
  refresh_->setObjectName(QStringLiteral("refreshExpenses"));
  bar->addWidget(refresh_);
  auto* add = filledButton(QStringLiteral("Add Expense"), [this] { createExpense(); }, {.icon = Icon::Add});
  add->setObjectName(QStringLiteral("addExpense"));
  bar->addWidget(add);
  column->addLayout(bar);

  stack_ = new QStackedWidget;
  // The order of the two pages matters: render() picks the busy page as index 0 and the scrolling
  // body as index 1.
  stack_->addWidget(busyPage());
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  bodyHolder_ = new QVBoxLayout(holder);
  bodyHolder_->setContentsMargins(0, 0, 8, 8);
  scroll->setWidget(holder);
  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);

  render();
  scheduleLoad();
}

// Compares what a load depends on with what was last asked for and queues a load if they differ.
// Several calls before the timer fires share one load, so a new range and a new category set
// together cost one request.
void ExpensesIndex::scheduleLoad() {
  const auto key = std::make_tuple(start_, end_, payment_, category_, refreshCounter_);
  if (key == lastLoaded_ || loadQueued_) return;
  loadQueued_ = true;
  // Right after this frame, with whatever changed by then.
  QTimer::singleShot(0, this, [this] {
    loadQueued_ = false;
    const auto now = std::make_tuple(start_, end_, payment_, category_, refreshCounter_);
    if (now == lastLoaded_) return;
    // Noted before the reply is known, so after a failed read the same range and filters are not
    // asked for again from here; Refresh and Retry do that by calling loadReport() themselves.
    lastLoaded_ = now;
    loadReport();
  });
}

// Each call takes the next number and compares it with generation_ after the wait. If loads 1 and
// 2 overlap and reply 1 comes last, 1 no longer equals 2, so its report is dropped and the screen
// keeps that of load 2.
QCoro::Task<void> ExpensesIndex::loadReport() {
  QPointer<ExpensesIndex> self(this);
  const int generation = ++generation_;
  ++loadsStarted_;
  loading_ = true;
  render();
  const QDateTime start = start_;
  const QDateTime end = end_;
  const std::optional<QString> category =
      category_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(category_);
  const std::optional<QString> payment =
      payment_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(payment_);
  const auto report = co_await PosExpenses::getExpenseReport(start, end, category, payment);
  // The widget may have been destroyed during the wait, so this check has to come before any
  // member is touched.
  if (!self) co_return;
  if (report) {
    if (generation == generation_) {
      report_ = *report;  // the newest request decides what shows
      failure_.reset();
    }
  } else {
    // Outside the generation check: the message of an outdated request is shown as well, though it
    // leaves the report and the ledger alone.
    showFailure(report.error().message);
    if (generation == generation_) {
      // Not the figures of another range, nor "No expenses found": the ledger says it could not
      // read them.
      report_ = {};
      failure_ = report.error().message;
    }
  }
  // An outdated reply leaves loading_ set, so the busy page stays until the newest request has
  // ended. The signal comes after render(), when shownTotals() and shownRange() already give the
  // new texts.
  if (generation == generation_) {
    loading_ = false;
    render();
    emit reportLoaded();
  }
}

void ExpensesIndex::applyPreset(ExpenseRangePreset preset) {
  // Nothing is changed yet, so cancelling the dialog keeps the former preset and range; preset_
  // becomes custom in applyCustomRange().
  if (preset == ExpenseRangePreset::custom) {
    selectCustomDateRange();
    return;
  }
  preset_ = preset;
  std::tie(start_, end_) = expensePresetRange(preset, QDateTime::currentDateTime());
  // Moves the highlighted chip and the range text at once, ahead of the load. During a running
  // load render() just keeps the busy page, and the new range appears when that ends.
  render();
  scheduleLoad();
}

QCoro::Task<void> ExpensesIndex::selectCustomDateRange() {
  QPointer<ExpensesIndex> self(this);
  const auto picked = co_await pickDateRange(start_.date(), end_.date());
  if (!self || !picked) co_return;
  applyCustomRange(picked->first, picked->second);
}

// Expects `first` not to be after `last`, which pickDateRange() sees to. The range covers whole
// days: 24 to 26 December runs from the 24th at 0:00 to the last millisecond of the 26th, and the
// same day twice gives that one day.
void ExpensesIndex::applyCustomRange(const QDate& first, const QDate& last) {
  preset_ = ExpenseRangePreset::custom;
  start_ = QDateTime(first, QTime(0, 0));
  end_ = endOfDay(last);
  render();
  scheduleLoad();
}

// No render() is needed for a choice made in the box, which already shows it; the box built after
// the load takes its selection from payment_.
void ExpensesIndex::setPaymentFilter(const QString& value) {
  payment_ = value;
  scheduleLoad();
}

void ExpensesIndex::setCategoryFilter(const QString& value) {
  category_ = value;
  scheduleLoad();
}

QCoro::Task<void> ExpensesIndex::createExpense() {
  QPointer<ExpensesIndex> self(this);
  Route* route = CreateExpenseDialog::open();
  const QVariant saved = co_await Navigator::waitFor(route);
  if (!self || !saved.toBool()) co_return;
  // The range and filters are the same after a saved expense, so the counter is what makes the key
  // differ and lets scheduleLoad() read the ledger again.
  ++refreshCounter_;
  scheduleLoad();
}

// The texts come in the order buildBody() lists the figures, from total to credit expenses; the
// list is empty until a body has been built.
QStringList ExpensesIndex::shownTotals() const {
  QStringList out;
  for (const QLabel* label : totals_) out << label->text();
  return out;
}

QString ExpensesIndex::shownRange() const { return rangeLabel_ ? rangeLabel_->text() : QString(); }

// From 860 pixels on there are four figures in a row: 860 gives 4, 859 gives 2.
int ExpensesIndex::figuresPerRow(int width) { return width >= 860 ? 4 : 2; }

void ExpensesIndex::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilds when the width crosses the limit and not on each resize, since a rebuild also takes
  // the ledger back to its first step. During a load nothing is done, because the render() at its
  // end measures the width anew.
  if (body_ && !loading_ && figuresPerRow(width()) != figuresPerRow_) render();
}

// While loading, the old body stays alive behind the busy page, so the label pointers into it
// remain valid until it is replaced.
void ExpensesIndex::render() {
  refresh_->setEnabled(!loading_);
  if (loading_) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (body_) {
    body_->hide();
    // Deleted later and not at once, because the call may come from a click on a chip inside this
    // very body. It is hidden so that the old and new bodies don't show together until then.
    body_->deleteLater();
  }
  // These labels belong to the body being discarded; buildBody() appends the new ones.
  totals_.clear();
  body_ = buildBody();
  bodyHolder_->addWidget(body_);
  stack_->setCurrentIndex(1);
}

// Builds the part below the bar from the members and points rangeLabel_, totals_, ledgerColumn_
// and ledgerMore_ at the new widgets. The caller puts the returned widget into a layout, which
// gives it a parent.
QWidget* ExpensesIndex::buildBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  // Range
  // The presets and the range on one line where they fit; on a narrow panel the range moves
  // under the presets rather than being squeezed.
  auto* rangeHost = new QWidget;
  auto* rangeRow = new FlowLayout(rangeHost, 8, 8);
  rangeRow->setContentsMargins(0, 0, 0, 0);
  const QList<std::pair<QString, ExpenseRangePreset>> presets{{QStringLiteral("Today"), ExpenseRangePreset::today},
                                                              {QStringLiteral("This Week"), ExpenseRangePreset::week},
                                                              {QStringLiteral("This Month"), ExpenseRangePreset::month},
                                                              {QStringLiteral("Custom"), ExpenseRangePreset::custom}};
  for (const auto& [label, preset] : presets) {
    // The preset is copied into the handler, as the list it comes from is gone by the time of a
    // click.
    auto* chip = filterChip(label, preset == preset_, theme::brand, [this, p = preset] { applyPreset(p); });
    // The label without its blanks makes the object name: "This Week" gives "presetThisWeek".
    chip->setObjectName(QStringLiteral("preset") + QString(label).remove(QLatin1Char(' ')));
    rangeRow->addWidget(chip);
  }
  auto* rangeBox = card(QStringLiteral("rangeBox"), 10);
  auto* rangeLine = new QHBoxLayout(rangeBox);
  rangeLine->setContentsMargins(12, 7, 12, 7);
  rangeLine->setSpacing(8);
  rangeLine->addWidget(iconLabel(Icon::DateRange, theme::brand, 18));
  rangeLabel_ = text(dayText(start_.date()) + QStringLiteral(" - ") + dayText(end_.date()),
                     {.color = theme::text, .fontWeight = 600, .size = 14});
  rangeLabel_->setObjectName(QStringLiteral("rangeText"));
  rangeLabel_->setWordWrap(false);
  rangeLine->addWidget(rangeLabel_);
  rangeRow->addWidget(rangeBox);
  column->addWidget(rangeHost);

  // Filters
  auto* filters = new QHBoxLayout;
  filters->setSpacing(12);
  auto* payment = filterBox(QStringLiteral("Payment"), kPaymentChoices, payment_);
  payment->setObjectName(QStringLiteral("paymentFilter"));
  auto* category = filterBox(QStringLiteral("Category"), kCategoryChoices, category_);
  category->setObjectName(QStringLiteral("categoryFilter"));
  // activated is emitted for a choice by the user and not when code sets the index, so building
  // the box starts no load.
  connect(payment, &QComboBox::activated, this,
          [this, payment] { setPaymentFilter(payment->currentData().toString()); });
  connect(category, &QComboBox::activated, this,
          [this, category] { setCategoryFilter(category->currentData().toString()); });
  const auto labelled = [](const QString& label, QWidget* w) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(text(label, {.color = theme::textMuted, .fontWeight = 600, .size = 12}));
    box->addWidget(w);
    return box;
  };
  filters->addLayout(labelled(QStringLiteral("Payment"), payment));
  filters->addLayout(labelled(QStringLiteral("Category"), category));
  filters->addStretch();
  column->addLayout(filters);

  // Totals: four in a row where they fit with their whole names, else two rows of two.
  auto* cards = new QGridLayout;
  cards->setSpacing(12);
  // Kept for resizeEvent(), which compares it with the count the new width allows.
  figuresPerRow_ = figuresPerRow(width());
  int placed = 0;
  const ExpenseReportSummary& s = report_.summary;
  const QList<std::tuple<QString, qint64, QColor, QString>> figures{
      {QStringLiteral("Total Expenses"), s.totalAmount, theme::brand, QStringLiteral("totalExpenses")},
      {QStringLiteral("Operational Expenses"), s.expenseAmount, theme::danger, QStringLiteral("operationalExpenses")},
      {QStringLiteral("Drawer Withdrawals"), s.withdrawalAmount, theme::warning, QStringLiteral("drawerWithdrawals")},
      {QStringLiteral("Credit Expenses"), s.creditAmount, theme::info, QStringLiteral("creditExpenses")}};
  for (const auto& [name, amount, color, key] : figures) {
    auto* frame = card(QStringLiteral("expenseFigure"));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* dot = new QLabel;
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(themed(QStringLiteral("background: @tone; border-radius: 5px;"), {{u"tone", color}}));
    head->addWidget(dot);
    head->addWidget(text(name, {.color = theme::textMuted, .size = 13}), 1);
    inner->addLayout(head);
    // After a failed read there is no figure to show: a dash, not a total of 0.
    auto* value = text(failure_ ? QStringLiteral("\u2014") : moneyText(amount),
                       {.color = theme::text, .fontWeight = 700, .size = 22});
    value->setObjectName(key);
    totals_.append(value);
    inner->addWidget(value);
    // The fourth card has placed = 3: with two in a row it lands in row 1, column 1, with four in
    // row 0, column 3.
    cards->addWidget(frame, placed / figuresPerRow_, placed % figuresPerRow_);
    ++placed;
  }
  for (int c = 0; c < figuresPerRow_; ++c) cards->setColumnStretch(c, 1);
  column->addLayout(cards);

  // Breakdowns
  auto* breakdowns = new QHBoxLayout;
  breakdowns->setSpacing(12);
  // After a failed read report_ is empty, so these sections say "No data". Staff labels are shown
  // as they come, which is why that section gets no words function.
  breakdowns->addWidget(bucketSection(QStringLiteral("By Flow"), s.byEntryType, &keyWords), 1);
  breakdowns->addWidget(bucketSection(QStringLiteral("By Category"), s.byCategory, &expenseCategoryWords), 1);
  breakdowns->addWidget(bucketSection(QStringLiteral("By Staff"), s.byStaff), 1);
  breakdowns->addWidget(bucketSection(QStringLiteral("By Shift"), s.byShift, &shiftBucketWords), 1);
  column->addLayout(breakdowns);

  // Ledger
  auto* ledger = card(QStringLiteral("expenseLedger"));
  auto* ledgerColumn = new QVBoxLayout(ledger);
  ledgerColumn->setContentsMargins(18, 16, 18, 12);
  ledgerColumn->setSpacing(0);
  ledgerColumn->addWidget(title(QStringLiteral("Expense Ledger"), {.size = 18}));
  ledgerColumn->addSpacing(8);
  if (failure_) {
    auto* failed = text(QStringLiteral("Could not read the expenses: ") + *failure_,
                        {.color = theme::danger, .size = 14, .textAlign = Qt::AlignCenter});
    failed->setObjectName(QStringLiteral("ledgerFailed"));
    failed->setMinimumHeight(60);
    ledgerColumn->addWidget(failed);
    // Loads directly, for the same reason as Refresh: the key has not changed since the failed
    // read.
    auto* retry = textButton(QStringLiteral("Retry"), [this] { loadReport(); });
    retry->setObjectName(QStringLiteral("ledgerRetry"));
    ledgerColumn->addWidget(retry, 0, Qt::AlignHCenter);
  } else if (report_.items.isEmpty()) {
    auto* none = text(QStringLiteral("No expenses found for the selected range."),
                      {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
    none->setObjectName(QStringLiteral("ledgerEmpty"));
    none->setMinimumHeight(80);
    ledgerColumn->addWidget(none);
  }
  ledgerColumn_ = ledgerColumn;
  // A new body starts with an empty ledger, so the count goes back to 0. The button must be in the
  // layout before showMoreLedger() runs, which finds the place for its rows by it and may make it
  // visible; without a parent it would open as a window.
  ledgerShown_ = 0;
  ledgerMore_ = textButton(QStringLiteral("Show more"), [this] { showMoreLedger(); });
  ledgerMore_->setObjectName(QStringLiteral("ledgerMore"));
  ledgerColumn->addWidget(ledgerMore_, 0, Qt::AlignHCenter);
  showMoreLedger();
  column->addWidget(ledger);
  column->addStretch();
  return body;
}

// Appends the next kLedgerStep rows, or those that are left. If the step were 3, 7 items would
// show as 3, 6 and 7 rows, with the button offering 4 more, then 1, and then hiding. An empty
// report adds no row and hides the button.
void ExpensesIndex::showMoreLedger() {
  const int until = std::min<int>(static_cast<int>(report_.items.size()), ledgerShown_ + kLedgerStep);
  for (int i = ledgerShown_; i < until; ++i) {
    // Before the button, which stays last.
    const int at = ledgerColumn_->indexOf(ledgerMore_);
    // Tests the index in the whole report and not in the step, so a line also separates the last
    // row of one step from the first of the next.
    if (i > 0) {
      auto* divider = new QFrame;
      divider->setFixedHeight(1);
      divider->setStyleSheet(themed(QStringLiteral("background: @border;")));
      ledgerColumn_->insertWidget(at, divider);
    }
    // The position is looked up again because a divider inserted above has moved the button down
    // by one.
    ledgerColumn_->insertWidget(ledgerColumn_->indexOf(ledgerMore_), expenseTile(report_.items[i]));
  }
  ledgerShown_ = until;
  const int left = static_cast<int>(report_.items.size()) - ledgerShown_;
  ledgerMore_->setText(QStringLiteral("Show more (%1 more)").arg(left));
  ledgerMore_->setVisible(left > 0);
}

// `words` turns a bucket's label into what is shown; when it is null the label stands as it is.
QWidget* ExpensesIndex::bucketSection(const QString& titleText, const QList<ExpenseSummaryBucket>& buckets,
                                      QString (*words)(const QString&)) {
  auto* frame = card(QStringLiteral("bucketSection"));
  frame->setProperty("bucketTitle", titleText);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  column->addWidget(text(titleText, {.color = theme::text, .fontWeight = 700, .size = 15}));
  if (buckets.isEmpty()) {
    column->addWidget(text(QStringLiteral("No data"), {.color = theme::textMuted, .size = 13}));
  }
  // Shows the first five buckets in the order of the report, without sorting them here; a sixth is
  // left out.
  for (int i = 0; i < buckets.size() && i < 5; ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = text(words ? words(buckets[i].label) : buckets[i].label,
                       {.color = theme::textMuted, .ellipsis = true, .size = 13});
    label->setObjectName(QStringLiteral("bucketLabel"));
    row->addWidget(label, 1);
    auto* amount = text(moneyText(buckets[i].amount), {.color = theme::text, .fontWeight = 600, .size = 13});
    amount->setObjectName(QStringLiteral("bucketAmount"));
    row->addWidget(amount);
    column->addLayout(row);
  }
  column->addStretch();
  return frame;
}

// Builds one ledger row: the description and amount, with pills below them for the details. Where
// the record lacks a name, the pills fall back to an id and then to fixed words, so no pill is
// left without text.
QWidget* ExpensesIndex::expenseTile(const ExpenseModel& item) {
  auto* tile = new QWidget;
  tile->setObjectName(QStringLiteral("expenseTile"));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(0, 12, 0, 12);
  column->setSpacing(8);
  auto* first = new QHBoxLayout;
  auto* description =
      text(item.description, {.color = theme::text, .fontWeight = 700, .ellipsis = true, .size = 15});
  description->setObjectName(QStringLiteral("expenseDescription"));
  first->addWidget(description, 1);
  // Also colours the payment pill below, so a credit expense stands out in both places.
  const QColor amountColor = item.paymentSource == QLatin1String("credit") ? theme::warning : theme::brand;
  auto* amount = text(moneyText(item.amount), {.color = amountColor, .fontWeight = 700, .size = 16});
  amount->setObjectName(QStringLiteral("expenseAmount"));
  first->addWidget(amount);
  column->addLayout(first);

  auto* pills = new QWidget;
  pills->setObjectName(QStringLiteral("expensePills"));
  auto* flow = new FlowLayout(pills, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  // A withdrawal is named as such whatever its category says; other entries show their category.
  const QString kind = item.entryType == QLatin1String("drawer_withdrawal") ? QStringLiteral("Drawer Withdrawal")
                                                                            : expenseCategoryWords(item.category);
  const QLocale english(QLocale::English);
  // Shown in local time, in keeping with the local days the range is made of.
  const QDateTime when = item.expenseDate.toLocalTime();
  QString shiftText = QStringLiteral("No shift");
  // Prefers the name of the shift's staff member, then the shift's id; an empty name or id counts
  // as absent.
  if (item.shift && item.shift->staff && !item.shift->staff->name.isEmpty()) {
    shiftText = item.shift->staff->name;
  } else if (item.shiftId && !item.shiftId->isEmpty()) {
    shiftText = *item.shiftId;
  }
  QString staffText = QStringLiteral("Unknown staff");
  if (item.paidByStaff && !item.paidByStaff->name.isEmpty()) {
    staffText = item.paidByStaff->name;
  } else if (item.paidBy && !item.paidBy->isEmpty()) {
    staffText = *item.paidBy;
  }
  // The order matters: the loop below colours the first pill by kind and the second by payment,
  // and the rest are muted. The optional reference is appended last so that it shifts neither.
  QStringList texts{kind, keyWords(item.paymentSource),
                    english.toString(when.date(), QStringLiteral("dd MMM yyyy")) + QStringLiteral(" \u2022 ") +
                        english.toString(when.time(), QStringLiteral("hh:mm AP")),
                    QStringLiteral("Shift: ") + shiftText, QStringLiteral("Staff: ") + staffText};
  if (item.invoiceRef && !item.invoiceRef->isEmpty()) texts << QStringLiteral("Ref: ") + *item.invoiceRef;
  for (int i = 0; i < texts.size(); ++i) {
    const QColor color = i == 0 ? (item.entryType == QLatin1String("drawer_withdrawal") ? theme::warning : theme::brand)
                         : i == 1 ? amountColor
                                  : theme::textMuted;
    flow->addWidget(pill(texts[i], color));
  }
  column->addWidget(pills);
  return tile;
}

}  // namespace norvale

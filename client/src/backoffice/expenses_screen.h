#pragma once
// The expenses screen: the expense report of a chosen range with its four totals, four short
// breakdowns and the ledger of entries, filtered by payment source and category, and the door to
// the create-expense dialog. Every figure is the server's; the screen only formats.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <optional>
#include <tuple>

#include "core/records/expense_records.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvale {

// "drawer_withdrawal" gives "Drawer Withdrawal": split at runs of underscores, white space and
// hyphens, each piece capitalised, joined with blanks.
QString titleCase(const QString& value);

enum class ExpenseRangePreset { today, week, month, custom };

// The range of a preset at `now` (local time): from 00:00 of its first day to 23:59:59.999 of its
// last. Weeks run Monday to Sunday.
std::pair<QDateTime, QDateTime> expensePresetRange(ExpenseRangePreset preset, const QDateTime& now);
// The same calendar day at 23:59:59.999.
QDateTime endOfDay(const QDate& day);

class ExpensesIndex : public QWidget {
  Q_OBJECT

 public:
  explicit ExpensesIndex(QWidget* parent = nullptr);
  static constexpr int kLedgerStep = 50;
  // The rows of the ledger on the screen, and its "Show more" (hidden when all are shown).
  int ledgerRowsShown() const { return ledgerShown_; }
  // Why the last read of the report failed, or none.
  const std::optional<QString>& failure() const { return failure_; }
  QPushButton* ledgerMoreButton() const { return ledgerMore_; }

  QCoro::Task<void> loadReport();
  void applyPreset(ExpenseRangePreset preset);
  // Opens the date-range picker; a picked range becomes the custom range.
  QCoro::Task<void> selectCustomDateRange();
  void applyCustomRange(const QDate& first, const QDate& last);
  void setPaymentFilter(const QString& value);
  void setCategoryFilter(const QString& value);
  QCoro::Task<void> createExpense();

  bool isLoading() const { return loading_; }
  ExpenseRangePreset preset() const { return preset_; }
  const QDateTime& rangeStart() const { return start_; }
  const QDateTime& rangeEnd() const { return end_; }
  const ExpenseReport& report() const { return report_; }
  int loadsStarted() const { return loadsStarted_; }
  // The four summary figures as shown: total, operational, withdrawals, credit.
  QStringList shownTotals() const;
  QString shownRange() const;

 signals:
  void reportLoaded();

 private:
  void scheduleLoad();
  void render();
  // How many summary figures share a row on a screen that wide.
  static int figuresPerRow(int width);
  void resizeEvent(QResizeEvent* event) override;
  QWidget* buildBody();
  // `words` turns a bucket's label as the server sent it into what the row shows.
  QWidget* bucketSection(const QString& titleText, const QList<ExpenseSummaryBucket>& buckets,
                         QString (*words)(const QString&) = nullptr);
  QWidget* expenseTile(const ExpenseModel& item);
  // Adds the next rows of the ledger (a screenful at a time: a range of years holds thousands).
  void showMoreLedger();

  bool loading_ = true;
  ExpenseReport report_;
  ExpenseRangePreset preset_ = ExpenseRangePreset::today;
  QDateTime start_;
  QDateTime end_;
  QString payment_ = QStringLiteral("all");
  QString category_ = QStringLiteral("all");
  int refreshCounter_ = 0;
  std::tuple<QDateTime, QDateTime, QString, QString, int> lastLoaded_;
  bool loadQueued_ = false;
  int generation_ = 0;
  int loadsStarted_ = 0;

  QPushButton* refresh_;
  QStackedWidget* stack_;
  QVBoxLayout* bodyHolder_;
  QWidget* body_ = nullptr;
  QVBoxLayout* ledgerColumn_ = nullptr;
  QPushButton* ledgerMore_ = nullptr;
  int ledgerShown_ = 0;
  std::optional<QString> failure_;  // why the last read gave no report
  QList<QLabel*> totals_;
  QLabel* rangeLabel_ = nullptr;
  int figuresPerRow_ = 4;
};

}  // namespace norvale

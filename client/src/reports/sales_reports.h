// The sales screen: the day's and month's figures, the charts, the printable reports and the day's orders.
#pragma once
// The sales reports screen: the sales overview of a day (summary cards for the day, its week
// and its month, the two charts and the day's orders), scoped by the signed-in member's role
// and permissions, and the panel of printable reports with their preview and printing. A member
// who may see none of it gets a locked page.
//
// Figures are loaded when the screen is built and again whenever the selected date or the scope
// changes; a load that a newer one replaced drops its answers, so every figure belongs to the
// selected date. The day's transactions come a page at a time, the next as the list is scrolled
// to its end; each row shows what it adds to the day's net sales, and the list's head the day's
// gross, refunds and net, the net being the day card's figure.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/order_records.h"
#include "core/session/app_user.h"
#include "reports/report_builders.h"
#include "reports/reports_db.h"
#include "shell/controls/icons.h"

class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvale {

class DailySalesLineChart;
class MonthlySalesBarChart;

class SalesReports : public QWidget {
  Q_OBJECT

 public:
  // What the signed-in member may see; every permission holds when nobody is signed in.
  struct Flags {
    bool dailyAllowed = true;
    bool monthlyAllowed = true;
    bool auditAllowed = true;
    bool expensesAllowed = true;
    bool productsAllowed = true;
    bool isOverall = false;  // manager or owner
    bool productReportAllowed = false;
    bool showOverview = true;
    bool anyReportAllowed = true;
    std::optional<QString> staffFilterId;  // none: all staff
    QString scopeLabel;
    QString userId;
  };
  static Flags flagsFor(const std::optional<AppUser>& user);

  struct ReportOption {
    QString id;
    QString title;
    QString description;
    Icon icon = Icon::Print;
    std::function<QCoro::Task<report_builders::BuiltReport>()> loader;
  };

  explicit SalesReports(QWidget* parent = nullptr);
  ~SalesReports() override;

  const Flags& flags() const { return flags_; }
  // The printable reports the flags allow, in their fixed order; their loaders read the
  // screen's date and scope when they run (none without a screen).
  static QList<ReportOption> optionsFor(const Flags& flags, SalesReports* screen = nullptr);
  QList<ReportOption> reportOptions() { return optionsFor(flags_, this); }

  const QDateTime& selectedDate() const { return selectedDate_; }
  // The date picker's choice: a different moment becomes the selected date (at midnight) and
  // reloads the figures; the same moment changes nothing.
  void applyPickedDate(const QDate& day);
  // Opens the date picker (1 January 2020 to today).
  QCoro::Task<void> selectDate();

  // Loads and shows one printable report; ignored while another is loading or shown.
  QCoro::Task<void> openPreview(ReportOption option);
  const std::optional<QString>& activeReportId() const { return activeReportId_; }
  // Whether the active report's preview is open (its tile no longer loading).
  bool previewShown() const { return previewShown_; }

  double daySales() const { return daySales_; }
  double weekSales() const { return weekSales_; }
  double monthSales() const { return monthSales_; }
  const DailySales& last7Days() const { return last7Days_; }
  const QList<double>& thisMonthWeeks() const { return thisMonthWeeks_; }
  const QList<double>& lastMonthWeeks() const { return lastMonthWeeks_; }
  // The day's transactions read so far, newest first, and whether more follow.
  const QList<OrderModel>& dayOrders() const { return dayOrders_; }
  bool dayHasMore() const { return dayMore_.has_value(); }
  bool isLoadingMoreDay() const { return dayLoadingMore_; }
  // The day's sums: its net is the day card's figure.
  const SalesSums& dayTotals() const { return dayTotals_; }
  // Rows asked for per page of the day's transactions: more when only the member's own are kept,
  // since the server's pages hold everyone's.
  static constexpr int kDayPageSize = 50;
  static constexpr int kOwnDayPageSize = 100;
  bool isLoading() const { return loading_; }
  // Whether every section of the page is in place (they are built over a few turns of the
  // event loop after the header, while the figures are read).
  bool isBuilt() const { return built_; }

  DailySalesLineChart* lineChart() const { return lineChart_; }
  MonthlySalesBarChart* barChart() const { return barChart_; }

  // The line under the summary cards that says what they count.
  static QString salesBasisText();

  // The badge of an order in the day's list: its payment state in words.
  static QString paymentStateLabel(const OrderModel& order);
  // The third line of an order in the day's list, when what it adds to the day's net is not its
  // total: its gross, and what was refunded of it or that it is not counted; empty otherwise.
  static QString dayOrderGrossLine(const OrderModel& order);

 signals:
  // A load of the figures ended (all set, or reset to zero).
  void figuresLoaded();
  // The preview of a printable report opened.
  void previewOpened();
  void activeReportChanged();
  // Every section of the page is in place.
  void pageBuilt();
  // A further page of the day's transactions arrived (or failed).
  void dayPageLoaded();

 private:
  struct LoadKey {
    QDateTime date;
    bool isOverall = false;
    std::optional<QString> staffFilterId;
    QString userId;
    bool showOverview = false;
    bool operator==(const LoadKey&) const = default;
  };

  void onSessionChanged();
  void clearActiveReport();
  void rebuild();
  void buildNextSection(int generation);
  QWidget* buildHeader();
  QWidget* buildCards();
  QWidget* buildReportsPanel();
  QWidget* buildOverviewRow();
  QWidget* buildLockedPage();
  void refreshFigures();
  void refreshDayList();
  void refreshDaySums();
  void refreshPanel();
  void maybeLoad();
  QCoro::Task<void> load();
  // Whether the list may ask for the day's next page, and asking for it (the list asks when it
  // is scrolled to its end or its rows do not fill it).
  bool canLoadMoreDay() const;
  QCoro::Task<void> loadMoreDay();
  void continueToOwnOrders();

  Flags flags_;
  QDateTime selectedDate_;
  std::optional<QString> activeReportId_;
  bool previewShown_ = false;  // the active report's preview is open (no longer loading)
  double daySales_ = 0;
  double weekSales_ = 0;
  double monthSales_ = 0;
  DailySales last7Days_;
  QList<double> thisMonthWeeks_{0, 0, 0, 0};
  QList<double> lastMonthWeeks_{0, 0, 0, 0};
  QList<OrderModel> dayOrders_;
  SalesSums dayTotals_;
  std::optional<PageQuery> dayMore_;  // the request of the day's next page; none at the end
  bool dayLoadingMore_ = false;
  QDateTime dayDate_;  // the date and scope the day's pages are read for
  std::optional<QString> dayStaff_;
  std::optional<LoadKey> loadedKey_;
  int loadGeneration_ = 0;
  bool loading_ = false;

  int buildGeneration_ = 0;
  bool built_ = false;
  QList<std::function<QWidget*()>> sections_;  // still to build, in their order on the page
  QVBoxLayout* column_ = nullptr;

  QVBoxLayout* root_;
  QPointer<QWidget> page_;
  QLabel* dateLine_ = nullptr;
  QPushButton* dateButton_ = nullptr;
  QList<std::pair<QLabel*, std::function<double()>>> cardAmounts_;
  QList<std::pair<QLabel*, std::function<QString()>>> cardTitles_;
  QWidget* panelTiles_ = nullptr;
  DailySalesLineChart* lineChart_ = nullptr;
  MonthlySalesBarChart* barChart_ = nullptr;
  class DayOrdersModel;
  DayOrdersModel* dayModel_ = nullptr;
  QListView* dayList_ = nullptr;
  QLabel* dayEmpty_ = nullptr;
  QLabel* dayCount_ = nullptr;
  QList<std::pair<QLabel*, std::function<double()>>> daySums_;
};

}  // namespace norvale

// Speed of the reports against a running server on a given store (made for a store of about
// 1,000,000 orders): opening the sales reports screen until every card, chart and the day's
// order list hold their figures, and building each printable report the signed-in member may
// open (fetching its server report, turning it into its preview data and its printout bytes).
// The client signs in as the member and runs offscreen; nothing is written to the store.
//
//   QT_QPA_PLATFORM=offscreen norvale-bench-reports --port 3471 [--staff ID] [--pin 1111]
//       [--date YYYY-MM-DD] [--runs 5]
//
// Without --staff the first member whose role is "owner" signs in. Targets: the screen opens in
// under 1 s and each printable report builds in under 500 ms.

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench_stats.h"
#include "core/api/pos_staff.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "reports/report_receipt_controller.h"
#include "reports/reports_db.h"
#include "reports/sales_reports.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

using namespace norvale;

namespace {

struct Stats {
  QList<double> ms;
  void add(double v) { ms.append(v); }
  void print(const QString& name, double targetMs) {
    if (ms.isEmpty()) return;
    const double median = bench::median({ms.begin(), ms.end()});
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("%-34s runs %3lld  median %8.2f ms  worst %8.2f ms  (target < %.0f ms: %s)\n", qPrintable(name),
                static_cast<long long>(ms.size()), median, worst, targetMs, worst < targetMs ? "met" : "MISSED");
  }
};

double elapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Runs `start` and waits up to 60 s for the screen's next figuresLoaded; false on time-out.
template <class Start>
bool loadFigures(SalesReports* screen, Start start) {
  QEventLoop loop;
  bool loaded = false;
  QObject::connect(screen, &SalesReports::figuresLoaded, &loop, [&] {
    loaded = true;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  start();
  if (!loaded) loop.exec();
  return loaded;
}

int fail(const QString& message) {
  std::fprintf(stderr, "%s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-reports");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Times the sales reports screen and the printable reports."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("port"), QStringLiteral("The running server's port."), QStringLiteral("port")});
  parser.addOption(
      {QStringLiteral("staff"), QStringLiteral("Staff id to sign in as (default: an owner)."), QStringLiteral("id")});
  parser.addOption(
      {QStringLiteral("pin"), QStringLiteral("The member's PIN."), QStringLiteral("pin"), QStringLiteral("1111")});
  parser.addOption({QStringLiteral("date"), QStringLiteral("The selected day, YYYY-MM-DD (default today)."),
                    QStringLiteral("date")});
  parser.addOption(
      {QStringLiteral("runs"), QStringLiteral("Runs of each timing."), QStringLiteral("n"), QStringLiteral("5")});
  parser.process(app);
  if (!parser.isSet(QStringLiteral("port"))) return fail(QStringLiteral("--port is required"));
  qputenv("NORVALE_SERVER_PORT", parser.value(QStringLiteral("port")).toLatin1());
  const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
  std::optional<QDate> day;
  if (parser.isSet(QStringLiteral("date"))) {
    day = QDate::fromString(parser.value(QStringLiteral("date")), Qt::ISODate);
    if (!day->isValid()) return fail(QStringLiteral("--date must read as YYYY-MM-DD"));
  }

  applyTheme(app);
  QTemporaryDir boxes;
  DB::open(boxes.path());
  DB::configs().putAll({{"branch_currency", "AED"},
                        {"currency_multiplier", "100"},
                        {"branch_name", "Bench Store"},
                        {"branch_opening_time", "09:00"},
                        {"branch_closing_time", "21:00"}});
  MainDB::forgetCachedMoney();

  QString staffId = parser.value(QStringLiteral("staff"));
  if (staffId.isEmpty()) {
    for (const auto& member : QCoro::waitFor(PosStaff::getAllStaff())) {
      if (member.role == QStringLiteral("owner")) {
        staffId = member.id;
        break;
      }
    }
    if (staffId.isEmpty()) return fail(QStringLiteral("no owner in the store's staff list; pass --staff"));
  }
  const QString pin = parser.value(QStringLiteral("pin"));
  if (!QCoro::waitFor(AuthRepository::instance().login(pin, staffId)))
    return fail(QStringLiteral("signing in as %1 failed").arg(staffId));

  RootWindow* window = Navigator::instance().window();
  window->resize(1280, 800);
  window->show();

  // The screen opens on today; a given day is picked before the timed runs, as a person would.
  // The screen starts loading its figures from an event right after it is built; the timing
  // ends when the last of them (the day's order list) has arrived and the screen is painted.
  Stats open;
  Stats pick;
  SalesReports* screen = nullptr;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer t;
    t.start();
    screen = new SalesReports;
    Navigator::instance().setRoot(screen);
    if (!loadFigures(screen, [] {})) return fail(QStringLiteral("the screen did not load its figures within 60 s"));
    screen->repaint();
    open.add(elapsedMs(t));
    if (day) {
      QElapsedTimer p;
      p.start();
      if (!loadFigures(screen, [&] { screen->applyPickedDate(*day); }))
        return fail(QStringLiteral("the picked day did not load within 60 s"));
      screen->repaint();
      pick.add(elapsedMs(p));
    }
  }
  std::printf("Sales reports as %s on %s: day %.0f, week %.0f, month %.0f, %lld orders listed (first page)\n", qPrintable(staffId),
              qPrintable(screen->selectedDate().date().toString(Qt::ISODate)), screen->daySales(), screen->weekSales(),
              screen->monthSales(), static_cast<long long>(screen->dayOrders().size()));

  // Where the opening time goes: each figure of the overview on its own (a new ReportsDB each
  // time, as every load of the screen makes one).
  const QDateTime selected = screen->selectedDate();
  const std::optional<QString> staff = screen->flags().staffFilterId;
  QList<std::pair<QString, Stats>> figures;
  auto timeFigure = [&](const QString& name, auto run) {
    Stats stats;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer t;
      t.start();
      run();
      stats.add(elapsedMs(t));
    }
    figures.append({name, stats});
  };
  timeFigure(QStringLiteral("day sales"), [&] { QCoro::waitFor(ReportsDB().getSalesForDay(selected, staff)); });
  timeFigure(QStringLiteral("week sales"), [&] { QCoro::waitFor(ReportsDB().getSalesForWeek(selected, staff)); });
  timeFigure(QStringLiteral("month sales"), [&] { QCoro::waitFor(ReportsDB().getSalesForMonth(selected, staff)); });
  timeFigure(QStringLiteral("last 7 days"), [&] { QCoro::waitFor(ReportsDB().getLast7DaysSales(selected, staff)); });
  timeFigure(QStringLiteral("weeks of two months"),
             [&] { QCoro::waitFor(ReportsDB().getMonthlyWeeklySales(selected, staff)); });
  timeFigure(QStringLiteral("the day's first page of orders"), [&] {
    QCoro::waitFor(ReportsDB().getOrderPageForDay(selected, staff, PageQuery{.limit = SalesReports::kDayPageSize}));
  });

  QList<std::pair<QString, Stats>> reports;
  for (const SalesReports::ReportOption& option : screen->reportOptions()) {
    Stats stats;
    for (int run = 0; run < runs; ++run) {
      QElapsedTimer t;
      t.start();
      const auto built = QCoro::waitFor(option.loader());
      if (!built) return fail(option.title + QStringLiteral(": ") + built.error().message);
      if (*built) {
        const auto bytes = ReportReceiptController().generateReport(**built);
        if (!bytes) return fail(option.title + QStringLiteral(" printout: ") + bytes.error());
      }
      stats.add(elapsedMs(t));
    }
    reports.append({option.title, stats});
  }

  open.print(QStringLiteral("open the screen (today)"), 1000);
  if (day) pick.print(QStringLiteral("pick the day ") + day->toString(Qt::ISODate), 1000);
  for (auto& [name, stats] : figures) stats.print(QStringLiteral("  of which ") + name, 1000);
  for (auto& [title, stats] : reports) stats.print(QStringLiteral("build ") + title, 500);
  Navigator::instance().reset();
  return 0;
}

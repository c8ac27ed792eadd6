// The sales screen: the day's and month's figures, the charts, the printable reports and the day's orders.
#include "shell/controls/currency.h"
#include "reports/sales_reports.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/session/auth_repository.h"
#include "reports/clamped_label.h"
#include "reports/fitted_amount.h"
#include "reports/report_pickers.h"
#include "reports/report_preview_dialog.h"
#include "reports/sales_charts.h"
#include "reports/sales_day_orders.h"
#include "reports/sales_locale.h"
#include "reports/wrap_grid.h"
#include "shell/controls/after_paint.h"
#include "shell/controls/controls.h"
#include "shell/controls/surfaces.h"

namespace norvale {
namespace {


// Makes a divider one pixel high. The frame has no parent yet, so it belongs to the caller until a
// layout takes it in.
QFrame* rule() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(themed(QStringLiteral("background: @divider;")));
  return line;
}

}  // namespace

// Works out from the signed-in user what the page may show and whose sales it counts. With no
// user, the permission checks pass, but isOverall stays false and staffFilterId stays unset.
// load() then finds the scope not eligible and shows zeros, and the weekly report is left out for
// want of a user id.
SalesReports::Flags SalesReports::flagsFor(const std::optional<AppUser>& user) {
  auto allowed = [&](const char* key) { return !user || user->hasPermission(QString::fromLatin1(key)); };
  Flags f;
  f.dailyAllowed = allowed("reports.daily.read");
  f.monthlyAllowed = allowed("reports.monthly.read");
  f.auditAllowed = allowed("reports.audit.read");
  f.expensesAllowed = allowed("expenses.read");
  f.productsAllowed = allowed("products.read");
  // Role names are compared exactly, case included. Only these two roles see the whole store; the
  // product report also depends on this flag, besides its two permissions.
  f.isOverall = user && (user->role == QStringLiteral("manager") || user->role == QStringLiteral("owner"));
  f.productReportAllowed = f.isOverall && f.productsAllowed && f.auditAllowed;
  f.showOverview = f.dailyAllowed || f.monthlyAllowed;
  f.anyReportAllowed = f.dailyAllowed || f.monthlyAllowed || f.expensesAllowed || f.productReportAllowed;
  // An unset filter means all staff to ReportsDB, so it stays unset just for overall users and for
  // no user. load() tells those two apart by isOverall.
  if (!f.isOverall && user) f.staffFilterId = user->id;
  if (f.isOverall) {
    f.scopeLabel = QStringLiteral("Overall sales");
  } else {
    const QString name = user && !user->name.isEmpty() ? user->name : QStringLiteral("Staff");
    f.scopeLabel = name + QStringLiteral(" only");
  }
  f.userId = user ? user->id : QString();
  return f;
}

// The order of the tests decides when several states hold at once. An order with status
// "cancelled" and refund "full" reads "Cancelled", and one with payment "paid" and refund
// "partial" reads "Partly Refunded", not the payment's own name. The texts are trimmed and lowered
// first, so " Voided " matches too.
QString SalesReports::paymentStateLabel(const OrderModel& order) {
  const QString status = order.status.trimmed().toLower();
  const QString payment = order.paymentStatus.trimmed().toLower();
  const QString refund = order.refundStatus.trimmed().toLower();
  if (status == QStringLiteral("voided") || payment == QStringLiteral("voided")) return QStringLiteral("Voided");
  if (status == QStringLiteral("cancelled")) return QStringLiteral("Cancelled");
  if (payment == QStringLiteral("refunded") || refund == QStringLiteral("full")) return QStringLiteral("Refunded");
  if (refund == QStringLiteral("partial")) return QStringLiteral("Partly Refunded");
  if (payment.isEmpty()) return QStringLiteral("Unpaid");
  return report_format::humanizeKey(payment);
}

// The second line of a row, or an empty text when the order adds its full total to net sales. With
// a total of 1000 and a counted net of 700 in minor units, it shows the gross of 1000 and a refund
// of 300.
QString SalesReports::dayOrderGrossLine(const OrderModel& order) {
  if (order.grandTotal() == order.countedNetSales()) return {};
  const QString gross = QStringLiteral("Gross ") + moneyText(order.grandTotal());
  // An order that does not count gets its own wording, since the difference below would otherwise
  // show its whole total as refunded.
  if (!order.countsAsSale()) return gross + QStringLiteral(" • not counted");
  return gross + QStringLiteral(" • Refunded ") + moneyText(order.grandTotal() - order.countedNetSales());
}

// The root layout must exist before rebuild(), which puts the page into it. The start date carries
// the current time of day, while a picked date is set to midnight.
SalesReports::SalesReports(QWidget* parent) : QWidget(parent), selectedDate_(QDateTime::currentDateTime()) {
  setObjectName(QStringLiteral("salesReports"));
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  connect(&AuthRepository::instance().sessionNotifier(), &ChangeNotifier::changed, this,
          &SalesReports::onSessionChanged);
  flags_ = flagsFor(AuthRepository::instance().currentStaff());
  rebuild();
}

SalesReports::~SalesReports() = default;

// A session change builds the page anew even when the flags come out the same. The figures are
// asked for again only if maybeLoad(), called at the end of rebuild(), finds another date or
// scope.
void SalesReports::onSessionChanged() {
  flags_ = flagsFor(AuthRepository::instance().currentStaff());
  rebuild();
}

// Builds the printable reports in the order of their tiles. With a null screen the list still
// comes out, but its loaders are empty, and openPreview() does nothing for such an option. The ids
// must be unique: they name the tiles and buttons, and clicks and refreshPanel() find their report
// by them.
QList<SalesReports::ReportOption> SalesReports::optionsFor(const Flags& flags, SalesReports* screen) {
  QPointer<SalesReports> self(screen);
  using Loader = std::function<QCoro::Task<report_builders::BuiltReport>()>;
  // Each loader reads the date, scope and staff filter as they stand when it runs.
  auto scoped = [self](auto build) -> Loader {
    if (!self) return nullptr;
    // This inner lambda is no coroutine itself: it reads the fields, calls the builder and hands
    // back the builder's task. Its captures are therefore not needed once the call has returned.
    return [self, build]() -> QCoro::Task<report_builders::BuiltReport> {
      const QString scope = self->flags_.scopeLabel;
      const std::optional<QString> staff = self->flags_.staffFilterId;
      const QDateTime date = self->selectedDate_;
      return build(scope, staff, date);
    };
  };
  auto dated = [self](auto build) -> Loader {
    if (!self) return nullptr;
    return [self, build]() -> QCoro::Task<report_builders::BuiltReport> {
      const QDateTime date = self->selectedDate_;
      return build(date);
    };
  };
  QList<ReportOption> options;
  if (flags.dailyAllowed) {
    options.append({QStringLiteral("shift-report"), QStringLiteral("Shift Report"),
                    QStringLiteral("Selected day sales with cash movement and expense summary."), Icon::PointOfSale,
                    scoped(&report_builders::buildShiftReport)});
  }
  if (flags.expensesAllowed) {
    options.append({QStringLiteral("shift-expense-report"), QStringLiteral("Shift Expense Report"),
                    QStringLiteral("Detailed expenses recorded for the selected shift day."), Icon::ReceiptLong,
                    scoped(&report_builders::buildShiftExpenseReport)});
  }
  // The weekly report names a member, so it needs a user id besides the daily permission.
  if (flags.dailyAllowed && !flags.userId.isEmpty()) {
    // A member who sees everyone's sales gets the store's week, the week card's own figures;
    // anyone else their own week, which is what their card counts too.
    Loader weekly = dated(&report_builders::buildWeeklyCurrentUserReport);
    if (flags.isOverall && self) {
      weekly = [self]() -> QCoro::Task<report_builders::BuiltReport> {
        const QString scope = self->flags_.scopeLabel;
        const QDateTime date = self->selectedDate_;
        ReportStaffSummary member;
        // The member is read when the report runs, not when the option is made. If nobody is
        // signed in by then, the summary keeps its default values.
        if (const auto user = AuthRepository::instance().currentStaff()) member = {user->id, user->name, user->role};
        return report_builders::buildStoreWeeklyReport(scope, member, date);
      };
    }
    options.append({QStringLiteral("weekly-report"), QStringLiteral("Weekly Report"),
                    QStringLiteral("Current user week summary with daily sales breakdown."), Icon::CalendarViewWeek,
                    weekly});
  }
  if (flags.monthlyAllowed) {
    options.append({QStringLiteral("monthly-report"), QStringLiteral("Monthly Report"),
                    QStringLiteral("Selected month totals with weekly performance buckets."), Icon::CalendarMonth,
                    scoped(&report_builders::buildMonthlyReport)});
  }
  if (flags.productReportAllowed) {
    options.append({QStringLiteral("product-report"), QStringLiteral("Product Report"),
                    QStringLiteral("Top-selling products reports for the selected month."), Icon::Inventory2,
                    dated(&report_builders::buildProductReport)});
  }
  return options;
}

// Replaces the whole page after a change of flags. It drops the pointers into the old page, puts
// up the header or the locked page, queues the remaining sections for buildNextSection() and
// starts the load if one is due. The loaded figures live in the screen, not in the widgets, so
// they outlast a rebuild.
void SalesReports::rebuild() {
  // Turns still queued for the previous page carry the older number, and buildNextSection() drops
  // them by it.
  const int generation = ++buildGeneration_;
  built_ = false;
  // From here to the date button, what points into the old page is reset before that page goes.
  // The refresh methods take a null pointer or an empty list to mean "not built yet"; a pointer
  // left over would have them write to deleted widgets.
  sections_.clear();
  column_ = nullptr;
  cardAmounts_.clear();
  cardTitles_.clear();
  panelTiles_ = nullptr;
  lineChart_ = nullptr;
  barChart_ = nullptr;
  dayModel_ = nullptr;
  dayList_ = nullptr;
  dayEmpty_ = nullptr;
  dayCount_ = nullptr;
  daySums_.clear();
  dateLine_ = nullptr;
  dateButton_ = nullptr;
  if (page_) {
    root_->removeWidget(page_);
    // Deletion waits for the event loop, so a handler of the old page that is still running can
    // finish. Both branches below set page_ again.
    page_->deleteLater();
  }
  if (!flags_.anyReportAllowed) {
    page_ = buildLockedPage();
    root_->addWidget(page_);
  } else {
    // The page with its header now; the cards, the printable reports and the overview follow
    // one per turn of the event loop, so the header is on screen at once and no turn builds,
    // styles and lays out the whole page.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("salesReportsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("salesReportsContent"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(24, 20, 24, 24);
    column_->setSpacing(20);
    column_->addWidget(buildHeader());
    // The stretch stays the last item and keeps the header at the top while the sections below are
    // missing. buildNextSection() counts on it when it works out where to insert.
    column_->addStretch();
    scroll->setWidget(content);
    page_ = scroll;
    root_->addWidget(page_);
    // The header is built with an empty date line and date button; this call gives them their
    // texts before the first paint.
    refreshFigures();
    // The queue order is the order on screen: cards, printable reports, overview. The functions
    // run later and read flags_ then, which is sound because a change of flags goes through
    // rebuild() and empties the queue.
    if (flags_.showOverview) sections_.append([this] { return buildCards(); });
    if (!reportOptions().isEmpty()) sections_.append([this] { return buildReportsPanel(); });
    if (flags_.showOverview) sections_.append([this] { return buildOverviewRow(); });
  }
  // The locked page is whole at once; its (zero) figures follow on the next turn, as a page's do.
  if (column_) {
    afterNextPaint(column_->parentWidget(), this, [this, generation] { buildNextSection(generation); });
  } else {
    // The timer is bound to this screen, so it does not fire once the screen is gone.
    QTimer::singleShot(0, this, [this, generation] { buildNextSection(generation); });
  }
  // The figures of the selected date and scope are asked for at once (again only when they
  // changed), so that the server works on them while the page is built; each section shows what
  // has arrived when it is put in place.
  maybeLoad();
}

// Puts one queued section in place, fills it with the figures held and books the next turn. With
// three sections queued, the first two turns book another one, and the third marks the page built
// and emits pageBuilt. The locked page has an empty queue and no column, so its single turn goes
// straight to the end.
void SalesReports::buildNextSection(int generation) {
  if (generation != buildGeneration_) return;  // a newer build replaced this one
  if (!sections_.isEmpty() && column_) {
    // The function is taken off the queue before it runs, so a section is built once.
    QWidget* section = sections_.takeFirst()();
    // With header and stretch the count is 2, so the cards go in at 1; the count is then 3, and
    // the reports panel goes in at 2.
    column_->insertWidget(column_->count() - 1, section);  // above the closing stretch
  }
  // What is built so far shows the figures held.
  refreshFigures();
  refreshDayList();
  // The first page of orders may arrive before the overview exists. load() cannot read on at that
  // point, because canLoadMoreDay() needs the list's model, so the attempt is repeated here once
  // the model may be there.
  continueToOwnOrders();
  if (!sections_.isEmpty() && column_) {
    afterNextPaint(column_->parentWidget(), this, [this, generation] { buildNextSection(generation); });
    return;
  }
  built_ = true;
  emit pageBuilt();
}

// Sets none of the section pointers, so the refresh methods pass over this page without touching
// it.
QWidget* SalesReports::buildLockedPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("reportsLocked"));
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  column->addWidget(iconLabel(Icon::Lock, theme::textMuted, 64), 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(title(QStringLiteral("Reports Locked"), {.color = theme::text, .size = 24}), 0,
                    Qt::AlignHCenter);
  column->addSpacing(6);
  column->addWidget(text(QStringLiteral("This staff account does not have access to sales reports."),
                         {.color = theme::textMuted, .size = 15}),
                    0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

QWidget* SalesReports::buildHeader() {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("salesReportsHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  QLabel* heading = title(QStringLiteral("Sales Overview"), {.color = theme::text, .size = 26});
  heading->setObjectName(QStringLiteral("salesOverviewTitle"));
  titles->addWidget(heading);
  dateLine_ = text(QString(), {.color = theme::textMuted, .fontWeight = 500, .size = 14});
  dateLine_->setObjectName(QStringLiteral("salesOverviewDateLine"));
  titles->addWidget(dateLine_);
  row->addLayout(titles, 1);

  // The day shown, outlined in brand with a heavier line than the kit's outlined buttons.
  dateButton_ = new QPushButton;
  dateButton_->setObjectName(QStringLiteral("salesReportsDate"));
  dateButton_->setIcon(iconOf(Icon::CalendarToday, theme::brand, 20));
  dateButton_->setIconSize(QSize(20, 20));
  dateButton_->setCursor(Qt::PointingHandCursor);
  dateButton_->setMinimumHeight(44);
  dateButton_->setFont(brandFont(15, 600));
  dateButton_->setStyleSheet(
      themed(QStringLiteral("QPushButton { background: @surface; color: @brand; border: 1.5px solid @brand;"
                            " border-radius: 10px; padding: 0 18px; }"
                            "QPushButton:hover { background: @brandPale; }")));
  // The lambda drops the task that selectDate() returns; the coroutine runs on by itself and
  // checks after its wait that the screen still exists.
  connect(dateButton_, &QPushButton::clicked, this, [this] { selectDate(); });
  row->addWidget(dateButton_, 0, Qt::AlignVCenter);
  return header;
}

QWidget* SalesReports::buildCards() {
  // A quarter of the width after 48 pixels are set aside for gaps: a grid 1048 wide gives cards of
  // 250.
  auto* grid = new WrapGrid([](int width) { return (width - 48) / 4; });
  grid->setObjectName(QStringLiteral("summaryCards"));
  // Title and amount are functions, not values, because a card outlives the figures it was built
  // with. refreshFigures() calls them again after a change of date or a new figure, so the day
  // card's title follows the selected date.
  struct Spec {
    QString name;
    std::function<QString()> title;
    std::function<double()> amount;
    Icon icon;
    QColor accent;
  };
  QList<Spec> specs;
  if (flags_.dailyAllowed) {
    specs.append({QStringLiteral("cardDay"),
                  [this] {
                    return QStringLiteral("Sales (") +
                           english().toString(selectedDate_.date(), QStringLiteral("MMM d")) + QLatin1Char(')');
                  },
                  [this] { return daySales_; }, Icon::PointOfSale, theme::brand});
    specs.append({QStringLiteral("cardWeek"), [] { return QStringLiteral("This Week"); }, [this] { return weekSales_; },
                  Icon::DateRange, theme::infoBright});
  }
  if (flags_.monthlyAllowed) {
    specs.append({QStringLiteral("cardMonth"), [] { return QStringLiteral("This Month"); },
                  [this] { return monthSales_; }, Icon::CalendarMonth, theme::accentViolet});
  }
  for (const Spec& spec : specs) {
    QFrame* frame = card(spec.name, 16);
    frame->setMinimumHeight(104);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(18, 16, 18, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    // "This Week" on one line, so every card has the same height.
    QLabel* heading = text(spec.title(), {.color = theme::textMuted, .fontWeight = 600, .oneLine = true, .size = 14});
    heading->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(heading);
    auto* amount = new FittedAmount(24);
    amount->setStyleSheet(themed(QStringLiteral("color: @text; background: transparent;")));
    // Zero stands here until the turn that builds the cards calls refreshFigures(), right after
    // they are put in the page.
    amount->setAmount(moneyText(0));
    amount->setObjectName(QStringLiteral("cardAmount"));
    texts->addWidget(amount);
    row->addLayout(texts, 1);
    auto* badge = new QLabel;
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(iconPixmap(spec.icon, spec.accent, 26));
    // The radius is half the badge's side of 48, which makes it a circle. The tint is the card's
    // accent colour at an alpha of 30 out of 255, about 12 percent.
    badge->setStyleSheet(themed(QStringLiteral("background: @tint; border: none; border-radius: 24px;"),
                                {{u"tint", withAlpha(spec.accent, 30 / 255.0)}}));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    grid->add(frame);
    // These two lists are what refreshFigures() walks, so a card missing from them would keep its
    // first title and a zero.
    cardAmounts_.append({amount, spec.amount});
    cardTitles_.append({heading, spec.title});
  }
  // The cards count sales as the server's sales reports do, which is not what the VAT report
  // counts (orders with payment taken): the line under them says which.
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("summaryCardsBox"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(grid);
  QLabel* basis = text(salesBasisText(), {.color = theme::textMuted, .size = 13});
  basis->setObjectName(QStringLiteral("salesBasis"));
  basis->setWordWrap(true);
  column->addWidget(basis);
  return box;
}

QString SalesReports::salesBasisText() {
  return QStringLiteral("Sales net of refunds, unpaid orders included; voided orders are left out.");
}

QWidget* SalesReports::buildReportsPanel() {
  QFrame* panel = card(QStringLiteral("printableReports"), 16);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(6);
  column->addWidget(title(QStringLiteral("Printable Reports"), {.color = theme::text, .size = 19}));
  column->addWidget(text(QStringLiteral("Preview each report in a dialog before sending it to the printer."),
                         {.color = theme::textMuted, .size = 13}));
  column->addSpacing(10);
  // Three tiles to a row above 900 pixels, two above 600, else one. A width of 1000 gives tiles of
  // 322, and 900 gives two of 442; exactly 600 still gives a single tile of the full width.
  auto* tiles = new WrapGrid([](int width) {
    if (width > 900) return (width - 32) / 3;
    if (width > 600) return (width - 16) / 2;
    return width;
  });
  tiles->setObjectName(QStringLiteral("reportTiles"));
  for (const ReportOption& option : reportOptions()) {
    QFrame* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile_") + option.id);
    // The rule names this one tile. A QLabel is a QFrame too, so a bare QFrame selector would draw
    // the box around the labels inside as well.
    tile->setStyleSheet(
        themed(QStringLiteral("QFrame#tile_%1 { background: @fillLight; border: 1px solid @border; border-radius: 14px; }"))
            .arg(option.id));
    auto* inner = new QVBoxLayout(tile);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(iconPixmap(option.icon, theme::brand, 22));
    icon->setStyleSheet(themed(QStringLiteral("background: @brandPale; border: none; border-radius: 12px;")));
    top->addWidget(icon);
    top->addSpacing(6);
    QLabel* heading = title(option.title, {.color = theme::text, .size = 16});
    heading->setObjectName(QStringLiteral("tileTitle"));
    top->addWidget(heading, 1);
    inner->addLayout(top);
    auto* description = new ClampedLabel(option.description, 3, brandFont(13, 400), theme::textMuted);
    description->setObjectName(QStringLiteral("tileDescription"));
    inner->addWidget(description);
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("preview_") + option.id);
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(brandFont(14, 600));
    button->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @brand; color: @onColor; border: none; border-radius: 10px; }"
                              "QPushButton:disabled { background: @brandSoft; color: @onColor; }")));
    auto* ring = new ActivityIndicator(8, theme::onColor, button);
    ring->setObjectName(QStringLiteral("tileRing"));
    ring->hide();
    // The ring sits in a layout inside the button, at its left edge; the stretch after it keeps it
    // there while the button paints its own text.
    auto* buttonRow = new QHBoxLayout(button);
    buttonRow->setContentsMargins(14, 0, 14, 0);
    buttonRow->addWidget(ring);
    buttonRow->addStretch();
    inner->addWidget(button);
    const QString id = option.id;
    // The click keeps just the id and looks the option up among the current ones, so an option no
    // longer offered does nothing. openPreview() takes the option by value, so its copy outlives
    // this temporary list during the wait.
    connect(button, &QPushButton::clicked, this, [this, id] {
      for (const ReportOption& current : reportOptions()) {
        if (current.id == id) {
          openPreview(current);
          return;
        }
      }
    });
    tiles->add(tile);
  }
  panelTiles_ = tiles;
  column->addWidget(tiles);
  // Gives the buttons their texts and icons, so panelTiles_ must be set and the tiles added before
  // it. After a rebuild it also brings back the loading state of a report that is still active.
  refreshPanel();
  return panel;
}

QWidget* SalesReports::buildOverviewRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("overviewRow"));
  auto* columns = new QHBoxLayout(row);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(20);

  auto* left = new QVBoxLayout;
  left->setSpacing(20);
  auto container = [](const QString& name, const QString& heading, const QString& subtitle, QWidget* body) {
    QFrame* frame = card(name, 16);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 18, 20, 20);
    inner->setSpacing(4);
    inner->addWidget(title(heading, {.color = theme::text, .size = 18}));
    QLabel* sub = text(subtitle, {.color = theme::textMuted, .size = 13});
    sub->setObjectName(QStringLiteral("chartSubtitle"));
    inner->addWidget(sub);
    inner->addSpacing(12);
    inner->addWidget(body);
    return frame;
  };
  if (flags_.dailyAllowed) {
    // The charts start with the figures held, which may have arrived before this section was
    // built. Later figures reach them through refreshFigures().
    lineChart_ = new DailySalesLineChart(last7Days_);
    left->addWidget(container(QStringLiteral("weeklyTrend"), QStringLiteral("Weekly Sales Trend"),
                              flags_.isOverall ? QStringLiteral("Overall last 7 days ending selected date")
                                               : QStringLiteral("Current staff last 7 days ending selected date"),
                              lineChart_));
  }
  if (flags_.monthlyAllowed) {
    barChart_ = new MonthlySalesBarChart(thisMonthWeeks_, lastMonthWeeks_);
    left->addWidget(container(QStringLiteral("monthlyComparison"), QStringLiteral("Monthly Comparison"),
                              flags_.isOverall ? QStringLiteral("Selected month vs previous month")
                                               : QStringLiteral("Your selected month vs previous month"),
                              barChart_));
  }
  left->addStretch();
  // Stretch 3 here against 2 for the transactions shares the width about three to two. Without the
  // daily permission the charts have the row to themselves.
  columns->addLayout(left, 3);

  if (flags_.dailyAllowed) {
    QFrame* transactions = card(QStringLiteral("dayTransactions"), 16);
    auto* inner = new QVBoxLayout(transactions);
    inner->setContentsMargins(20, 18, 20, 12);
    inner->setSpacing(4);
    inner->addWidget(title(QStringLiteral("Transactions for Selected Day"), {.color = theme::text, .size = 18}));
    dayCount_ = text(flags_.scopeLabel, {.color = theme::textMuted, .size = 13});
    dayCount_->setObjectName(QStringLiteral("dayOrdersScope"));
    inner->addWidget(dayCount_);
    inner->addSpacing(8);
    // The day's sums as the day card counts them: gross less refunds is the card's net.
    auto* sums = new QWidget;
    sums->setObjectName(QStringLiteral("daySums"));
    auto* sumRows = new QVBoxLayout(sums);
    sumRows->setContentsMargins(0, 0, 0, 0);
    sumRows->setSpacing(2);
    const struct {
      const char* name;
      const char* label;
      std::function<double()> amount;
      bool total;
    } lines[] = {
        {"dayGross", "Gross sales", [this] { return dayTotals_.grossSales; }, false},
        {"dayRefunds", "Refunds", [this] { return -dayTotals_.refunds; }, false},
        {"dayNet", "Net sales", [this] { return dayTotals_.netSales; }, true},
    };
    for (const auto& line : lines) {
      auto* row = new QHBoxLayout;
      const int weight = line.total ? 700 : 500;
      row->addWidget(text(QString::fromLatin1(line.label),
                          {.color = line.total ? theme::text : theme::textMuted, .fontWeight = weight, .size = 14}),
                     1);
      QLabel* amount = text(QString(), {.color = theme::text, .fontWeight = weight, .size = 14});
      amount->setObjectName(QString::fromLatin1(line.name));
      row->addWidget(amount, 0, Qt::AlignRight);
      sumRows->addLayout(row);
      // The function is copied into the list, because the array of lines ends with this block
      // while refreshDaySums() goes on calling it.
      daySums_.append({amount, line.amount});
    }
    QLabel* legend = text(QStringLiteral("Each order shows what it adds to net sales; voided orders add nothing."),
                          {.color = theme::textMuted, .size = 12});
    legend->setObjectName(QStringLiteral("daySumsLegend"));
    legend->setWordWrap(true);
    sumRows->addSpacing(4);
    sumRows->addWidget(legend);
    inner->addWidget(sums);
    inner->addSpacing(8);
    inner->addWidget(rule());
    dayEmpty_ = text(QStringLiteral("No completed orders found for the selected day."),
                     {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
    dayEmpty_->setObjectName(QStringLiteral("dayOrdersEmpty"));
    dayEmpty_->setWordWrap(true);
    dayEmpty_->setMinimumHeight(120);
    inner->addWidget(dayEmpty_);
    dayModel_ = new DayOrdersModel(this);
    dayList_ = new QListView;
    dayList_->setObjectName(QStringLiteral("dayOrders"));
    dayList_->setModel(dayModel_);
    // The view does not take ownership of its delegate, so the delegate is made a child of the
    // list and goes with it.
    dayList_->setItemDelegate(new DayOrderDelegate(dayList_));
    // A row with its gross under it is taller than one without.
    dayList_->setUniformItemSizes(false);
    dayList_->setSelectionMode(QAbstractItemView::NoSelection);
    dayList_->setFocusPolicy(Qt::NoFocus);
    dayList_->setFrameShape(QFrame::NoFrame);
    dayList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    dayList_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    dayList_->setMinimumHeight(560);
    inner->addWidget(dayList_, 1);
    // With the list hidden (no orders) the spare height goes below the note, so the title
    // stays at the top of the panel.
    inner->addStretch();
    columns->addWidget(transactions, 2);
  }
  return row;
}

// Writes the figures held into whatever part of the page exists, so it may be called at any stage
// of the build or the load. The day's orders and their sums are left to refreshDayList() and
// refreshDaySums().
void SalesReports::refreshFigures() {
  if (dateLine_) {
    dateLine_->setText(english().toString(selectedDate_.date(), QStringLiteral("dddd, d MMMM yyyy")) +
                       QStringLiteral(" • ") + flags_.scopeLabel);
  }
  if (dateButton_) dateButton_->setText(english().toString(selectedDate_.date(), QStringLiteral("MMM d")));
  for (const auto& [label, titleOf] : cardTitles_) label->setText(titleOf());
  // The cast holds because buildCards() is where this list is filled, and it puts in FittedAmount
  // labels.
  for (const auto& [amount, valueOf] : cardAmounts_)
    static_cast<FittedAmount*>(amount)->setAmount(moneyText(valueOf()));
  if (lineChart_) lineChart_->setSales(last7Days_);
  if (barChart_) barChart_->setWeeks(thisMonthWeeks_, lastMonthWeeks_);
}

// Hands the model the full list of rows, for a new page or a new load. A further page goes through
// the model's append() instead, followed by refreshDaySums() alone.
void SalesReports::refreshDayList() {
  if (!dayModel_) return;
  dayModel_->setOrders(dayOrders_);
  refreshDaySums();
}

// The list, the note and the count label are made together with the model, so testing the model
// covers them.
void SalesReports::refreshDaySums() {
  if (!dayModel_) return;
  dayList_->setVisible(!dayOrders_.isEmpty());
  // The note only once the whole day is read: a member's own orders may come on a later page.
  dayEmpty_->setVisible(dayOrders_.isEmpty() && !dayMore_ && !dayLoadingMore_);
  // The count comes from the day's totals, not from the rows: the list may hold just its first
  // pages, and it can show voided orders that do not count.
  const qint64 count = dayTotals_.orderCount;
  // The scope label is joined on after the placeholders are filled, so a percent sign in a staff
  // name cannot be taken for one. A count of 1 reads "1 order counted", 0 reads "0 orders
  // counted".
  dayCount_->setText(
      flags_.scopeLabel +
      QStringLiteral(" • %1 order%2 counted").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
  for (const auto& [label, valueOf] : daySums_) label->setText(moneyText(valueOf()));
}

// Brings the preview buttons in line with activeReportId_ and previewShown_. Buttons are found by
// the names buildReportsPanel() gave them, so the two name patterns must stay the same.
void SalesReports::refreshPanel() {
  if (!panelTiles_) return;
  for (const ReportOption& option : reportOptions()) {
    auto* button = panelTiles_->findChild<QPushButton*>(QStringLiteral("preview_") + option.id);
    if (!button) continue;
    // Loading only until its preview shows; the preview open still holds the others back.
    const bool active = activeReportId_ && *activeReportId_ == option.id;
    const bool loading = active && !previewShown_;
    // Just the active report's own button is disabled. The others stay enabled, but openPreview()
    // returns at once while a report is active.
    button->setEnabled(!active);
    button->setText(loading ? QStringLiteral("Loading Preview...") : QStringLiteral("Preview Report"));
    button->setIcon(loading ? QIcon() : iconOf(Icon::Visibility, theme::onColor, 20));
    if (auto* ring = button->findChild<ActivityIndicator*>(QStringLiteral("tileRing"))) ring->setVisible(loading);
  }
}

// An invalid day or the date already shown changes nothing. Otherwise the header and the day
// card's title change at once, and the amounts follow as load() receives them.
void SalesReports::applyPickedDate(const QDate& day) {
  const QDateTime picked(day, QTime(0, 0));
  if (!day.isValid() || picked == selectedDate_) return;
  selectedDate_ = picked;
  refreshFigures();
  maybeLoad();
}

// The picker offers days from the start of 2020 up to today. The screen may be destroyed while it
// is open, hence the guarded pointer, which is tested before any member is touched.
QCoro::Task<void> SalesReports::selectDate() {
  QPointer<SalesReports> self(this);
  const QDate initial = selectedDate_.date();
  const QDate first(2020, 1, 1);
  const QDate last = QDate::currentDate();
  const std::optional<QDate> picked = co_await pickDate(initial, first, last);
  if (!self || !picked) co_return;
  applyPickedDate(*picked);
}

// Starts a load when the date or the scope differs from the last one asked for. The key is stored
// before the load begins, so a rebuild in the middle of it does not start a second one.
void SalesReports::maybeLoad() {
  const LoadKey key{selectedDate_, flags_.isOverall, flags_.staffFilterId, flags_.userId, flags_.showOverview};
  if (loadedKey_ && *loadedKey_ == key) return;
  loadedKey_ = key;
  load();
}

// Reads the figures one after another and shows each as it comes, the day's sums first and the
// order list last. A later load() raises the generation, and the older one then stops at its next
// check without writing its result.
QCoro::Task<void> SalesReports::load() {
  QPointer<SalesReports> self(this);
  const int generation = ++loadGeneration_;
  const Flags flags = flags_;
  const std::optional<QString> staff = flags.staffFilterId;
  const QDateTime date = selectedDate_;
  // The guarded pointer is tested first, since loadGeneration_ can be read only while the screen
  // exists. This check must follow each wait, before a member is written.
  auto current = [&] { return self && generation == loadGeneration_; };

  // ReportsDB takes a missing or empty staff id to mean all staff. A member without an id must
  // therefore be stopped here, or the screen would show them the whole store's sales.
  const bool eligible = flags.showOverview && (flags.isOverall || (staff && !staff->isEmpty()));
  // The old position belongs to another day or scope. Dropping it also means that a failed first
  // page leaves nothing more to read.
  dayMore_.reset();
  // A page read still under way belongs to the older load and returns without clearing this flag,
  // so it is cleared here; otherwise the new list could not ask for more.
  dayLoadingMore_ = false;
  if (!eligible) {
    daySales_ = weekSales_ = monthSales_ = 0;
    dayTotals_ = {};
    last7Days_ = {};
    thisMonthWeeks_ = lastMonthWeeks_ = {0, 0, 0, 0};
    dayOrders_.clear();
    loading_ = false;
    refreshFigures();
    refreshDayList();
    emit figuresLoaded();
    co_return;
  }
  // Holds back loadMoreDay() until the first page of this load has set the list, the date and the
  // staff it goes by.
  loading_ = true;
  ReportsDB db;
  if (flags.dailyAllowed) {
    const SalesSums day = co_await db.getDayTotals(date, staff);
    if (!current()) co_return;
    daySales_ = day.netSales;
    dayTotals_ = day;
    refreshFigures();
    // Only the sums have changed so far; the rows follow with the first page, so the list is not
    // set again here.
    refreshDaySums();
    const double week = co_await db.getSalesForWeek(date, staff);
    if (!current()) co_return;
    weekSales_ = week;
    refreshFigures();
  }
  if (flags.monthlyAllowed) {
    const double month = co_await db.getSalesForMonth(date, staff);
    if (!current()) co_return;
    monthSales_ = month;
    refreshFigures();
  }
  if (flags.dailyAllowed) {
    DailySales days = co_await db.getLast7DaysSales(date, staff);
    if (!current()) co_return;
    last7Days_ = std::move(days);
    refreshFigures();
  }
  if (flags.monthlyAllowed) {
    MonthlyWeeklySales weeks = co_await db.getMonthlyWeeklySales(date, staff);
    if (!current()) co_return;
    // The comparison works with four weeks. Any other length, such as an empty list, is replaced
    // by four zeros.
    thisMonthWeeks_ = weeks.thisMonth.size() == 4 ? weeks.thisMonth : QList<double>{0, 0, 0, 0};
    lastMonthWeeks_ = weeks.lastMonth.size() == 4 ? weeks.lastMonth : QList<double>{0, 0, 0, 0};
    refreshFigures();
  }
  if (flags.dailyAllowed) {
    // The day's first page; the list asks for the next ones as it is scrolled.
    const PageQuery first{.limit = staff ? kOwnDayPageSize : kDayPageSize};
    auto page = co_await db.getOrderPageForDay(date, staff, first);
    if (!current()) co_return;
    // Later pages are asked for with this date and staff, so a position is used with the same
    // query it came from, even if the selection has changed since.
    dayDate_ = date;
    dayStaff_ = staff;
    if (page) {
      dayOrders_ = std::move(page->rows);
      dayMore_ = page->following();
    } else {
      dayOrders_.clear();
    }
    refreshDayList();
  }
  // Must come before continueToOwnOrders(), since canLoadMoreDay() refuses while a load is
  // running.
  loading_ = false;
  emit figuresLoaded();
  continueToOwnOrders();
}

void SalesReports::continueToOwnOrders() {
  // A member's own orders may all lie on later pages: with none shown, the next is read now.
  if (dayOrders_.isEmpty() && canLoadMoreDay()) loadMoreDay();
}

// True when a further page is known, no read is running and the list has been built. loadMoreDay()
// relies on it before it reads the value in dayMore_.
bool SalesReports::canLoadMoreDay() const { return dayModel_ && !loading_ && !dayLoadingMore_ && dayMore_; }

// Reads the next page and adds it below the rows shown. It takes the current generation without
// raising it, so a new load cancels this read but this read does not cancel a load.
QCoro::Task<void> SalesReports::loadMoreDay() {
  if (!canLoadMoreDay()) co_return;
  QPointer<SalesReports> self(this);
  const int generation = loadGeneration_;
  // Set before the wait, so that a second request from the list in the meantime is turned away.
  dayLoadingMore_ = true;
  ReportsDB db;
  // The position is passed by value, so a load that resets dayMore_ during the wait does not
  // disturb this request.
  auto page = co_await db.getOrderPageForDay(dayDate_, dayStaff_, *dayMore_);
  // Leaves dayLoadingMore_ alone: the newer load has cleared it, and by now it may be set for a
  // read of its own.
  if (!self || generation != loadGeneration_) co_return;  // a newer load set the list
  dayLoadingMore_ = false;
  // On an error dayMore_ keeps its value, so the same page can be asked for again.
  if (!page) {
    // What is shown stays; the next scroll to the end tries again.
    refreshDaySums();
    emit dayPageLoaded();
    co_return;
  }
  dayMore_ = page->following();
  // Rows whose id is already in the list are dropped: with a, b and c shown, a page of c and d
  // adds d alone.
  const QList<OrderModel> fresh =
      unshownRows(std::move(page->rows), dayOrders_, [](const OrderModel& o) { return o.id; });
  dayOrders_.append(fresh);
  // A rebuild during the wait may have taken the model away without starting a new load. The rows
  // are then kept in dayOrders_, and the new model gets them from refreshDayList().
  if (dayModel_) dayModel_->append(fresh);
  refreshDaySums();
  emit dayPageLoaded();
  // A page that added no row leaves the list where it asked for more: the next is read at once.
  if (fresh.isEmpty() && canLoadMoreDay()) loadMoreDay();
}

// Runs one report at a time, from the click to the closing of its preview. The result has three
// outcomes: an error, success without data, or a report. The first two show a message and release
// the buttons at the end; the third leaves that to the preview.
QCoro::Task<void> SalesReports::openPreview(ReportOption option) {
  if (activeReportId_ || !option.loader) co_return;
  QPointer<SalesReports> self(this);
  // Set before the loader runs, so a click on another report during the wait is turned away by the
  // test above.
  activeReportId_ = option.id;
  refreshPanel();
  emit activeReportChanged();
  const auto built = co_await option.loader();
  if (!self) co_return;
  const QString lowered = option.title.toLower();
  if (!built) {
    snack(QStringLiteral("Unable to load ") + lowered + QStringLiteral(": ") + built.error().message,
          {theme::danger, Icon::Error});
  } else if (!*built) {
    snack(QStringLiteral("No data found for ") + lowered, {theme::danger, Icon::Error});
  } else {
    // The report stays the active one while its preview is open, however it closes (its
    // button, a tap outside, or printing).
    Route* route = ReportPreviewDialog::open(**built, option.title);
    // Closing the preview is what frees the buttons again, so this path returns without reaching
    // the call to clearActiveReport() below.
    connect(route, &Route::finished, this, &SalesReports::clearActiveReport);
    previewShown_ = true;
    refreshPanel();
    emit previewOpened();
    co_return;
  }
  clearActiveReport();
}

// Ends the active report after a failure, an empty result or a closed preview. Both fields are
// reset before refreshPanel(), which works out the buttons from them.
void SalesReports::clearActiveReport() {
  activeReportId_.reset();
  previewShown_ = false;
  refreshPanel();
  emit activeReportChanged();
}

}  // namespace norvale

/*
 * Draws the report figures as a line over a shaded area and as grouped bars, both against a value
 * axis in round steps. Amounts arrive in minor units and are plotted in major units, while the
 * amounts as given are kept by index for the tooltips. Each constructor builds its series and axes
 * once, attaches them and ends by calling its setter. The setter moves the existing points or
 * bars, finds the lowest and highest value around 0, and sends them through niceTicks to
 * applyTicks, so it relies on everything the constructor made.
 */
#include "shell/controls/currency.h"
#include "reports/sales_charts.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEasingCurve>
#include <QFrame>
#include <QLineSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "reports/report_builders.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

// This period's series and the period before it.
const QColor& kThisPeriod = theme::infoBright;
const QColor& kPeriodBefore = theme::success;

// The chart in its rounded outline, 300 high.
QChartView* framedView(QWidget* host, QChart* chart) {
  auto* outline = new QFrame(host);
  outline->setObjectName(QStringLiteral("chartOutline"));
  outline->setStyleSheet(
      themed(QStringLiteral("QFrame#chartOutline { border: 1px solid @textFaint/39; border-radius: 15px;"
                            " background: @surface; }")));
  auto* inner = new QVBoxLayout(outline);
  inner->setContentsMargins(8, 8, 8, 8);
  // The view takes ownership of the chart, and the outline owns the view, so deleting the host
  // deletes them all.
  auto* view = new QChartView(chart, outline);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  view->setStyleSheet(QStringLiteral("background: transparent;"));
  inner->addWidget(view);
  // This becomes the host's own layout, so the host must not have a layout already and can be
  // framed only once.
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(outline);
  host->setFixedHeight(300);
  return view;
}

void styleChart(QChart* chart) {
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  chart->setPlotAreaBackgroundVisible(false);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(150);
  chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
}

QFont labelFont() { return brandFont(12, 500); }

// A figure as the screens show money: the mark, then 276.35.
QString amountTip(double minorUnits) { return moneyText(minorUnits); }

// The value of an amount that a chart plots: the major-unit figure the screens show for it.
double plotted(double minorUnits) { return toDisplayPrice(minorUnits).toDouble(); }

void applyTicks(QValueAxis* axis, const sales_charts::AxisTicks& ticks) {
  // The range, the interval and the labels change together: with fixed ticks in between, a wide
  // range is never laid out at a narrow interval of before (which would make a label per unit).
  axis->setTickType(QValueAxis::TicksFixed);
  axis->setTickInterval(ticks.step);
  // Dynamic ticks stand at the anchor plus whole intervals. With the anchor at 0 and a range that
  // starts on a whole step, the zero line gets a label even when the axis begins below it.
  axis->setTickAnchor(0);
  axis->setLabelFormat(ticks.labelFormat());
  axis->setRange(ticks.bottom, ticks.top);
  // Keeps the fixed ticks on the same places as the dynamic ones: 0 to 300 in steps of 50 gives 7
  // ticks.
  axis->setTickCount(ticks.tickCount());
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTitleText(MainDB::currency());
}

}  // namespace

namespace sales_charts {

// The bounds are checked on the double, before the cast, so a position far outside the keys cannot
// overflow the int. Position 2.9 reads key 2, and "2025-03-05" gives "05". A key without "-" comes
// back whole, since lastIndexOf then gives -1 and the cut starts at 0.
QString dayLabel(const QStringList& keys, double x) {
  const double whole = std::trunc(x);
  if (whole < 0 || whole >= keys.size()) return {};
  const QString& key = keys[static_cast<int>(whole)];
  return key.mid(key.lastIndexOf(QLatin1Char('-')) + 1);
}

QString weekLabel(double x) {
  const double whole = std::trunc(x);
  if (whole < 0 || whole > 3) return {};
  return QStringLiteral("Week %1").arg(static_cast<int>(whole) + 1);
}

// Tries steps of 1, 2 and 5 times a rising power of ten and takes the first that covers the range
// in at most maxSteps. For 0 to 276.35 in 6 steps the search starts at 10: that needs 28 steps, 20
// needs 14, and 50 needs 6, so the axis runs 0 to 300.
AxisTicks niceTicks(double low, double high, int maxSteps, int maxDecimals) {
  // The range is stretched to include 0, and a bound that is infinite or not a number counts as 0.
  // When nothing is left to span, the default axis of 0 to 4 is returned, which also keeps log10
  // away from 0.
  low = std::isfinite(low) ? std::min(0.0, low) : 0.0;
  high = std::isfinite(high) ? std::max(0.0, high) : 0.0;
  maxSteps = std::max(2, maxSteps);  // an axis across 0 needs two steps however wide they are
  maxDecimals = std::clamp(maxDecimals, 0, 2);
  const double span = high - low;
  if (!(span > 0)) return {};
  const double finest = std::pow(10.0, -maxDecimals);
  // The steps of a run, in whole steps: a small tolerance keeps 300 at a step of 50 at 6 steps
  // rather than 7 because of the binary form of the quotient.
  auto stepsBelow = [](double value, double step) { return std::floor(value / step + 1e-9); };
  auto stepsAbove = [](double value, double step) { return std::ceil(value / step - 1e-9); };
  int exponent = static_cast<int>(std::floor(std::log10(span / maxSteps)));
  // Small figures would otherwise get steps finer than the currency shows. For 0 to 0.03 with two
  // decimals the exponent comes out as -3 and is raised to -2, giving steps of 0.01.
  exponent = std::max(exponent, -maxDecimals);
  for (; exponent <= 300; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (const int factor : {1, 2, 5}) {
      const double step = factor * power;
      if (step < finest * (1 - 1e-9)) continue;
      const double from = stepsBelow(low, step);
      const double to = stepsAbove(high, step);
      // Counts the whole steps on both sides of 0, not the bare span. From -30 to 270 a step of 50
      // spans exactly 6, yet it needs one step below 0 and six above, so 7 in all, and the search
      // moves on to 100.
      if (to - from > maxSteps) continue;
      AxisTicks ticks;
      ticks.step = step;
      ticks.bottom = from * step;
      ticks.top = to * step;
      // A power of ten below 1 sets the decimals: steps of 0.5 have exponent -1 and show one
      // decimal, while steps of 1 or more show none.
      ticks.decimals = std::min(std::max(0, -exponent), maxDecimals);
      if (ticks.bottom == 0) ticks.bottom = 0;  // no "-0"
      return ticks;
    }
  }
  return {};  // beyond any amount
}

// Only %1 is a place marker for arg; the leading "%." passes through, so 2 decimals give "%.2f".
QString AxisTicks::labelFormat() const { return QStringLiteral("%.%1f").arg(decimals); }

int chartDecimals() { return std::min(2, displayDecimals(MainDB::priceMultiplier())); }

}  // namespace sales_charts

DailySalesLineChart::DailySalesLineChart(const DailySales& sales, QWidget* parent)
    : QWidget(parent), chart_(new QChart) {
  setObjectName(QStringLiteral("dailySalesLineChart"));
  styleChart(chart_);
  view_ = framedView(this, chart_);

  line_ = new QLineSeries(chart_);
  // This series is never added to the chart and only marks the lower edge of the area, so its
  // parent, the chart, is what deletes it.
  baseline_ = new QLineSeries(chart_);
  QPen pen(kThisPeriod);
  pen.setWidth(3);
  line_->setPen(pen);
  line_->setPointsVisible(true);
  line_->setMarkerSize(8);
  // The area refers to the same two series that setSales refills, so the shading follows the line
  // without being updated itself.
  area_ = new QAreaSeries(line_, baseline_);
  QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
  // The gradient runs from 0 to 1 over the height of the filled shape, so the fade fits whatever
  // figures are shown.
  fill.setCoordinateMode(QGradient::ObjectBoundingMode);
  QColor top = kThisPeriod;
  top.setAlphaF(0.3);
  QColor bottom = kThisPeriod;
  bottom.setAlphaF(0.0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  area_->setBrush(fill);
  area_->setPen(Qt::NoPen);
  chart_->addSeries(area_);
  chart_->addSeries(line_);
  connect(line_, &QLineSeries::hovered, this, [this](const QPointF& point, bool state) {
    // The hovered point can lie between two days, so the nearest one is taken: 2.6 shows day 3.
    // The check on the index also covers a series with no days.
    const qsizetype i = std::lround(point.x());
    if (state && i >= 0 && i < minorUnits_.size()) QToolTip::showText(QCursor::pos(), amountTip(minorUnits_[i]));
  });

  bottomAxis_ = new QCategoryAxis;
  // Puts each label at its category's value, straight under the dot, rather than in the middle of
  // the interval before it.
  bottomAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  bottomAxis_->setLabelsFont(labelFont());
  bottomAxis_->setTitleVisible(false);
  valueAxis_ = new QValueAxis;
  valueAxis_->setLabelsFont(labelFont());
  valueAxis_->setTitleFont(labelFont());
  QPen gridPen(withAlpha(theme::textFaint, 80 / 255.0));
  gridPen.setWidth(1);
  valueAxis_->setGridLinePen(gridPen);
  chart_->addAxis(bottomAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  // An axis can be attached only once both it and the series belong to the chart, so this follows
  // addSeries and addAxis. Sharing the two axes keeps the area and the line on one scale.
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(line_)}) {
    series->attachAxis(bottomAxis_);
    series->attachAxis(valueAxis_);
  }
  setSales(sales);
}

void DailySalesLineChart::setSales(const DailySales& sales) {
  // A day's place in keys_, its place in minorUnits_ and its x on the chart are the same number;
  // labels and tooltips depend on that.
  keys_ = sales.keys();
  minorUnits_.clear();
  QList<QPointF> points;
  QList<QPointF> zeros;
  double low = 0;
  double high = 0;
  int i = 0;
  for (const auto& [key, value] : sales) {
    const double y = plotted(value);
    minorUnits_.append(value);
    points.append(QPointF(i, y));
    zeros.append(QPointF(i, 0));
    low = std::min(low, y);
    high = std::max(high, y);
    ++i;
  }
  line_->replace(points);
  baseline_->replace(zeros);

  // The loop walks a copy of the label list, so removing categories from the axis does not disturb
  // it.
  for (const QString& label : bottomAxis_->categoriesLabels()) bottomAxis_->remove(label);
  // Labels must differ: the same day of the month twice gets an invisible mark.
  QStringList used;
  for (int x = 0; x < keys_.size(); ++x) {
    // For keys ending in "-28" twice, the second label becomes "28" plus one zero-width space. The
    // axis ignores a label it already has, so without this the later day would lose its label.
    QString label = sales_charts::dayLabel(keys_, x);
    while (used.contains(label)) label += QChar(0x200B);
    used << label;
    bottomAxis_->append(label, x);
  }
  // A quarter of a day to spare at each end, so the first and last dots are drawn whole.
  bottomAxis_->setRange(-0.25, std::max<int>(1, static_cast<int>(keys_.size()) - 1) + 0.25);

  // Starts at 0 (or a round step below a day of more refunds than sales) and climbs in round
  // steps, so no two labels read the same.
  applyTicks(valueAxis_, sales_charts::niceTicks(low, high, 6, sales_charts::chartDecimals()));
}

QStringList DailySalesLineChart::bottomLabels() const {
  QStringList labels;
  // Takes out the zero-width marks that setSales adds, so callers get the plain day numbers.
  for (const QString& label : bottomAxis_->categoriesLabels()) labels << QString(label).remove(QChar(0x200B));
  return labels;
}

MonthlySalesBarChart::MonthlySalesBarChart(const QList<double>& thisMonth, const QList<double>& lastMonth,
                                           QWidget* parent)
    : QWidget(parent), chart_(new QChart) {
  setObjectName(QStringLiteral("monthlySalesBarChart"));
  styleChart(chart_);
  view_ = framedView(this, chart_);

  current_ = new QBarSet(QStringLiteral("Selected month"));
  previous_ = new QBarSet(QStringLiteral("Previous month"));
  current_->setColor(kThisPeriod);
  current_->setBorderColor(kThisPeriod);
  previous_->setColor(kPeriodBefore);
  previous_->setBorderColor(kPeriodBefore);
  // setWeeks replaces bars by index, so the four entries must exist before its first call.
  for (int i = 0; i < 4; ++i) {
    current_->append(0);
    previous_->append(0);
  }
  series_ = new QBarSeries;
  series_->append(current_);
  series_->append(previous_);
  series_->setBarWidth(0.45);
  chart_->addSeries(series_);
  for (QBarSet* set : {current_, previous_}) {
    connect(set, &QBarSet::hovered, this, [this, set](bool status, int index) {
      // One handler serves both sets; the set that was hovered decides which month's amounts are
      // read.
      const QList<double>& weeks = set == current_ ? thisMonth_ : lastMonth_;
      if (status && index >= 0 && index < weeks.size()) QToolTip::showText(QCursor::pos(), amountTip(weeks[index]));
    });
  }

  bottomAxis_ = new QBarCategoryAxis;
  for (int i = 0; i < 4; ++i) bottomAxis_->append(sales_charts::weekLabel(i));
  bottomAxis_->setLabelsFont(labelFont());
  bottomAxis_->setGridLineVisible(false);
  valueAxis_ = new QValueAxis;
  valueAxis_->setLabelsFont(labelFont());
  valueAxis_->setTitleFont(labelFont());
  chart_->addAxis(bottomAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  series_->attachAxis(bottomAxis_);
  series_->attachAxis(valueAxis_);
  setWeeks(thisMonth, lastMonth);
}

void MonthlySalesBarChart::setWeeks(const QList<double>& thisMonth, const QList<double>& lastMonth) {
  thisMonth_ = thisMonth;
  lastMonth_ = lastMonth;
  double low = 0;
  double high = 0;
  for (int i = 0; i < 4; ++i) {
    // A list shorter than four weeks is filled up with zero bars, and entries after the fourth are
    // not drawn.
    const double current = plotted(i < thisMonth.size() ? thisMonth[i] : 0);
    const double previous = plotted(i < lastMonth.size() ? lastMonth[i] : 0);
    current_->replace(i, current);
    previous_->replace(i, previous);
    // Both months go into one range, so their bars stay comparable on the same axis.
    low = std::min({low, current, previous});
    high = std::max({high, current, previous});
  }
  applyTicks(valueAxis_, sales_charts::niceTicks(low, high, 6, sales_charts::chartDecimals()));
}

QStringList MonthlySalesBarChart::bottomLabels() const { return bottomAxis_->categories(); }

}  // namespace norvale

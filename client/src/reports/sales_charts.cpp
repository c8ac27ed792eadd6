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
#include "shell/controls/theme.h"

namespace norvale {

namespace {

const QColor kBlue{0x21, 0x96, 0xF3};
const QColor kGreen700{0x38, 0x8E, 0x3C};

QList<double> joined(const QList<double>& a, const QList<double>& b) { return a + b; }

// The chart in its rounded outline, 300 high.
QChartView* framedView(QWidget* host, QChart* chart) {
  auto* outline = new QFrame(host);
  outline->setObjectName(QStringLiteral("chartOutline"));
  outline->setStyleSheet(
      QStringLiteral("QFrame#chartOutline { border: 1px solid rgba(158, 158, 158, 100); border-radius: 15px;"
                     " background: white; }"));
  auto* inner = new QVBoxLayout(outline);
  inner->setContentsMargins(8, 8, 8, 8);
  auto* view = new QChartView(chart, outline);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  view->setStyleSheet(QStringLiteral("background: transparent;"));
  inner->addWidget(view);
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

QString amountTip(double minorUnits) {
  return QString::number(minorUnits, 'f', minorUnits == std::floor(minorUnits) ? 0 : 2);
}

}  // namespace

namespace sales_charts {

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

double barMaxY(const QList<double>& thisMonth, const QList<double>& lastMonth) {
  const QList<double> all = joined(thisMonth, lastMonth);
  const double max = all.isEmpty() ? 0.0 : *std::max_element(all.begin(), all.end());
  return std::ceil(max * 1.1);
}

double barInterval(const QList<double>& thisMonth, const QList<double>& lastMonth) {
  const QList<double> all = joined(thisMonth, lastMonth);
  if (all.isEmpty()) return 1;
  const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
  const double range = *hi - *lo;
  if (range <= 0) return *hi == 0 ? 1 : *hi / 2;
  const double interval = range / 5;
  return interval == 0 ? 1 : interval;
}

LineAxis lineAxis(double max) {
  if (!(max > 0)) return {};
  const double rough = max / 4;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      step = factor * power;
      break;
    }
  }
  step = std::max(1.0, step);
  return {std::ceil(max / step) * step, step};
}

QString axisLabelFormat(double interval) {
  if (interval >= 1) return QStringLiteral("%.0f");  // whole labels at least 1 apart never meet
  for (int decimals = 0; decimals < 2; ++decimals) {
    const double scaled = interval * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-9) return QStringLiteral("%.%1f").arg(decimals);
  }
  return QStringLiteral("%.2f");
}

}  // namespace sales_charts

DailySalesLineChart::DailySalesLineChart(const DailySales& sales, QWidget* parent)
    : QWidget(parent), chart_(new QChart) {
  setObjectName(QStringLiteral("dailySalesLineChart"));
  styleChart(chart_);
  view_ = framedView(this, chart_);

  line_ = new QLineSeries(chart_);
  baseline_ = new QLineSeries(chart_);
  QPen pen(kBlue);
  pen.setWidth(3);
  line_->setPen(pen);
  line_->setPointsVisible(true);
  line_->setMarkerSize(8);
  area_ = new QAreaSeries(line_, baseline_);
  QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
  fill.setCoordinateMode(QGradient::ObjectBoundingMode);
  QColor top = kBlue;
  top.setAlphaF(0.3);
  QColor bottom = kBlue;
  bottom.setAlphaF(0.0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  area_->setBrush(fill);
  area_->setPen(Qt::NoPen);
  chart_->addSeries(area_);
  chart_->addSeries(line_);
  connect(line_, &QLineSeries::hovered, this, [](const QPointF& point, bool state) {
    if (state) QToolTip::showText(QCursor::pos(), amountTip(point.y()));
  });

  bottomAxis_ = new QCategoryAxis;
  bottomAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  bottomAxis_->setLabelsFont(labelFont());
  bottomAxis_->setTitleVisible(false);
  valueAxis_ = new QValueAxis;
  valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
  valueAxis_->setLabelsFont(labelFont());
  QPen gridPen(QColor(0x9E, 0x9E, 0x9E, 80));
  gridPen.setWidth(1);
  valueAxis_->setGridLinePen(gridPen);
  chart_->addAxis(bottomAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(line_)}) {
    series->attachAxis(bottomAxis_);
    series->attachAxis(valueAxis_);
  }
  setSales(sales);
}

void DailySalesLineChart::setSales(const DailySales& sales) {
  keys_ = sales.keys();
  QList<QPointF> points;
  QList<QPointF> zeros;
  double max = 0;
  int i = 0;
  for (const auto& [key, value] : sales) {
    points.append(QPointF(i, value));
    zeros.append(QPointF(i, 0));
    max = std::max(max, value);
    ++i;
  }
  line_->replace(points);
  baseline_->replace(zeros);

  for (const QString& label : bottomAxis_->categoriesLabels()) bottomAxis_->remove(label);
  // Labels must differ: the same day of the month twice gets an invisible mark.
  QStringList used;
  for (int x = 0; x < keys_.size(); ++x) {
    QString label = sales_charts::dayLabel(keys_, x);
    while (used.contains(label)) label += QChar(0x200B);
    used << label;
    bottomAxis_->append(label, x);
  }
  bottomAxis_->setRange(0, std::max<int>(1, static_cast<int>(keys_.size()) - 1));

  // Starts at 0 and climbs in whole steps, so no two labels read the same (the kit's own
  // rounding of a flat or small line gives labels such as 0, 0, 1, 1).
  const sales_charts::LineAxis axis = sales_charts::lineAxis(max);
  valueAxis_->setRange(0, axis.top);
  valueAxis_->setTickCount(axis.tickCount());
}

QStringList DailySalesLineChart::bottomLabels() const {
  QStringList labels;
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
  current_->setColor(kBlue);
  current_->setBorderColor(kBlue);
  previous_->setColor(kGreen700);
  previous_->setBorderColor(kGreen700);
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
    connect(set, &QBarSet::hovered, this, [set](bool status, int index) {
      if (status) QToolTip::showText(QCursor::pos(), amountTip(set->at(index)));
    });
  }

  bottomAxis_ = new QBarCategoryAxis;
  for (int i = 0; i < 4; ++i) bottomAxis_->append(sales_charts::weekLabel(i));
  bottomAxis_->setLabelsFont(labelFont());
  bottomAxis_->setGridLineVisible(false);
  valueAxis_ = new QValueAxis;
  valueAxis_->setTickType(QValueAxis::TicksDynamic);
  valueAxis_->setTickAnchor(0);
  valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
  valueAxis_->setLabelsFont(labelFont());
  chart_->addAxis(bottomAxis_, Qt::AlignBottom);
  chart_->addAxis(valueAxis_, Qt::AlignLeft);
  series_->attachAxis(bottomAxis_);
  series_->attachAxis(valueAxis_);
  setWeeks(thisMonth, lastMonth);
}

void MonthlySalesBarChart::setWeeks(const QList<double>& thisMonth, const QList<double>& lastMonth) {
  for (int i = 0; i < 4; ++i) {
    current_->replace(i, i < thisMonth.size() ? thisMonth[i] : 0);
    previous_->replace(i, i < lastMonth.size() ? lastMonth[i] : 0);
  }
  const double top = sales_charts::barMaxY(thisMonth, lastMonth);
  const double interval = sales_charts::barInterval(thisMonth, lastMonth);
  const QList<double> all = thisMonth + lastMonth;
  const double lowest = all.isEmpty() ? 0.0 : std::min(0.0, *std::min_element(all.begin(), all.end()));
  // The range and the interval change together: with fixed ticks in between, a wide range is
  // never laid out at a narrow interval of before (which would make a label per unit).
  valueAxis_->setTickType(QValueAxis::TicksFixed);
  valueAxis_->setTickInterval(interval);
  valueAxis_->setLabelFormat(sales_charts::axisLabelFormat(interval));
  // An axis needs some height: with every value 0 its top (0) is raised to one interval.
  valueAxis_->setRange(lowest, top > lowest ? top : lowest + interval);
  valueAxis_->setTickType(QValueAxis::TicksDynamic);
}

QStringList MonthlySalesBarChart::bottomLabels() const { return bottomAxis_->categories(); }

}  // namespace norvale

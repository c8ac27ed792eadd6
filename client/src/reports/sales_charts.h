#pragma once
// The two charts of the reports screen: the sales of the seven business days ending on the
// selected day (a line) and the four week totals of the selected month beside those of the
// month before (grouped bars). Values are plotted in minor units, as the figures come.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cmath>

#include "reports/reports_db.h"

class QAreaSeries;
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace norvale {

namespace sales_charts {
// The bottom label of the line chart at position x: the part of the key at the truncated
// position after its last "-" (the day of the month); empty outside the keys.
QString dayLabel(const QStringList& keys, double x);
// The bottom label of the bar chart: "Week 1" to "Week 4" at 0 to 3, empty elsewhere.
QString weekLabel(double x);

// A value axis in round steps: every step is 1, 2 or 5 times a power of ten, the axis runs from
// a whole number of steps at or below `low` (and 0) to a whole number of steps at or above `high`
// (and 0), in at most `maxSteps` steps (2 at least). A step is never finer than `maxDecimals`
// decimals (the currency's, at most 2), the labels show as many decimals as the step needs, and
// an axis with nothing to show runs 0 to 4 in steps of 1.
struct AxisTicks {
  double bottom = 0;
  double top = 4;
  double step = 1;
  int decimals = 0;
  int tickCount() const { return static_cast<int>(std::lround((top - bottom) / step)) + 1; }
  // The printf format of the labels: "%.0f", "%.1f" or "%.2f".
  QString labelFormat() const;
};
AxisTicks niceTicks(double low, double high, int maxSteps = 6, int maxDecimals = 2);
// The decimals of the store currency an axis may step by: its display decimals, at most 2.
int chartDecimals();
}  // namespace sales_charts

class DailySalesLineChart : public QWidget {
  Q_OBJECT

 public:
  explicit DailySalesLineChart(const DailySales& sales = {}, QWidget* parent = nullptr);

  void setSales(const DailySales& sales);
  QChart* chart() const { return chart_; }
  QValueAxis* valueAxis() const { return valueAxis_; }
  // The labels under the line, in order.
  QStringList bottomLabels() const;
  // The line through the days (x = position, y = sales in major units).
  QLineSeries* line() const { return line_; }

 private:
  // The series and axes are made once; new figures move their points, so a change animates and
  // no series is ever removed while it is being drawn.
  QChart* chart_;
  QChartView* view_;
  QLineSeries* line_;
  QLineSeries* baseline_;
  QAreaSeries* area_;
  QCategoryAxis* bottomAxis_;
  QValueAxis* valueAxis_;
  QStringList keys_;
  QList<double> minorUnits_;  // the day figures as they came, for the tooltips
};

class MonthlySalesBarChart : public QWidget {
  Q_OBJECT

 public:
  explicit MonthlySalesBarChart(const QList<double>& thisMonth = {0, 0, 0, 0},
                                const QList<double>& lastMonth = {0, 0, 0, 0}, QWidget* parent = nullptr);

  void setWeeks(const QList<double>& thisMonth, const QList<double>& lastMonth);
  QChart* chart() const { return chart_; }
  QValueAxis* valueAxis() const { return valueAxis_; }
  QStringList bottomLabels() const;
  // The selected month's bars and the month before's, in major units.
  QBarSet* thisMonthSet() const { return current_; }
  QBarSet* lastMonthSet() const { return previous_; }

 private:
  QChart* chart_;
  QChartView* view_;
  QBarSeries* series_;
  QBarSet* current_;
  QBarSet* previous_;
  QBarCategoryAxis* bottomAxis_;
  QValueAxis* valueAxis_;
  QList<double> thisMonth_;  // the week figures as they came, for the tooltips
  QList<double> lastMonth_;
};

}  // namespace norvale

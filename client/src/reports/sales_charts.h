#pragma once
// The two charts of the reports screen: the sales of the seven business days ending on the
// selected day (a line) and the four week totals of the selected month beside those of the
// month before (grouped bars). Values are plotted in minor units, as the figures come.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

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
// Top of the bar chart's value axis: the largest value of both lists (0 when both are empty)
// times 1.1, rounded up to a whole number.
double barMaxY(const QList<double>& thisMonth, const QList<double>& lastMonth);
// Label interval of the bar chart's value axis: 1 for no values or all values 0; max / 2 when
// all values are equal; else the range / 5, or 1 when that is 0.
double barInterval(const QList<double>& thisMonth, const QList<double>& lastMonth);

// The line chart's value axis: from 0 to `top` in steps of a whole 1, 2 or 5 times a power of
// ten, about four steps high, so every label is a different whole number. With nothing above 0
// it runs 0 to 4 in steps of 1.
struct LineAxis {
  double top = 4;
  double step = 1;
  int tickCount() const { return static_cast<int>(top / step) + 1; }
};
LineAxis lineAxis(double max);
// The label format for an axis whose labels are `interval` apart: whole numbers when the
// interval is 1 or more, else as many decimals (up to 2) as it takes to tell labels apart.
QString axisLabelFormat(double interval);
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
  // The line through the days (x = position, y = sales).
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
  // The selected month's bars and the month before's.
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
};

}  // namespace norvale

// The two sales charts: the bar chart's axis top and label interval, the labels under both
// charts, and the charts drawn offscreen with those axis rules applied.

#include <QChart>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <cmath>

#include "platform/fonts.h"
#include "reports/sales_charts.h"
#include "support/test_main.h"

using namespace norvale;

class TstSalesCharts : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerFonts(); }

  void barAxis_data() {
    QTest::addColumn<QList<double>>("thisMonth");
    QTest::addColumn<QList<double>>("lastMonth");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("interval");
    QTest::newRow("all zero") << QList<double>{0, 0, 0, 0} << QList<double>{0, 0, 0, 0} << 0.0 << 1.0;
    QTest::newRow("no values") << QList<double>{} << QList<double>{} << 0.0 << 1.0;
    QTest::newRow("all equal") << QList<double>{500, 500, 500, 500} << QList<double>{500, 500, 500, 500} << 550.0
                               << 250.0;
    // 400 x 1.1 is just above 440 in double precision.
    QTest::newRow("rising month") << QList<double>{100, 200, 300, 400} << QList<double>{0, 0, 0, 0} << 441.0 << 80.0;
    QTest::newRow("previous month larger")
        << QList<double>{10, 0, 0, 0} << QList<double>{0, 0, 0, 1000} << 1100.0 << 200.0;
    QTest::newRow("tiny range") << QList<double>{0, 0, 0, 2} << QList<double>{0, 0, 0, 0} << 3.0 << 0.4;
  }
  void barAxis() {
    QFETCH(QList<double>, thisMonth);
    QFETCH(QList<double>, lastMonth);
    QFETCH(double, top);
    QFETCH(double, interval);
    QCOMPARE(sales_charts::barMaxY(thisMonth, lastMonth), top);
    QCOMPARE(sales_charts::barInterval(thisMonth, lastMonth), interval);
  }

  void bottomLabels() {
    const QStringList keys{"2025-02-25", "2025-02-26", "2025-03-03"};
    QCOMPARE(sales_charts::dayLabel(keys, 0), "25");
    QCOMPARE(sales_charts::dayLabel(keys, 2.7), "03");
    QCOMPARE(sales_charts::dayLabel(keys, 3), QString());
    QCOMPARE(sales_charts::dayLabel(keys, -0.5), "25");  // truncates toward zero
    QCOMPARE(sales_charts::dayLabel(keys, -1), QString());
    QCOMPARE(sales_charts::dayLabel({}, 0), QString());
    QCOMPARE(sales_charts::weekLabel(0), "Week 1");
    QCOMPARE(sales_charts::weekLabel(3.9), "Week 4");
    QCOMPARE(sales_charts::weekLabel(4), QString());
    QCOMPARE(sales_charts::weekLabel(-1), QString());
  }

  void lineChartDrawsTheSevenDays() {
    DailySales sales;
    const QList<double> values{0, 1250, 300, 0, 4400, 2100, 900};
    for (int i = 0; i < 7; ++i) sales.insert(QDate(2025, 2, 25).addDays(i).toString(Qt::ISODate), values[i]);
    DailySalesLineChart chart(sales);
    chart.resize(640, 300);
    chart.chart()->setAnimationOptions(QChart::NoAnimation);
    QCOMPARE(chart.bottomLabels(), (QStringList{"25", "26", "27", "28", "01", "02", "03"}));
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QVERIFY(chart.valueAxis()->max() >= 4400);
    QLineSeries* line = nullptr;
    for (QAbstractSeries* series : chart.chart()->series()) {
      if (auto* l = qobject_cast<QLineSeries*>(series); l && l->pointsVisible()) line = l;
    }
    QVERIFY(line);
    QCOMPARE(line->count(), 7);
    QCOMPARE(line->at(4), QPointF(4, 4400));
    const QImage image = chart.grab().toImage();
    QCOMPARE(image.size(), QSize(640, 300));
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).isValid());
  }

  // The line chart's value axis climbs from 0 in whole steps, so no two labels read the same.
  void lineAxisStepsAreWhole_data() {
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::newRow("nothing sold") << 0.0 << 4.0 << 1.0;
    QTest::newRow("a negative day only") << -300.0 << 4.0 << 1.0;
    QTest::newRow("one minor unit") << 1.0 << 1.0 << 1.0;
    QTest::newRow("three") << 3.0 << 3.0 << 1.0;
    QTest::newRow("a day of 44.00") << 4400.0 << 6000.0 << 2000.0;
    QTest::newRow("a busy week") << 123456.0 << 150000.0 << 50000.0;
    QTest::newRow("exactly four steps") << 800.0 << 800.0 << 200.0;
  }
  void lineAxisStepsAreWhole() {
    QFETCH(double, max);
    QFETCH(double, top);
    QFETCH(double, step);
    const auto axis = sales_charts::lineAxis(max);
    QCOMPARE(axis.top, top);
    QCOMPARE(axis.step, step);
    QVERIFY(axis.top >= max);
    QVERIFY(axis.tickCount() >= 2 && axis.tickCount() <= 6);
  }

  void flatLineChartHasDistinctLabels() {
    DailySales sales;
    for (int i = 0; i < 7; ++i) sales.insert(QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate), 0);
    DailySalesLineChart chart(sales);
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QCOMPARE(chart.valueAxis()->max(), 4.0);
    QCOMPARE(chart.valueAxis()->tickCount(), 5);
    QCOMPARE(chart.valueAxis()->labelFormat(), "%.0f");
  }

  void barLabelsShowTheIntervalsDecimals() {
    QCOMPARE(sales_charts::axisLabelFormat(80), "%.0f");
    QCOMPARE(sales_charts::axisLabelFormat(11311831.2), "%.0f");
    QCOMPARE(sales_charts::axisLabelFormat(0.6), "%.1f");
    QCOMPARE(sales_charts::axisLabelFormat(0.25), "%.2f");
    MonthlySalesBarChart chart({1, 2, 3, 0}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 0.6);
    QCOMPARE(chart.valueAxis()->labelFormat(), "%.1f");
  }

  void emptyLineChartHasNoPointsAndNoLabels() {
    DailySalesLineChart chart(DailySales{});
    QVERIFY(chart.bottomLabels().isEmpty());
    for (QAbstractSeries* series : chart.chart()->series()) {
      if (auto* l = qobject_cast<QLineSeries*>(series)) QCOMPARE(l->count(), 0);
    }
    QVERIFY(!chart.grab().isNull());
  }

  void barChartAppliesItsAxisRules() {
    MonthlySalesBarChart chart({100, 200, 300, 400}, {0, 0, 0, 0});
    chart.resize(640, 300);
    QCOMPARE(chart.bottomLabels(), (QStringList{"Week 1", "Week 2", "Week 3", "Week 4"}));
    QCOMPARE(chart.valueAxis()->max(), 441.0);
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QCOMPARE(chart.valueAxis()->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(chart.valueAxis()->tickInterval(), 80.0);
    QVERIFY(!chart.grab().isNull());

    // With nothing sold the axis still has height to draw.
    chart.setWeeks({0, 0, 0, 0}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 1.0);
    QVERIFY(chart.valueAxis()->max() > chart.valueAxis()->min());
    QVERIFY(!chart.grab().isNull());

    // From nothing sold to a busy month: the wide range is laid out at its own interval, not at
    // the interval of 1 before (a label per unit would exhaust memory).
    chart.setWeeks({2500000, 4100000, 3900000, 5200000}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 1040000.0);
    QCOMPARE(chart.valueAxis()->max(), std::ceil(5200000 * 1.1));
    QVERIFY(!chart.grab().isNull());
  }
};

NORVALE_TEST(TstSalesCharts)
#include "tst_sales_charts.moc"

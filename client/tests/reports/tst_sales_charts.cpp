// The two sales charts: the round steps of their value axes, the labels under both charts, and
// the charts drawn offscreen in major units with those axes applied.

#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <cmath>

#include "core/box_fixture.h"
#include "platform/fonts.h"
#include "reports/sales_charts.h"
#include "support/test_main.h"

using namespace norvale;

class TstSalesCharts : public QObject {
  Q_OBJECT

  test::BoxFixture boxes_;

 private slots:
  void initTestCase() {
    registerFonts();
    test::BoxFixture::set({{"branch_currency", "AED"}, {"currency_multiplier", "100"}});
  }

  // One rule for both value axes: round steps of 1, 2 or 5 times a power of ten, in major units.
  void niceTicks_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxDecimals");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("format");
    QTest::newRow("nothing sold") << 0.0 << 0.0 << 2 << 0.0 << 4.0 << 1.0 << "%.0f";
    // Not 5527, 11054, 16581 (a fifth of 27635 minor units): 0 to 300 in steps of 50.
    QTest::newRow("a week of 276.35") << 0.0 << 276.35 << 2 << 0.0 << 300.0 << 50.0 << "%.0f";
    QTest::newRow("a day of 44.00") << 0.0 << 44.0 << 2 << 0.0 << 50.0 << 10.0 << "%.0f";
    QTest::newRow("exactly on a step") << 0.0 << 300.0 << 2 << 0.0 << 300.0 << 50.0 << "%.0f";
    QTest::newRow("a busy month") << 0.0 << 52000.0 << 2 << 0.0 << 60000.0 << 10000.0 << "%.0f";
    QTest::newRow("all weeks 5.00") << 0.0 << 5.0 << 2 << 0.0 << 5.0 << 1.0 << "%.0f";
    QTest::newRow("small amounts") << 0.0 << 0.9 << 2 << 0.0 << 1.0 << 0.2 << "%.1f";
    QTest::newRow("one fil") << 0.0 << 0.01 << 2 << 0.0 << 0.01 << 0.01 << "%.2f";
    QTest::newRow("no finer than the currency") << 0.0 << 3.0 << 0 << 0.0 << 3.0 << 1.0 << "%.0f";
    QTest::newRow("a day of more refunds than sales") << -35.0 << 120.0 << 2 << -50.0 << 150.0 << 50.0 << "%.0f";
    QTest::newRow("only refunds") << -12.5 << 0.0 << 2 << -15.0 << 0.0 << 5.0 << "%.0f";
    QTest::newRow("not a number") << std::nan("") << std::nan("") << 2 << 0.0 << 4.0 << 1.0 << "%.0f";
  }
  void niceTicks() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxDecimals);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(double, step);
    QFETCH(QString, format);
    const auto ticks = sales_charts::niceTicks(low, high, 6, maxDecimals);
    QCOMPARE(ticks.bottom, bottom);
    QCOMPARE(ticks.top, top);
    QCOMPARE(ticks.step, step);
    QCOMPARE(ticks.labelFormat(), format);
    // Every step is 1, 2 or 5 times a power of ten, and the axis holds the figures.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    QVERIFY2(qFuzzyCompare(mantissa, 1.0) || qFuzzyCompare(mantissa, 2.0) || qFuzzyCompare(mantissa, 5.0),
             qPrintable(QString::number(step)));
    QVERIFY(ticks.tickCount() >= 2 && ticks.tickCount() <= 7);
    if (std::isfinite(high)) QVERIFY(ticks.top >= high && ticks.bottom <= std::min(0.0, low));
  }

  // However few steps are asked for, an axis across 0 gets two, and no figure makes the search
  // run on.
  void niceTicksAlwaysEnd() {
    const auto across = sales_charts::niceTicks(-1, 1, 1);
    QCOMPARE(across.bottom, -1.0);
    QCOMPARE(across.top, 1.0);
    QCOMPARE(across.tickCount(), 3);
    const auto huge = sales_charts::niceTicks(0, 1e300);
    QVERIFY(huge.top >= 1e300 || huge.top == 4);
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
    QCOMPARE(chart.valueAxis()->titleText(), "AED");
    chart.resize(640, 300);
    chart.chart()->setAnimationOptions(QChart::NoAnimation);
    QCOMPARE(chart.bottomLabels(), (QStringList{"25", "26", "27", "28", "01", "02", "03"}));
    // 44.00 at most: an axis to 50 in steps of 10.
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QCOMPARE(chart.valueAxis()->max(), 50.0);
    QCOMPARE(chart.valueAxis()->tickInterval(), 10.0);
    QLineSeries* line = nullptr;
    for (QAbstractSeries* series : chart.chart()->series()) {
      if (auto* l = qobject_cast<QLineSeries*>(series); l && l->pointsVisible()) line = l;
    }
    QVERIFY(line);
    QCOMPARE(line->count(), 7);
    QCOMPARE(line->at(4), QPointF(4, 44));
    QCOMPARE(line->at(1), QPointF(1, 12.5));
    const QImage image = chart.grab().toImage();
    QCOMPARE(image.size(), QSize(640, 300));
    QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).isValid());
  }

  void flatLineChartHasDistinctLabels() {
    DailySales sales;
    for (int i = 0; i < 7; ++i) sales.insert(QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate), 0);
    DailySalesLineChart chart(sales);
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QCOMPARE(chart.valueAxis()->max(), 4.0);
    QCOMPARE(chart.valueAxis()->tickInterval(), 1.0);
    QCOMPARE(chart.valueAxis()->labelFormat(), "%.0f");
  }

  void emptyLineChartHasNoPointsAndNoLabels() {
    DailySalesLineChart chart(DailySales{});
    QVERIFY(chart.bottomLabels().isEmpty());
    for (QAbstractSeries* series : chart.chart()->series()) {
      if (auto* l = qobject_cast<QLineSeries*>(series)) QCOMPARE(l->count(), 0);
    }
    QVERIFY(!chart.grab().isNull());
  }

  void barChartPlotsMajorUnitsOnRoundSteps() {
    MonthlySalesBarChart chart({10000, 20000, 30000, 27635}, {0, 0, 0, 0});
    chart.resize(640, 300);
    QCOMPARE(chart.bottomLabels(), (QStringList{"Week 1", "Week 2", "Week 3", "Week 4"}));
    QCOMPARE(chart.thisMonthSet()->at(3), 276.35);
    QCOMPARE(chart.valueAxis()->min(), 0.0);
    QCOMPARE(chart.valueAxis()->max(), 300.0);
    QCOMPARE(chart.valueAxis()->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(chart.valueAxis()->tickInterval(), 50.0);
    QCOMPARE(chart.valueAxis()->titleText(), "AED");
    QVERIFY(!chart.grab().isNull());

    // With nothing sold the axis still has height to draw.
    chart.setWeeks({0, 0, 0, 0}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 1.0);
    QVERIFY(chart.valueAxis()->max() > chart.valueAxis()->min());
    QVERIFY(!chart.grab().isNull());

    // From nothing sold to a busy month: the wide range is laid out at its own interval, not at
    // the interval of 1 before (a label per unit would exhaust memory).
    chart.setWeeks({2500000, 4100000, 3900000, 5200000}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 10000.0);
    QCOMPARE(chart.valueAxis()->max(), 60000.0);
    QVERIFY(!chart.grab().isNull());

    // Small weeks step by a fraction and show its decimals.
    chart.setWeeks({10, 20, 90, 0}, {0, 0, 0, 0});
    QCOMPARE(chart.valueAxis()->tickInterval(), 0.2);
    QCOMPARE(chart.valueAxis()->labelFormat(), "%.1f");
  }
};

NORVALE_TEST(TstSalesCharts)
#include "tst_sales_charts.moc"

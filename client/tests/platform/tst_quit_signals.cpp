// Termination requests reach the UI thread as a call, so the client can close the normal way.

#include <QTest>
#include <csignal>

#include "platform/quit_signals.h"
#include "support/test_main.h"

class TstQuitSignals : public QObject {
  Q_OBJECT

 private slots:
  void eachRequestBecomesOneCallOnTheEventLoop_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void eachRequestBecomesOneCallOnTheEventLoop() {
    QFETCH(int, signal);
    int calls = 0;
    norvale::handleQuitSignals([&calls] { ++calls; });
    std::raise(signal);
    QCOMPARE(calls, 0);  // not inside the signal handler
    QTRY_COMPARE(calls, 1);
    std::raise(signal);
    QTRY_COMPARE(calls, 2);
    norvale::handleQuitSignals(nullptr);
  }
};

NORVALE_TEST(TstQuitSignals)
#include "tst_quit_signals.moc"

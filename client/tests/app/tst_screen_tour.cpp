// Pictures of every working screen of the client as the program wires it, against the real
// server holding the demo menu, at the window sizes tills use. For a person to look at all
// screens in one go: runs only with NORVALE_SHOT_DIR set, on a real display (e.g. Xvfb), and
// writes <screen>-<width>x<height>.png into that folder.

#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/app_fixture.h"

using namespace norvale;
using namespace norvale::test;

class TstScreenTour : public QObject {
  Q_OBJECT

  AppFixture app_;
  QString dir_;

  void shot(const QString& name) {
    QTest::qWait(500);  // images, lists and charts arrive from the server
    RootWindow* window = Navigator::instance().window();
    const QString file =
        QStringLiteral("%1/%2-%3x%4.png").arg(dir_, name).arg(window->width()).arg(window->height());
    QVERIFY2(window->grab().save(file), qPrintable(file));
  }

 private slots:
  void initTestCase() {
    dir_ = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir_.isEmpty()) QSKIP("NORVALE_SHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir_));
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    QVERIFY2(app_.seedDemoMenu(), qPrintable(app_.error()));
  }

  void cleanupTestCase() { app_.stop(); }

  void everyScreenAtTillSizes() {
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      Navigator::instance().closeAll();
      app_.resize(size);
      app_.signOutIfSignedIn();
      shot(QStringLiteral("sign-in"));
      app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
      if (app_.shiftGateShown()) {
        shot(QStringLiteral("open-shift"));
        app_.openShiftThroughGate(QStringLiteral("100"));
      }
      IndexPage* shell = app_.shell();
      QVERIFY(shell);
      for (int i = 0; i < shell->entries().size(); ++i) {
        Navigator::instance().closeAll();
        const QString key = shell->entries()[i].key;
        QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
        QTRY_COMPARE(shell->selectedKey(), key);
        shot(key);
      }
      app_.openShiftSheet();
      shot(QStringLiteral("shift-sheet"));
      Navigator::instance().closeAll();
    }
  }
};

NORVALE_TEST(TstScreenTour)
#include "tst_screen_tour.moc"

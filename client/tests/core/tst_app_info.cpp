/*
 * Checks that the client reports a version string that is not empty.
 */
#include <QTest>

#include "core/app_info.h"
#include "support/test_main.h"

class TstAppInfo : public QObject {
  Q_OBJECT
 private slots:
  void versionIsSet() { QVERIFY(!norvale::clientVersion().isEmpty()); }
};

NORVALE_TEST(TstAppInfo)
#include "tst_app_info.moc"

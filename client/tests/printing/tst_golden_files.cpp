// The switch that rewrites golden files. Only NORVALE_UPDATE_GOLDEN=1 may rewrite: a run with the
// variable left at 0 or empty must still compare, or a changed printout would pass and silently
// replace the file that should have caught it.
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "escpos_golden.h"
#include "support/golden.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TstGoldenFiles : public QObject {
  Q_OBJECT
 private slots:
  void onlyOneRewrites_data() {
    QTest::addColumn<std::optional<QByteArray>>("value");
    QTest::addColumn<bool>("rewrites");
    QTest::newRow("unset") << std::optional<QByteArray>() << false;
    QTest::newRow("empty") << std::optional<QByteArray>(QByteArray("")) << false;
    QTest::newRow("0") << std::optional<QByteArray>(QByteArray("0")) << false;
    QTest::newRow("true") << std::optional<QByteArray>(QByteArray("true")) << false;
    QTest::newRow("01") << std::optional<QByteArray>(QByteArray("01")) << false;
    QTest::newRow("1") << std::optional<QByteArray>(QByteArray("1")) << true;
  }

  // A printout that no longer matches its golden file: compared, it fails and the file stays;
  // rewritten, it passes and the file holds the new printout.
  void onlyOneRewrites() {
    QFETCH(std::optional<QByteArray>, value);
    QFETCH(bool, rewrites);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("golden/paid.txt"));
    const QByteArray stale = "\"Owed\" 0a\n";
    QVERIFY(test::rewriteGolden(path, stale));

    const test::ScopedEnv setting("NORVALE_UPDATE_GOLDEN", value);  // for this case only
    QCOMPARE(test::updatingGoldens(), rewrites);
    if (!rewrites) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("paid: line 1 differs")));
    QCOMPARE(test::matchesGolden(QByteArray("Paid\n"), QStringLiteral("paid"), path), rewrites);

    QByteArray kept;
    QVERIFY(test::readGolden(path, &kept));
    QCOMPARE(kept, rewrites ? QByteArray("\"Paid\" 0a\n") : stale);
  }
};

NORVALE_TEST(TstGoldenFiles)
#include "tst_golden_files.moc"

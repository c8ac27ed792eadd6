/*
 * Feeds pieces of output to a ServerLog in a temporary folder and compares the files it leaves,
 * newest first, with the expected bytes. Each data row sets the size limit, the number of files,
 * what the file held before and the pieces to append. One test body runs them all, then looks one
 * file past the expected ones to see that nothing more was kept.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "shell/server_log.h"
#include "support/test_main.h"

using norvale::ServerLog;

// The server's log file: bounded by size, kept for a set number of files, whole lines in one
// file where the pieces allow it.
class TstServerLog : public QObject {
  Q_OBJECT

 private slots:
  void rotatesBySizeAndKeepsASetNumberOfFiles_data() {
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<int>("files");
    QTest::addColumn<QByteArray>("before");  // what an earlier run left in the file
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("kept");  // the file, then .1, .2 ...; none beyond

    QTest::newRow("fits") << qint64(100) << 3 << QByteArray() << QList<QByteArray>{"a\n", "b\n"}
                          << QList<QByteArray>{"a\nb\n"};
    // The first two lines fill the 10 bytes exactly; "90\n" would make 13, so it opens a new file
    // and the full one moves to .1.
    QTest::newRow("whole lines stay in one file")
        << qint64(10) << 3 << QByteArray() << QList<QByteArray>{"1234\n5678\n90\n"}
        << QList<QByteArray>{"90\n", "1234\n5678\n"};
    // Each line fills a file. The third pushes "bbbb\n" to .1, and "aaaa\n" is dropped.
    QTest::newRow("only a set number of files is kept")
        << qint64(5) << 2 << QByteArray() << QList<QByteArray>{"aaaa\nbbbb\n", "cccc\n"}
        << QList<QByteArray>{"cccc\n", "bbbb\n"};
    QTest::newRow("one file kept: it starts over")
        << qint64(5) << 1 << QByteArray() << QList<QByteArray>{"aaaa\n", "bbbb\n"} << QList<QByteArray>{"bbbb\n"};
    // The 9 bytes are cut into 4, 4 and 1, so the oldest part ends up in .2 and the newline stands
    // alone.
    QTest::newRow("a line longer than a file is cut to fit")
        << qint64(4) << 3 << QByteArray() << QList<QByteArray>{"abcdefgh\n"}
        << QList<QByteArray>{"\n", "efgh", "abcd"};
    QTest::newRow("what an earlier run left counts")
        << qint64(8) << 3 << QByteArray("old\nold\n") << QList<QByteArray>{"new\n"}
        << QList<QByteArray>{"new\n", "old\nold\n"};
  }
  void rotatesBySizeAndKeepsASetNumberOfFiles() {
    QFETCH(qint64, fileBytes);
    QFETCH(int, files);
    QFETCH(QByteArray, before);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, kept);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs/pos-server.log"));
    // Without earlier content the folder is not made either, so the log has to create it.
    if (!before.isEmpty()) {
      QDir().mkpath(dir.filePath(QStringLiteral("logs")));
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(before);
    }
    ServerLog log(path, {.fileBytes = fileBytes, .files = files});
    for (const QByteArray& piece : pieces) QVERIFY(log.append(piece));

    for (int i = 0; i <= kept.size(); ++i) {
      const QString name = i == 0 ? path : QStringLiteral("%1.%2").arg(path).arg(i);
      QFile f(name);
      if (i == kept.size()) {
        QVERIFY2(!f.exists(), qPrintable(name + " should not be kept"));
        break;
      }
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
      // The log is still open here, so append() must have passed its bytes on to the file already.
      QCOMPARE(f.readAll(), kept[i]);
    }
  }
};

NORVALE_TEST(TstServerLog)
#include "tst_server_log.moc"

// The replacement of the server's data files by a restored set: all of the new set or all of
// the old one, never a mix.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "shell/backup/backup_file.h"
#include "support/test_main.h"

using namespace norvale::backup;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The carried files of a folder and their bytes, plus any other file left there.
QMap<QString, QByteArray> contents(const QString& folder) {
  QMap<QString, QByteArray> out;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) out.insert(name, file.readAll());
  }
  return out;
}

const QMap<QString, QByteArray> kOldSet{
    {"pos.db", "old database"}, {"pos.db-wal", "old wal"}, {"local_secret.key", "old key"}};
const DataSet kNewSet{{"pos.db", "new database"}, {"pos.db-shm", "new shm"}, {"local_secret.key", "new key"}};

}  // namespace

class TstBackupFile : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString freshFolder(const QString& name) {
    const QString folder = dir_.filePath(name);
    QDir().mkpath(folder);
    for (auto it = kOldSet.begin(); it != kOldSet.end(); ++it) writeFile(QDir(folder).filePath(it.key()), it.value());
    return folder;
  }

 private slots:
  // The new set replaces the old one exactly (a file the new set lacks goes), each file readable
  // by its owner only; undo brings the old set back exactly.
  void swapAndUndo() {
    const QString folder = freshFolder(QStringLiteral("swap"));
    DataFolderSwap swap(folder);
    QVERIFY(swap.apply(kNewSet));
    QCOMPARE(contents(folder).value("pos.db"), QByteArray("new database"));
    QVERIFY(!QFile::exists(QDir(folder).filePath("pos.db-wal")));
    QCOMPARE(contents(folder).value("pos.db-shm"), QByteArray("new shm"));
    QCOMPARE(QFile::permissions(QDir(folder).filePath("local_secret.key")) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // What a server made of the new set while failing with it goes too.
    writeFile(QDir(folder).filePath("pos.db-wal"), "made by a failing server");
    QVERIFY(swap.undo());
    QCOMPARE(contents(folder), kOldSet);
  }

  void commitDropsTheOldSet() {
    const QString folder = freshFolder(QStringLiteral("commit"));
    DataFolderSwap swap(folder);
    QVERIFY(swap.apply(kNewSet));
    swap.commit();
    QMap<QString, QByteArray> expected;
    for (auto it = kNewSet.begin(); it != kNewSet.end(); ++it) expected.insert(it.key(), it.value());
    QCOMPARE(contents(folder), expected);
  }

  // When one file of the new set cannot be written, nothing of the old set has been touched.
  void aFailedWriteLeavesTheOldSet() {
    const QString folder = freshFolder(QStringLiteral("blocked"));
    // A folder with something in it where the new key file would be staged.
    QVERIFY(QDir().mkpath(QDir(folder).filePath("local_secret.key.restore-new/in-the-way")));
    DataFolderSwap swap(folder);
    const auto applied = swap.apply(kNewSet);
    QVERIFY(!applied);
    QVERIFY2(applied.error().contains(QStringLiteral("local_secret.key")), qPrintable(applied.error()));
    QCOMPARE(contents(folder), kOldSet);
  }
};

NORVALE_TEST(TstBackupFile)
#include "tst_backup_file.moc"

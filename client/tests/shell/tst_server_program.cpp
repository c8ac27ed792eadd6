/*
 * Runs installServerProgram() on small made-up programs in temporary folders and checks both what
 * it reports and what is on disk afterwards. The main test prepares an older copy in the support
 * folder, installs over it and compares path, written flag, bytes and permissions. Two shorter
 * tests cover a folder that does not exist yet and a source that is missing.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "shell/server_program.h"
#include "support/test_main.h"

namespace {

// A short write counts as a failure too, so a test never goes on with half a program.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, which still fails the comparisons here, as they
// expect bytes.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TstServerProgram : public QObject {
  Q_OBJECT

 private slots:
  // The copy is rewritten only when its bytes differ from the program's, and is always left
  // executable.
  void refreshesTheCopyOnlyWhenBytesDiffer_data() {
    QTest::addColumn<QByteArray>("copy");  // what the folder holds before; null: no copy
    QTest::addColumn<bool>("written");
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF is one.
    const QByteArray program =
        "\x7f"
        "ELF program bytes v2";
    QTest::newRow("no copy yet") << QByteArray() << true;
    QTest::newRow("same bytes") << program << false;
    // The lengths are equal, so comparing sizes alone would miss this change.
    QTest::newRow("one byte differs, same length") << QByteArray(
                                                          "\x7f"
                                                          "ELF program bytes v1")
                                                   << true;
    QTest::newRow("shorter") << program.left(program.size() - 1) << true;
    QTest::newRow("longer") << program + "!" << true;
    QTest::newRow("empty file") << QByteArray("") << true;
  }
  void refreshesTheCopyOnlyWhenBytesDiffer() {
    QFETCH(QByteArray, copy);
    QFETCH(bool, written);
    // These bytes must match those in the data function, or the "same bytes" row would no longer
    // describe an unchanged copy.
    const QByteArray program =
        "\x7f"
        "ELF program bytes v2";
    QTemporaryDir source;
    QTemporaryDir support;
    const QString sourcePath = source.filePath("norvale-pos-server");
    QVERIFY(writeFile(sourcePath, program));
    const QString target = QDir(support.path()).filePath(norvale::serverProgramName());
    // The test is for null and not for empty, because an empty copy is still a file that has to be
    // put there.
    if (!copy.isNull()) {
      QVERIFY(writeFile(target, copy));
      // With the same bytes nothing is rewritten, so that row shows that the permissions are set
      // even without a write.
      QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);  // not executable
    }

    const auto installed = norvale::installServerProgram(sourcePath, support.path());
    QVERIFY2(installed, qPrintable(installed ? QString() : installed.error()));
    QCOMPARE(installed->path, target);
    QCOMPARE(installed->written, written);
    QCOMPARE(readFile(target), program);
    QVERIFY(QFileInfo(target).isExecutable());
    // The program must be the only file left, so a temporary file from the installation would fail
    // here.
    QVERIFY(QDir(support.path()).entryList(QDir::Files) == QStringList{norvale::serverProgramName()});
  }

  void createsTheSupportFolder() {
    QTemporaryDir root;
    const QString source = root.filePath("program");
    QVERIFY(writeFile(source, "bytes"));
    // None of the three levels exists, so the whole path has to be created.
    const QString folder = root.filePath("a/b/c");
    const auto installed = norvale::installServerProgram(source, folder);
    QVERIFY(installed);
    QCOMPARE(readFile(installed->path), QByteArray("bytes"));
  }

  void missingProgramIsAnError() {
    QTemporaryDir support;
    const auto installed = norvale::installServerProgram(support.filePath("nothing-here"), support.path());
    QVERIFY(!installed);
    // The error has to name the missing file.
    QVERIFY(installed.error().contains("nothing-here"));
  }
};

NORVALE_TEST(TstServerProgram)
#include "tst_server_program.moc"

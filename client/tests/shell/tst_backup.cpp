// Local backups against the real server run by a real server manager: the file written, a
// restore that really brings the data back, bad files that change nothing, a restore the server
// cannot start with, and the refusals (permission, a server the client did not start).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "shell/backup/backup_panel.h"
#include "shell/backup/pos_backup_service.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/pos_server_manager.h"
#include "support/child_process.h"
#include "support/client_helpers.h"
#include "support/programs.h"
#include "support/scripted_chooser.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace std::chrono_literals;
using namespace norvale;
using namespace norvale::test;

namespace {

// An operation stops the server and starts it again, and the page test allows 30 s for that. The
// longest waits on that way, 3 s to terminate, 1 s to kill and 8 s to become ready, add up to 12
// s.
ServerTimings fastTimings() {
  ServerTimings t;
  t.firstCheck = 50ms;
  t.monitorInterval = 1s;
  t.startupPoll = 100ms;
  t.startupGrace = 30s;
  t.readyLimit = 8s;
  t.healthTimeout = 1s;
  t.crashRestartDelay = 200ms;
  t.crashRestartDelayMax = 800ms;
  t.restartPause = 100ms;
  t.terminateWait = 3s;
  t.killWait = 1s;
  t.portCheckInterval = 100ms;
  return t;
}

// A file that is missing or cannot be opened gives empty bytes, so a comparison with the expected
// content fails by itself.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so its content is complete before the service
// reads it. A failed open marks the test as failed but leaves only this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

}  // namespace

// PosBackupService is used through static functions, so the class hands it the manager and the
// chooser once in initTestCase. Tests then set the chooser's paths, run an operation and look at
// three things: the answer, the server's process id, which changes if and only if the server was
// restarted, and the products the server lists. Data and files stay from test to test; later tests
// open plain.json, which exportAppendsTheExtension writes.
class TstBackup : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  QTemporaryDir support_;
  QTemporaryDir files_;
  TestServer server_;
  // The service is given a plain pointer to this manager, so cleanupTestCase takes it back before
  // the manager is destroyed.
  std::unique_ptr<PosServerManager> manager_;
  std::shared_ptr<ScriptedChooser> chooser_ = std::make_shared<ScriptedChooser>();
  // Made before the first backup, so it is part of each one and products can still be added to it
  // after a restore.
  QString categoryId_;

  AuthRepository& auth() { return AuthRepository::instance(); }

  // Logs the reason for a failed sign-in, since the caller's QVERIFY would show no more than
  // false.
  bool signIn(const QString& staffId, const QString& pin) {
    const auto session = run(auth().login(pin, staffId));
    if (!session) qWarning() << "sign-in failed:" << session.error().message;
    return session.has_value();
  }

  // Asks the server directly with the owner's token, so it also works after a restore has dropped
  // the client's session.
  QStringList productNames() {
    QStringList names;
    const auto reply = server_.get(QStringLiteral("/v1/products"), server_.ownerToken());
    for (const auto& product : reply.data().toArray()) names << product.toObject().value("name").toString();
    return names;
  }

  QString dataFolder() const { return QDir(support_.path()).filePath(QStringLiteral("data")); }

  // A backup of the current data, made through the service.
  QString exportNow(const QString& name) {
    // The name comes without an extension and the service appends .json, so the returned path has
    // it. An empty path means that the export failed.
    chooser_->savePath = files_.filePath(name);
    const auto failure = run(PosBackupService::exportBackup());
    if (failure) qWarning() << "export failed:" << *failure;
    return failure ? QString() : files_.filePath(name + QStringLiteral(".json"));
  }

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    const int port = freeLoopbackPort();
    // Prepares the same support folder and port that the manager's options name below, and must be
    // done before the manager starts the server.
    QVERIFY2(server_.prepareManaged(support_.path(), port), qPrintable(server_.error()));
    PosServerManager::Options options;
    options.programSource = serverBinary();
    options.supportFolder = support_.path();
    options.port = port;
    options.timings = fastTimings();
    manager_ = std::make_unique<PosServerManager>(options);
    run(manager_->initializeAndStart());
    const auto ready = run(manager_->waitUntilReady());
    QVERIFY2(ready, qPrintable(ready ? QString() : ready.error()));
    PosBackupService::setServerManager(manager_.get());
    setFileChooser(chooser_);
    categoryId_ = server_.createCategory(QStringLiteral("Backed up")).value("id").toString();
    QVERIFY(!categoryId_.isEmpty());
  }

  // The order matters: the service lets go of the manager first, then the server is stopped while
  // the manager still exists, and only then is the manager destroyed.
  void cleanupTestCase() {
    PosBackupService::setServerManager(nullptr);
    setFileChooser(nullptr);
    if (manager_) run(manager_->shutdown());
    manager_.reset();
  }

  // Signed in anew for each test, since cleanup ends the session and some tests replace or drop
  // it.
  void init() { QVERIFY(signIn(DemoStaff::ownerId, QStringLiteral("1111"))); }
  void cleanup() { auth().clearSession(); }

  // The file holds the data folder in the documented shape, readable by its owner only, and a
  // restore brings that data back: a product added after the backup is gone again. The server is
  // stopped for each operation and running again afterwards.
  void restoreBringsBackTheBackedUpData() {
    QVERIFY(!server_.createProduct(QStringLiteral("Kept"), categoryId_, 500).isEmpty());
    // This server takes its key seed from the environment; a seed file is carried all the same.
    const QString keyFile = QDir(dataFolder()).filePath("local_secret.key");
    writeFile(keyFile, "seed at backup time");
    // A different process id afterwards shows that the server really was stopped and started, not
    // just left running.
    const qint64 before = manager_->serverPid();

    const QString file = exportNow(QStringLiteral("round-trip"));
    QVERIFY(!file.isEmpty());
    QVERIFY(chooser_->lastSuggestedName.startsWith(QStringLiteral("norvale_pos_backup_")));
    QVERIFY(manager_->isReady());
    QVERIFY(manager_->serverPid() != before);

    const auto permissions = QFile::permissions(file);
    QVERIFY(permissions & QFileDevice::ReadOwner);
    // All the rights of group and others are picked out and must be empty, so only the owner can
    // get at the file.
    QCOMPARE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    const QByteArray text = readAll(file);
    // The order of the keys is checked on the raw text, because a QJsonObject keeps its keys
    // sorted and would hide it.
    QVERIFY(text.startsWith("{\"version\":1,\"createdAt\":\""));
    const QJsonObject backup = QJsonDocument::fromJson(text).object();
    const QDateTime createdAt = QDateTime::fromString(backup.value("createdAt").toString(), Qt::ISODateWithMs);
    QVERIFY(backup.value("createdAt").toString().endsWith('Z'));
    QVERIFY(qAbs(createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    QVERIFY(text.indexOf("\"databaseBase64\"") < text.indexOf("\"localSecretKeyBase64\""));
    QCOMPARE(QByteArray::fromBase64(backup.value("localSecretKeyBase64").toString().toLatin1()),
             QByteArray("seed at backup time"));

    QVERIFY(!server_.createProduct(QStringLiteral("Added later"), categoryId_, 700).isEmpty());
    // Both the database and the seed file now differ from the backup, so the restore has to bring
    // back the two of them together.
    writeFile(keyFile, "seed changed later");
    QVERIFY(productNames().contains(QStringLiteral("Added later")));

    chooser_->openPath = file;
    const qint64 running = manager_->serverPid();
    const auto failure = run(PosBackupService::restoreBackup());
    // The service answers with a message on failure and with nothing on success.
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QVERIFY(manager_->isReady());
    QVERIFY(manager_->serverPid() != running);
    const QStringList names = productNames();
    QVERIFY(names.contains(QStringLiteral("Kept")));
    QVERIFY(!names.contains(QStringLiteral("Added later")));
    QCOMPARE(readAll(keyFile), QByteArray("seed at backup time"));
    // The earlier set is gone once the server runs with the restored one.
    QCOMPARE(QDir(dataFolder()).entryList({QStringLiteral("*.restore-*")}, QDir::Files), QStringList());
  }

  void exportAppendsTheExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "plain"
                                  << "plain.json";
    // The comparison with .json is case-sensitive, so .JSON does not count as the extension and a
    // second one is added: shout.JSON becomes shout.JSON.json.
    QTest::newRow("upper case") << "shout.JSON"
                                << "shout.JSON.json";
    QTest::newRow("already json") << "named.json"
                                  << "named.json";
  }
  void exportAppendsTheExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    chooser_->savePath = files_.filePath(chosen);
    const auto failure = run(PosBackupService::exportBackup());
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    QVERIFY(QFile::exists(files_.filePath(written)));
    // Each export restarts the server, so it has to be back before the next row signs in.
    QVERIFY(manager_->isReady());
  }

  // A file that fails any check is refused before the server is stopped, and the data stays.
  void badFilesChangeNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // the start of the answer
    // The real database goes into the rows about the version and the WAL, so each of those can
    // fail only for the reason it names.
    const QByteArray database = readAll(QDir(dataFolder()).filePath("pos.db")).toBase64();
    QTest::newRow("not json") << QByteArray("{nope") << "Failed to restore backup: The file is not JSON";
    QTest::newRow("a list") << QByteArray("[1,2]") << "Invalid backup file";
    QTest::newRow("version 2") << QByteArray("{\"version\":2,\"databaseBase64\":\"" + database + "\"}")
                               << "Unsupported backup version";
    // The version has to be a JSON number; the text "1" is refused like an unknown version.
    QTest::newRow("version as text") << QByteArray("{\"version\":\"1\",\"databaseBase64\":\"" + database + "\"}")
                                     << "Unsupported backup version";
    QTest::newRow("empty database") << QByteArray("{\"version\":1,\"databaseBase64\":\"\"}")
                                    << "Failed to restore backup: Bad state: Backup file is missing databaseBase64";
    // Valid Base64 of 4096 bytes, so it passes the decoding and is refused for its content.
    QTest::newRow("database not sqlite") << QByteArray("{\"version\":1,\"databaseBase64\":\"" +
                                                       QByteArray(4096, 'x').toBase64() + "\"}")
                                         << "Failed to restore backup: databaseBase64 does not hold an SQLite database";
    QTest::newRow("wal not base64") << QByteArray("{\"version\":1,\"databaseBase64\":\"" + database +
                                                  "\",\"walBase64\":\"@@not base64@@\"}")
                                    << "Failed to restore backup: walBase64 is not valid Base64";
  }
  void badFilesChangeNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The row's name makes the marker unique, so a product from an earlier row cannot satisfy the
    // check.
    const QString marker = QStringLiteral("Still here %1").arg(QTest::currentDataTag());
    QVERIFY(!server_.createProduct(marker, categoryId_, 100).isEmpty());
    const QString file = files_.filePath(QStringLiteral("bad.json"));
    writeFile(file, content);
    chooser_->openPath = file;
    const qint64 pid = manager_->serverPid();

    const auto failure = run(PosBackupService::restoreBackup());
    QVERIFY(failure);
    QVERIFY2(failure->startsWith(message), qPrintable(*failure));
    // The same process id means that the file was refused before the server was stopped.
    QCOMPARE(manager_->serverPid(), pid);
    QVERIFY(productNames().contains(marker));
  }

  void cancelledDialogsTouchNothing() {
    const qint64 pid = manager_->serverPid();
    // An empty path makes the scripted chooser answer like a cancelled dialog.
    chooser_->savePath.reset();
    chooser_->openPath.reset();
    QCOMPARE(run(PosBackupService::exportBackup()), std::optional<QString>(QStringLiteral("Cancelled by user")));
    QCOMPARE(run(PosBackupService::restoreBackup()), std::optional<QString>(QStringLiteral("Cancelled by user")));
    QCOMPARE(manager_->serverPid(), pid);
  }

  // A database the server cannot open passes the file checks; the server does not come up with
  // it, so the earlier files go back and the server runs with them again.
  void restoreTheServerCannotStartWithPutsTheOldDataBack() {
    const QString marker = QStringLiteral("Survives a failed restore");
    QVERIFY(!server_.createProduct(marker, categoryId_, 100).isEmpty());
    // The 18 bytes put at the front look like the start of an SQLite file, which is enough for the
    // service's check; the rest is filler that no server can open. The length is given explicitly
    // because the literal contains zero bytes, which would otherwise end it early.
    QByteArray broken(2 * 4096, '\x5a');
    broken.replace(0, 18, QByteArray("SQLite format 3\0\x10\x00", 18));
    const QString file = files_.filePath(QStringLiteral("broken.json"));
    writeFile(file, "{\"version\":1,\"databaseBase64\":\"" + broken.toBase64() + "\"}");
    chooser_->openPath = file;

    const auto failure = run(PosBackupService::restoreBackup());
    QVERIFY(failure);
    // The start names the cause and the end tells what became of the data; the text between them
    // is left open.
    QVERIFY2(failure->startsWith(QStringLiteral("Failed to restore backup: The POS server did not start")),
             qPrintable(*failure));
    QVERIFY2(failure->endsWith(QStringLiteral("The earlier data was put back.")), qPrintable(*failure));
    QVERIFY(manager_->isReady());
    QVERIFY(productNames().contains(marker));
    QVERIFY(readAll(QDir(dataFolder()).filePath("pos.db")).startsWith("SQLite format 3"));
    // The file in place must be a database again and not the broken one from the backup.
    QVERIFY(readAll(QDir(dataFolder()).filePath("pos.db")) != broken);
  }

  void refusedWithoutThePermission_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("exportMessage");
    QTest::addColumn<QString>("restoreMessage");
    QTest::newRow("cashier") << true << "You are not allowed to make a backup (settings.device.manage is needed)."
                             << "You are not allowed to restore a backup (settings.device.manage is needed).";
    QTest::newRow("signed out") << false << "Sign in to make a backup."
                                << "Sign in to restore a backup.";
  }
  void refusedWithoutThePermission() {
    QFETCH(bool, signedIn);
    QFETCH(QString, exportMessage);
    QFETCH(QString, restoreMessage);
    // init has signed in the owner, so that session has to go before either row can start.
    auth().clearSession();
    if (signedIn) QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    const QString target = files_.filePath(QStringLiteral("refused"));
    chooser_->savePath = target;
    const qint64 pid = manager_->serverPid();

    QCOMPARE(run(PosBackupService::exportBackup()), std::optional<QString>(exportMessage));
    QVERIFY(!QFile::exists(target + QStringLiteral(".json")));
    // A good backup file, so the refusal can only come from the missing permission.
    chooser_->openPath = files_.filePath(QStringLiteral("plain.json"));
    QCOMPARE(run(PosBackupService::restoreBackup()), std::optional<QString>(restoreMessage));
    QCOMPARE(manager_->serverPid(), pid);
  }

  // The permission is asked of the server at the moment of the action: the session's copy of
  // the staff record does not decide.
  void thePermissionIsCheckedAtTheServer() {
    auth().clearSession();
    QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    auto session = *auth().currentSession();
    // The stored staff record now claims the permission, while the server still knows the session
    // as the cashier's.
    session.staff.permissions = {UserPermission{PosBackupService::kPermission, QStringLiteral("allow")}};
    auth().persistSession(session);
    chooser_->savePath = files_.filePath(QStringLiteral("forged"));
    const auto failure = run(PosBackupService::exportBackup());
    QVERIFY(failure);
    QVERIFY2(failure->startsWith(QStringLiteral("You are not allowed")), qPrintable(*failure));
    QVERIFY(!QFile::exists(files_.filePath(QStringLiteral("forged.json"))));
  }

  // With a server the client found running, its files are in use: both operations refuse and
  // that server keeps running untouched.
  void refusedWhileUsingAServerItDidNotStart() {
    QTemporaryDir otherSupport;
    PosServerManager::Options options;
    options.programSource = serverBinary();
    options.supportFolder = otherSupport.path();
    // The same port as the shared manager, so this second manager meets a server that is already
    // running and takes it as external.
    options.port = manager_->port();
    options.timings = fastTimings();
    PosServerManager reusing(options);
    run(reusing.initializeAndStart());
    QVERIFY(reusing.isReusingExternalServer());
    PosBackupService::setServerManager(&reusing);
    // Hands the shared manager back even when a check below returns early. Declared after the
    // second manager, so it runs before that one is destroyed and the service never points at a
    // dead object.
    const auto restoreManager = qScopeGuard([this] { PosBackupService::setServerManager(manager_.get()); });
    const qint64 pid = manager_->serverPid();

    chooser_->savePath = files_.filePath(QStringLiteral("foreign"));
    chooser_->openPath = files_.filePath(QStringLiteral("plain.json"));
    const auto exportRefusal = run(PosBackupService::exportBackup());
    const auto restoreRefusal = run(PosBackupService::restoreBackup());
    QVERIFY(exportRefusal &&
            exportRefusal->startsWith(QStringLiteral("Cannot make a backup while another POS server")));
    QVERIFY(restoreRefusal &&
            restoreRefusal->startsWith(QStringLiteral("Cannot restore a backup while another POS server")));
    QVERIFY(!QFile::exists(files_.filePath(QStringLiteral("foreign.json"))));
    QCOMPARE(manager_->serverPid(), pid);
    QVERIFY(isHealthy(static_cast<quint16>(manager_->port())));
    run(reusing.shutdown());
  }

  // The backup page of the settings hub: its buttons are blocked while a backup runs; a saved
  // backup and a restore say so in green, a cancelled dialog says nothing, a refusal shows in
  // red. A restore asks first and then drops the session, since the restored data has its own
  // staff.
  void theBackupPageRunsBothAndSignsOutAfterARestore() {
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    auto* panel = new BackupPanel;
    Navigator::instance().setRoot(panel);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto closeWindow = qScopeGuard([] { Navigator::instance().reset(); });
    // Each finished operation adds one signal and the test counts them through: 1 the first load,
    // 2 the export, 3 the cancelled export, 4 the restore, 5 the refused export. Cancelling and
    // refusing count as finished too.
    QSignalSpy finished(panel, &BackupPanel::operationFinished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);  // the cloud part loads when shown

    chooser_->savePath = files_.filePath(QStringLiteral("from-the-page"));
    QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
    // The page is blocked as soon as the click returns, before the export has done its work.
    QVERIFY(panel->isBusy());
    QVERIFY(!panel->exportButton()->isEnabled());
    QVERIFY(!panel->restoreButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(currentSnackText(), QStringLiteral("Backup saved."));
    QVERIFY(panel->exportButton()->isEnabled());
    QVERIFY(QFile::exists(files_.filePath(QStringLiteral("from-the-page.json"))));

    chooser_->savePath.reset();
    // The "Backup saved." snack would still be showing and would spoil the check that a cancelled
    // dialog says nothing. It is made to expire at once, and the normal timings are put back
    // before the next step.
    snackTimings().shown = 1ms;
    QTRY_VERIFY(currentSnackText().isEmpty());
    snackTimings() = {};
    QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
    QCOMPARE(currentSnackText(), QString());

    // Added after the page's backup, so its absence later proves that the restore took place.
    const QString marker = QStringLiteral("Made after the page's backup");
    QVERIFY(!server_.createProduct(marker, categoryId_, 100).isEmpty());
    chooser_->openPath = files_.filePath(QStringLiteral("from-the-page.json"));
    QTest::mouseClick(panel->restoreButton(), Qt::LeftButton);
    // The click only opens the question. The restore starts with the confirm button.
    QCOMPARE(Navigator::instance().top()->findChild<QLabel*>()->text(), QStringLiteral("Restore Backup?"));
    auto* restore = Navigator::instance().top()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    QVERIFY(restore);
    QCOMPARE(restore->text(), QStringLiteral("Confirm"));
    QTest::mouseClick(restore, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 30000);
    QCOMPARE(currentSnackText(), QStringLiteral("Backup restored. Sign in again."));
    QVERIFY(!auth().currentSession());
    QVERIFY(!productNames().contains(marker));

    // The page stays open while another person signs in. The next click must be judged by the
    // cashier's rights and not by those of the owner who opened the page.
    QVERIFY(signIn(DemoStaff::cashierId, QStringLiteral("3333")));
    chooser_->savePath = files_.filePath(QStringLiteral("refused-on-the-page"));
    QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 5, 10000);
    QCOMPARE(currentSnackText(),
             QStringLiteral("You are not allowed to make a backup (settings.device.manage is needed)."));
  }
};

NORVALE_TEST(TstBackup)
#include "tst_backup.moc"

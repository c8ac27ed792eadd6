// The export data screen: which tiles each member sees (the backup tiles only with an explicit
// grant of the device keys), the outcome of every action behind its progress dialog, the cloud
// backup sheet, and the restore that ends the session and starts over.
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/export_data_screen.h"
#include "catalogue_fixture.h"
#include "platform/fonts.h"
#include "support/scripted_chooser.h"
#include "shell/backup/pos_backup_service.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Rows are in the order tileTitles() gives when both device keys are allowed. The tests compare
// whole lists, so a tile that moves fails just like one that goes missing.
const QStringList kAllTiles{"Run Cloud Backup",         "View Cloud Backups", "Export Products",
                            "Export Categories",        "Export Sales",       "Export Local Backup File",
                            "Restore Local Backup File"};

// The awaiter takes a returned value over; hand it a copy so the scripted answer stays.
template <class T>
T copyOf(const T& value) {
  return value;
}

// Replaces the stored session with a made-up one holding exactly these entries, without asking the
// server. A test can therefore grant or deny a key while a screen is open, between one tap and the
// next.
void holdPermissions(const QList<UserPermission>& entries) {
  AuthSession session = madeUpSession();
  session.staff.id = QStringLiteral("staff-1");
  session.staff.permissions = entries;
  AuthRepository::instance().persistSession(session);
}

// Builds an answer in the shape the cloud services give. An empty message leaves the key out
// instead of storing an empty text, and a default QJsonValue() puts data in as null.
QJsonObject cloud(bool success, const QJsonValue& data, const QString& message = {}) {
  QJsonObject answer{{"success", success}, {"data", data}};
  if (!message.isEmpty()) answer.insert("message", message);
  return answer;
}

// Labels of one card share an object name, so this gathers them all from the subtree, in the order
// findChildren visits them. Expected lists have to follow that order.
QStringList labelsOf(QWidget* root, const QString& name) {
  QStringList texts;
  for (QLabel* label : root->findChildren<QLabel*>(name)) texts << label->text();
  return texts;
}

}  // namespace

// Opens the screen as the navigator's root in a real window and taps its tiles by title. Two tests
// use the default services against the test server; the others use scripted(), whose answers come
// from the members below, so a test sets a member and then taps. The services write down the
// progress text and count their calls, which lets a test check what happened while the dialog was
// up as well as the snack, the routes and the restart that follow.
class TstExportDataScreen : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  ExportDataServices services_;
  // The answer shared by the exports, the local backup and the restore: no value means success,
  // otherwise it is the message. The message "Cancelled by user" ends an action without a snack.
  std::optional<QString> fileResult_;
  // These are not reset in init(), so a test assigns the ones its tap will read.
  QJsonObject runAnswer_, latestAnswer_, listAnswer_;
  int startedOver_ = 0;
  int restores_ = 0;
  QStringList progressTexts_;

  // The window gets a fixed size because cloudBackupSheet checks positions inside it.
  ExportDataAddon* open(ExportDataServices services) {
    auto* screen = new ExportDataAddon(std::move(services));
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().setRoot(screen);
    Navigator::instance().window()->show();
    return screen;
  }

  // Scripted services that note the progress text shown while they run.
  ExportDataServices scripted() {
    ExportDataServices s;
    const auto noteProgress = [this] {
      QLabel* line = Navigator::instance().top()
                         ? Navigator::instance().top()->content()->findChild<QLabel*>(QStringLiteral("loadingText"))
                         : nullptr;
      progressTexts_ << (line ? line->text() : QStringLiteral("<none>"));
    };
    // One body serves the three exports and the backup. It reads fileResult_ when the service is
    // called, so a test may set the result after opening the screen.
    const auto file = [this, noteProgress]() -> QCoro::Task<std::optional<QString>> {
      noteProgress();
      co_return copyOf(fileResult_);
    };
    s.exportProducts = file;
    s.exportCategories = file;
    s.exportSales = file;
    s.exportBackup = file;
    // The restore has its own body for the counter, which proves that a refused tap did not reach
    // the service.
    s.restoreBackup = [this, noteProgress]() -> QCoro::Task<std::optional<QString>> {
      noteProgress();
      ++restores_;
      co_return copyOf(fileResult_);
    };
    s.runCloudBackup = [this, noteProgress]() -> QCoro::Task<QJsonObject> {
      noteProgress();
      co_return copyOf(runAnswer_);
    };
    s.latestCloudBackup = [this, noteProgress]() -> QCoro::Task<QJsonObject> {
      noteProgress();
      co_return copyOf(latestAnswer_);
    };
    // Unlike the latest backup, the list notes no progress text. Opening the sheet asks both
    // services, yet leaves a single entry in progressTexts_.
    s.listCloudBackups = [this]() -> QCoro::Task<QJsonObject> { co_return copyOf(listAnswer_); };
    s.startOver = [this]() -> QCoro::Task<void> {
      ++startedOver_;
      co_return;
    };
    return s;
  }

  // Waits until the progress route is gone, then handles the events still queued, so that the
  // snack or sheet that follows can be looked at right away.
  void tapAndSettle(ExportDataAddon* screen, const QString& title) {
    QVERIFY(screen->tap(title));
    QTRY_VERIFY(!screen->progressRoute());
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  // Gives every test both device keys and a file result that means success. Tests about rights or
  // failures change these after this point.
  void init() {
    server_.useForClient();
    BoxFixture::set({});
    Navigator::instance().reset();
    progressTexts_.clear();
    fileResult_.reset();
    startedOver_ = 0;
    restores_ = 0;
    holdPermissions({{"settings.device.manage", "allow"}, {"settings.device.read", "allow"}});
  }

  // Qt Test calls this after a failed test too, so an open sheet or an altered session does not
  // reach the next one.
  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  void tilesFollowTheDeviceKeys() {
    // The demo cashier, signed in on the real server, holds neither device key: no backup tiles.
    QVERIFY(signInAs(DemoStaff::cashierId, "3333"));
    ExportDataAddon* screen = open(ExportDataServices::defaults());
    QCOMPARE(screen->tileTitles(), (QStringList{"Export Products", "Export Categories", "Export Sales"}));
    // A tile that is not shown cannot be reached by its title either: tap() answers false.
    QVERIFY(!screen->tap("Export Local Backup File"));

    // The owner holds both.
    QVERIFY(signInAs(DemoStaff::ownerId, "1111"));
    // The screen was opened for the cashier and is not opened again, so this waits for the open
    // one to follow the new session.
    QTRY_COMPARE(screen->tileTitles(), kAllTiles);

    // A member whose grant is taken away meanwhile is refused at the tap.
    holdPermissions({{"settings.device.manage", "allow"}, {"settings.device.read", "allow"}});
    screen = open(scripted());
    QCOMPARE(screen->tileTitles(), kAllTiles);
    // Denying settings.device.manage takes away the run, export and restore tiles. View Cloud
    // Backups stays, since settings.device.read is still allowed.
    holdPermissions({{"settings.device.manage", "deny"}, {"settings.device.read", "allow"}});
    QVERIFY(!screen->tap("Restore Local Backup File"));
    QCOMPARE(restores_, 0);
    QCOMPARE(screen->tileTitles(),
             (QStringList{"View Cloud Backups", "Export Products", "Export Categories", "Export Sales"}));
  }

  // The tile runs the shell's backup service, which asks the server for the key at that moment:
  // a member whose copy of the session claims it, but whom the server does not grant it, is
  // refused in red and nothing is written.
  void theLocalBackupIsCheckedAtTheServer() {
    QVERIFY(signInAs(DemoStaff::cashierId, "3333"));
    // The session keeps the cashier's real sign-in and only its local permission list is
    // overwritten, so client and server now disagree about the key.
    AuthSession session = *AuthRepository::instance().currentSession();
    session.staff.permissions = {UserPermission{PosBackupService::kPermission, QStringLiteral("allow")}};
    AuthRepository::instance().persistSession(session);
    QTemporaryDir files;
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = chooser->openPath = files.filePath("forged");
    setFileChooser(chooser);
    // A failed check returns from the function at once; the guard puts the chooser back on that
    // way out as well.
    const auto nativeAgain = qScopeGuard([] { setFileChooser(nullptr); });

    ExportDataAddon* screen = open(ExportDataServices::defaults());
    QVERIFY(screen->tileTitles().contains("Export Local Backup File"));
    QVERIFY(screen->tap("Export Local Backup File"));
    QTRY_VERIFY_WITH_TIMEOUT(!screen->progressRoute(), 15000);
    // The file dialog did come up once, so the refusal is neither a hidden tile nor a cancelled
    // dialog.
    QCOMPARE(chooser->asked, 1);
    QCOMPARE(currentSnackText(),
             QStringLiteral("You are not allowed to make a backup (settings.device.manage is needed)."));
    QVERIFY(!QFile::exists(files.filePath("forged.json")));
    QVERIFY(!QFile::exists(files.filePath("forged")));
  }

  // The restore appears here only as cancelled. A successful one also starts over, which the
  // shared check of startedOver_ would reject; aRestoreStartsOver covers it.
  void fileActionsEndWithOneMessage_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("message");  // empty: no message
    QTest::newRow("export written") << "Export Products" << std::optional<QString>() << "Exporting..."
                                    << "Export successful!";
    QTest::newRow("export cancelled") << "Export Sales" << std::optional<QString>("Cancelled by user") << "Exporting..."
                                      << "";
    QTest::newRow("nothing to export") << "Export Categories" << std::optional<QString>("No categories to export")
                                       << "Exporting..."
                                       << "No categories to export";
    QTest::newRow("backup written") << "Export Local Backup File" << std::optional<QString>() << "Processing backup..."
                                    << "Operation completed successfully";
    QTest::newRow("backup failed") << "Export Local Backup File"
                                   << std::optional<QString>("Local POS database not found") << "Processing backup..."
                                   << "Local POS database not found";
    QTest::newRow("restore cancelled") << "Restore Local Backup File" << std::optional<QString>("Cancelled by user")
                                       << "Processing backup..."
                                       << "";
  }
  void fileActionsEndWithOneMessage() {
    QFETCH(QString, tile);
    QFETCH(std::optional<QString>, result);
    QFETCH(QString, progress);
    QFETCH(QString, message);
    ExportDataAddon* screen = open(scripted());
    fileResult_ = result;
    tapAndSettle(screen, tile);
    // A list of exactly one text shows that the service ran once and that its progress dialog was
    // up at that time.
    QCOMPARE(progressTexts_, QStringList{progress});
    QCOMPARE(currentSnackText(), message);
    // Depth counts the routes above the root, so 0 means the progress dialog is gone and nothing
    // took its place.
    QCOMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(startedOver_, 0);
  }

  // init() left fileResult_ without a value, so the restore reports success and the restart must
  // follow exactly once.
  void aRestoreStartsOver() {
    ExportDataAddon* screen = open(scripted());
    tapAndSettle(screen, "Restore Local Backup File");
    QCOMPARE(restores_, 1);
    QCOMPARE(startedOver_, 1);
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  // An empty backupId counts as no id, so the text does not end in a bare colon. The last row has
  // neither data nor message and gets the screen's own failure text.
  void cloudBackupRun_data() {
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("with id") << cloud(true, QJsonObject{{"backupId", "b-17"}}) << "Cloud backup completed: b-17";
    QTest::newRow("empty id") << cloud(true, QJsonObject{{"backupId", ""}}) << "Cloud backup completed successfully";
    QTest::newRow("refused") << cloud(false, QJsonValue(), "Forbidden") << "Forbidden";
    QTest::newRow("no message") << QJsonObject{{"success", false}} << "Cloud backup failed";
  }
  void cloudBackupRun() {
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    ExportDataAddon* screen = open(scripted());
    runAnswer_ = answer;
    tapAndSettle(screen, "Run Cloud Backup");
    QCOMPARE(progressTexts_, QStringList{"Creating cloud backup..."});
    QCOMPARE(currentSnackText(), message);
  }

  // Three rounds on one open screen: both services answer, then just the list, then neither. The
  // answers are replaced between taps, and each round closes its sheet or checks that none is
  // left.
  void cloudBackupSheet() {
    ExportDataAddon* screen = open(scripted());
    // No backup yet: the latest card shows its placeholders, the list its empty line.
    latestAnswer_ = cloud(true, QJsonObject{{"item", QJsonValue::Null}});
    listAnswer_ = cloud(true, QJsonObject{{"items", QJsonArray{}}});
    tapAndSettle(screen, "View Cloud Backups");
    QCOMPARE(progressTexts_, QStringList{"Loading cloud backups..."});
    QWidget* sheet = onTop<QWidget>();
    QVERIFY(sheet);
    QWidget* content = Navigator::instance().top()->content();
    QCOMPARE(labelsOf(content, "backupLine"),
             (QStringList{"Unknown backup", "Created: -", "Size: - bytes", "Object: -"}));
    QCOMPARE(labelsOf(content, "noBackups"), QStringList{"No completed cloud backups found."});
    // A sheet from the bottom edge, the recent list 320 high within it, the top of the window
    // left free; a tap above it closes it.
    QCOMPARE(Navigator::instance().top()->options().placement, RouteOptions::Placement::Bottom);
    RootWindow* window = Navigator::instance().window();
    QTRY_COMPARE(content->geometry().bottom(), window->rect().bottom());
    QVERIFY(content->geometry().top() > 0);
    QCOMPARE(content->findChild<QWidget*>(QStringLiteral("recentBackups"))->height(), 320);
    // The click goes to the route itself, not to its content: 5 pixels below the top edge and
    // halfway across, which is x = 640 in a window 1280 wide.
    QTest::mouseClick(Navigator::instance().top(), Qt::LeftButton, {}, QPoint(window->width() / 2, 5));
    QTRY_COMPARE(Navigator::instance().depth(), 0);

    // Only the list answers: the sheet opens with it.
    latestAnswer_ = cloud(false, QJsonValue(), "Forbidden");
    listAnswer_ = cloud(true, QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "b-2"},
                                                                           {"createdAt", "2026-12-01T10:00:00Z"},
                                                                           {"archiveSize", 2048},
                                                                           {"bDriveObjectKey", "k/b-2.zip"}}}}});
    tapAndSettle(screen, "View Cloud Backups");
    content = Navigator::instance().top()->content();
    // Exactly four lines are found, all of b-2, so no placeholder card for the refused latest
    // backup stands beside them.
    QCOMPARE(labelsOf(content, "backupLine"),
             (QStringList{"b-2", "Created: 2026-12-01T10:00:00Z", "Size: 2048 bytes", "Object: k/b-2.zip"}));
    Navigator::instance().closeTop();

    // Neither answers: the latest's message in red, no sheet.
    listAnswer_ = cloud(false, QJsonValue(), "Unexpected POS server response");
    tapAndSettle(screen, "View Cloud Backups");
    QCOMPARE(currentSnackText(), QString("Forbidden"));
    QCOMPARE(Navigator::instance().depth(), 0);
  }
};

NORVALE_TEST(TstExportDataScreen)
#include "tst_export_data_screen.moc"

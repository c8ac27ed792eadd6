// The cloud half of the backups against a scripted server speaking the backup routes: what is
// sent, and how each kind of answer reaches the screen.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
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
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

// Runs the client's cloud backup calls, and the page that uses them, against an HTTP server living
// in the test object. initTestCase starts that server, points the client at its port through an
// environment variable and stores a made-up session, so it must succeed before the rest can mean
// anything. The tests that talk to the server clear it and install their own handler, which
// decides the reply from the request path. Two tests are table driven, and the metatype
// declarations let replies and operations travel in their columns. The page tests click real
// buttons and count operationFinished signals to know when the page has settled.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Names the service call a table row makes, since a plain value fits in a test data column where a
// coroutine call does not.
enum class Operation { list, latest, run };

QCoro::Task<CloudBackupAnswer> call(Operation operation) {
  switch (operation) {
    case Operation::list:
      return PosBackupService::listCloudBackups();
    case Operation::latest:
      return PosBackupService::latestCloudBackup();
    // Leaves the switch for the return below it, so the function returns a task on every path
    // without a default case that would hide an unhandled enumerator from compiler warnings.
    case Operation::run:
      break;
  }
  return PosBackupService::runCloudBackup();
}

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Operation)

class TstCloudBackups : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  FakeHttpServer fake_;
  // Optional because its value, the port, is known only after listen() has succeeded in
  // initTestCase. It then stays set for as long as the test object lives.
  std::optional<ScopedEnv> toFake_;

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    // Has to come before port() is read on the next line.
    QVERIFY(fake_.listen());
    toFake_.emplace("NORVALE_SERVER_PORT", QByteArray::number(fake_.port()));
    // requestsSpeakTheRoutes looks for this same token in the Authorization header, so the two
    // must change together.
    AuthRepository::instance().persistSession(madeUpSession(QStringLiteral("cloud-token")));
  }
  void cleanupTestCase() { AuthRepository::instance().clearSession(); }

  void answersReachTheScreen_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data");  // compact JSON of `data`; empty when absent

    const QByteArray items =
        R"({"items":[{"id":"b1","backupSessionId":"s1","licenseId":1001,"deviceId":"d1","bDriveObjectKey":"k1",)"
        R"("archiveChecksum":"abc","archiveSize":2048,"createdAt":"2025-05-01T10:00:00Z"}]})";
    // The reply carries no message, and the answer still gets the fallback "Request failed"
    // although it succeeded. Callers therefore have to go by the success flag, not by the message.
    QTest::newRow("list") << Operation::list << FakeHttpServer::json(200, R"({"success":true,"data":)" + items + "}")
                          << true << "Request failed" << items;
    // Having no backup yet is a success whose data is an object with a null item, which is
    // different from having no data.
    QTest::newRow("latest, none yet") << Operation::latest
                                      << FakeHttpServer::json(200, R"({"success":true,"data":{"item":null}})") << true
                                      << "Request failed" << QByteArray(R"({"item":null})");
    const QByteArray runData =
        R"({"backupId":"b2","sessionId":"s2","objectKey":"k2","archiveSize":4096,"archiveChecksum":"def","status":"completed"})";
    QTest::newRow("run, with a message") << Operation::run
                                         << FakeHttpServer::json(200, R"({"success":true,"data":)" + runData +
                                                                          R"(,"message":"Backup completed"})")
                                         << true << "Backup completed" << runData;
    // A refusal takes its message from error.message in the body. Its data is expected to be
    // present and hold JSON null, hence "null" here and not an empty byte array.
    QTest::newRow("run, too soon")
        << Operation::run
        << FakeHttpServer::json(
               400, R"({"success":false,"error":{"message":"manual backup is allowed only once every 5 minutes"}})")
        << false << "manual backup is allowed only once every 5 minutes" << QByteArray("null");
    QTest::newRow("list, not configured")
        << Operation::list
        << FakeHttpServer::json(400,
                                R"({"success":false,"error":{"message":"backup server configuration is missing"}})")
        << false << "backup server configuration is missing" << QByteArray("null");
    // The empty last column makes the test require that the answer has no data at all, which sets
    // this row apart from the refusals, where the data is a JSON null.
    QTest::newRow("no answer") << Operation::latest << FakeReply{200, {}, "application/json", 0, true} << false
                               << "Unexpected POS server response" << QByteArray();
    QTest::newRow("not json") << Operation::run << FakeReply{502, "Bad Gateway", "text/plain"} << false << "Bad Gateway"
                              << QByteArray("null");
  }
  void answersReachTheScreen() {
    QFETCH(Operation, operation);
    QFETCH(FakeReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);
    fake_.clear();
    fake_.setHandler([reply](const SeenRequest&) { return reply; });

    const CloudBackupAnswer answer = run(call(operation));
    QCOMPARE(answer.success, success);
    QCOMPARE(answer.message, message);
    if (data.isEmpty()) {
      QVERIFY(!answer.data);
    } else {
      QVERIFY(answer.data);
      // The text is wrapped in an array because a JSON document is read here as an array or
      // object, not as a bare value: "null" becomes "[null]", whose first element is the null to
      // compare. Comparing parsed values also keeps key order and spacing out of the result.
      const QJsonValue expected = QJsonDocument::fromJson("[" + data + "]").array().first();
      QCOMPARE(*answer.data, expected);
    }
  }

  // A backup outlasts the request's time limit: the run goes on in the server, and the client
  // follows it on the status route to its end instead of reporting a failure (which a retry would
  // then meet as the cooldown).
  void aLongBackupIsFollowedToItsEnd_data() {
    QTest::addColumn<FakeReply>("runReply");
    QTest::addColumn<QList<QByteArray>>("statuses");  // `data` of each look, the last repeated
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("steps");

    // Taken while the table is built, so a run that ended at this moment counts as recent. The ISO
    // format drops the milliseconds.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto compact = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const auto running = [&](const char* step) {
      return compact({{"running", true},
                      {"trigger", "manual"},
                      {"startedAt", "2025-05-08T10:00:00Z"},
                      {"step", step},
                      {"lastRun", QJsonValue::Null}});
    };
    // The backupId b9 is what the test looks for in the answer of each successful row.
    const QJsonObject made{{"status", "completed"}, {"error", ""}, {"result", QJsonObject{{"backupId", "b9"}}}};
    const QJsonObject refused{
        {"status", "failed"}, {"error", "backup upload failed with status 403: denied"}, {"result", QJsonValue::Null}};
    // Takes the last run by value, so filling in the trigger and times leaves the shared made and
    // refused objects unchanged for the other rows.
    const auto ended = [&](const QString& startedAt, const QString& endedAt, QJsonObject last) {
      last.insert("trigger", "manual");
      last.insert("startedAt", startedAt);
      last.insert("endedAt", endedAt);
      return compact({{"running", false},
                      {"trigger", QJsonValue::Null},
                      {"startedAt", QJsonValue::Null},
                      {"step", QJsonValue::Null},
                      {"lastRun", last}});
    };
    const FakeReply noAnswer{200, {}, "application/json", 0, true};
    // This refusal is a reason to follow the run already going on, unlike the cooldown refusal in
    // the other table, which is handed straight to the caller.
    const FakeReply busy =
        FakeHttpServer::json(400, QJsonDocument(QJsonObject{{"success", false},
                                                            {"error", QJsonObject{{"message", "backup is already running"}}}})
                                      .toJson(QJsonDocument::Compact));

    // Five looks give four steps: the four running ones are reported and the fifth ends the run.
    // "uploading" is expected twice because the callback fires for each look, not only when the
    // step changes.
    QTest::newRow("no answer in time, then made")
        << noAnswer
        << QList<QByteArray>{running("preparing"), running("uploading"), running("uploading"), running("completing"),
                             ended("2025-05-08T10:00:00Z", "2025-05-08T10:03:10Z", made)}
        << true << "Backup completed" << QStringList{"preparing", "uploading", "uploading", "completing"};
    // The run request itself got no answer, so the failure text can only come from the error of
    // lastRun.
    QTest::newRow("no answer in time, then failed")
        << noAnswer
        << QList<QByteArray>{running("uploading"), ended("2025-05-08T10:00:00Z", "2025-05-08T10:04:00Z", refused)}
        << false << "backup upload failed with status 403: denied" << QStringList{"uploading"};
    QTest::newRow("another backup in progress, then made")
        << busy << QList<QByteArray>{running("uploading"), ended("2025-05-08T10:00:00Z", "2025-05-08T10:01:00Z", made)}
        << true << "Backup completed" << QStringList{"uploading"};
    // No look ever sees the run in progress, so the end time alone has to show that the finished
    // run is the one just asked for.
    QTest::newRow("no answer in time, ended before the first look")
        << noAnswer << QList<QByteArray>{ended("2025-05-08T10:00:00Z", now, made)} << true << "Backup completed"
        << QStringList{};
    // The counterpart of the row above: the last run completed, but in 2020, so it must not be
    // taken for this one. The caller gets the lost request's own failure.
    QTest::newRow("no answer in time, only an older backup ended")
        << noAnswer << QList<QByteArray>{ended("2020-01-01T10:00:00Z", "2020-01-01T10:01:00Z", made)} << false
        << "Unexpected POS server response" << QStringList{};
    // With an empty list the handler answers the status route with 404, and the result is again
    // the failure of the run request.
    QTest::newRow("a server that cannot tell") << noAnswer << QList<QByteArray>{} << false
                                               << "Unexpected POS server response" << QStringList{};
  }
  void aLongBackupIsFollowedToItsEnd() {
    QFETCH(FakeReply, runReply);
    QFETCH(QList<QByteArray>, statuses);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QStringList, steps);
    PosBackupService::setFollowInterval(std::chrono::milliseconds(10));
    // The interval is static and would carry over into later tests. The guard puts back two
    // seconds even when a failed check returns early.
    const auto restore = qScopeGuard([] { PosBackupService::setFollowInterval(std::chrono::milliseconds(2000)); });
    fake_.clear();
    int looks = 0;
    fake_.setHandler([&](const SeenRequest& request) {
      if (request.path() == "/v1/backups/run") return runReply;
      if (statuses.isEmpty()) return FakeReply{404, "Cannot GET /v1/backups/status", "text/plain"};
      // Stops at the last entry: with two statuses, looks 0 and 1 get entries 0 and 1, and look 2
      // onwards gets entry 1 again.
      const QByteArray data = statuses.at(std::min<qsizetype>(looks++, statuses.size() - 1));
      return FakeHttpServer::json(200, "{\"success\":true,\"data\":" + data + "}");
    });

    QStringList seen;
    std::function<void(const QString&)> onStep = [&seen](const QString& step) { seen.append(step); };
    const CloudBackupAnswer answer = run(PosBackupService::runCloudBackup(std::move(onStep)));
    QCOMPARE(answer.success, success);
    QCOMPARE(answer.message, message);
    // Compares the whole list, so a missing, extra or reordered step fails the row.
    QCOMPARE(seen, steps);
    // The data of a followed run is the result object of lastRun, so callers find backupId where a
    // directly answered run would put it.
    if (success) QCOMPARE(answer.data->toObject().value("backupId").toString(), QStringLiteral("b9"));
    // Following a run may only read: any request other than the one to the run route has to be a
    // GET.
    for (const auto& request : fake_.requests())
      QVERIFY2(request.method == "GET" || request.path() == "/v1/backups/run", request.method.constData());
  }

  void requestsSpeakTheRoutes() {
    fake_.clear();
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(200, R"({"success":true,"data":{}})"); });
    run(PosBackupService::listCloudBackups());
    run(PosBackupService::latestCloudBackup());
    run(PosBackupService::runCloudBackup());
    const auto& seen = fake_.requests();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].method + ' ' + seen[0].target.toUtf8(), QByteArray("GET /v1/backups"));
    QCOMPARE(seen[1].method + ' ' + seen[1].target.toUtf8(), QByteArray("GET /v1/backups/latest"));
    QCOMPARE(seen[2].method + ' ' + seen[2].target.toUtf8(), QByteArray("POST /v1/backups/run"));
    QCOMPARE(QJsonDocument::fromJson(seen[2].body).object(), QJsonObject());
    // object() gives an empty object for a missing or malformed body too, so the comparison above
    // passes for those. This check is what proves that a real {} was sent.
    QVERIFY(QJsonDocument::fromJson(seen[2].body).isObject());
    for (const auto& request : seen) QCOMPARE(request.header("Authorization"), QByteArray("Bearer cloud-token"));
  }

  // A backup that outlasts the request: the page shows the server's step while it follows the
  // run, then the outcome and the new backup, as after a backup that answered in time.
  void theBackupPageFollowsALongBackup() {
    PosBackupService::setFollowInterval(std::chrono::milliseconds(20));
    const auto restore = qScopeGuard([] { PosBackupService::setFollowInterval(std::chrono::milliseconds(2000)); });
    // Holds the scripted run in its upload step until the test has seen the page show it. Without
    // this hold the step could be gone before it is checked.
    bool uploading = true;
    QJsonArray items{QJsonObject{{"id", "b1"}, {"archiveSize", 1024}, {"createdAt", "2025-05-01T10:00:00Z"}}};
    fake_.clear();
    fake_.setHandler([&](const SeenRequest& request) {
      const QString path = request.path();
      const auto answer = [](const QJsonValue& data) {
        return FakeHttpServer::json(
            200, QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact));
      };
      if (path == "/v1/backups/run") return FakeReply{200, {}, "application/json", 0, true};
      if (path == "/v1/backups/status") {
        if (uploading)
          return answer(QJsonObject{{"running", true}, {"startedAt", "2025-05-08T10:00:00Z"}, {"step", "uploading"}});
        // The end time is made afresh for each look, so the finished run is always a recent one.
        return answer(QJsonObject{
            {"running", false},
            {"lastRun", QJsonObject{{"startedAt", "2025-05-08T10:00:00Z"},
                                    {"endedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                    {"status", "completed"},
                                    {"result", QJsonObject{{"backupId", "b2"}, {"status", "completed"}}}}}});
      }
      // An existing newest backup is sent as the data itself, not wrapped in an item key.
      if (path == "/v1/backups/latest") return answer(items.last());
      return answer(QJsonObject{{"items", items}});
    });

    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    auto* panel = new BackupPanel;
    Navigator::instance().setRoot(panel);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Resets the navigator on every way out, including a failed check, so that the next page test
    // does not start with this panel.
    const auto closeWindow = qScopeGuard([] { Navigator::instance().reset(); });
    QSignalSpy finished(panel, &BackupPanel::operationFinished);
    // The first signal comes from the page's own load, before any click. The later counts build on
    // this one.
    QTRY_COMPARE(finished.size(), 1);

    QTest::mouseClick(panel->cloudRunButton(), Qt::LeftButton);
    QTRY_COMPARE(panel->cloudRunButton()->text(), QStringLiteral("Uploading backup…"));
    // Still one: showing a step does not count as finishing, so the signal stays silent while the
    // run is being followed.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!panel->cloudRunButton()->isEnabled());
    // Added before the run is allowed to end, because the page reloads as soon as it learns of the
    // end and must then find b2.
    items.append(QJsonObject{{"id", "b2"}, {"archiveSize", 2 * 1024 * 1024}, {"createdAt", "2025-05-08T10:00:00Z"}});
    uploading = false;
    // The checks below read the page without waiting, so they rely on the snack and the reloaded
    // figures being in place when the signal comes.
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(currentSnackText(), QStringLiteral("Cloud backup made."));
    QCOMPARE(panel->cloudRunButton()->text(), QStringLiteral("Back Up to Cloud Now"));
    QVERIFY2(panel->latestText().endsWith(QStringLiteral(" · 2.0 MB")), qPrintable(panel->latestText()));
  }

  // The backup page's cloud part: the newest backup and the newest five of the list when shown;
  // a backup made from the page reloads both; a refusal shows the server's message in red and
  // leaves the figures as they were.
  void theBackupPageShowsTheServersAnswers() {
    QJsonArray items;
    // Seven backups, oldest first, are more than the five the page lists and in the opposite order
    // to the one it shows. The sizes are 1536 bytes times the day, so the newest has 10752 bytes,
    // shown as 10.5 KB.
    for (int day = 1; day <= 7; ++day) {
      items.append(QJsonObject{{"id", QStringLiteral("b%1").arg(day)},
                               {"archiveSize", 1536 * day},
                               {"createdAt", QStringLiteral("2025-05-0%1T10:00:00Z").arg(day)}});
    }
    bool refuseRuns = false;
    int runs = 0;
    fake_.clear();
    fake_.setHandler([&](const SeenRequest& request) {
      const QString path = request.path();
      if (path == "/v1/backups/run") {
        ++runs;
        if (refuseRuns) {
          return FakeHttpServer::json(
              400, R"({"success":false,"error":{"message":"manual backup is allowed only once every 5 minutes"}})");
        }
        // The new backup joins the list before the reply goes out, so the reload that follows the
        // reply already sees it.
        items.append(
            QJsonObject{{"id", "b8"}, {"archiveSize", 3 * 1024 * 1024}, {"createdAt", "2025-05-08T10:00:00Z"}});
        return FakeHttpServer::json(200, R"({"success":true,"data":{"backupId":"b8","status":"completed"}})");
      }
      if (path == "/v1/backups/latest") {
        // last() is used only when there is an entry; an emptied list gives the null item that the
        // page shows as "No cloud backup yet."
        QJsonObject newest = items.isEmpty() ? QJsonObject{{"item", QJsonValue::Null}} : items.last().toObject();
        return FakeHttpServer::json(
            200, QJsonDocument(QJsonObject{{"success", true}, {"data", newest}}).toJson(QJsonDocument::Compact));
      }
      return FakeHttpServer::json(200,
                                  QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"items", items}}}})
                                      .toJson(QJsonDocument::Compact));
    });

    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    auto* panel = new BackupPanel;
    Navigator::instance().setRoot(panel);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto closeWindow = qScopeGuard([] { Navigator::instance().reset(); });
    QSignalSpy finished(panel, &BackupPanel::operationFinished);
    QTRY_COMPARE(finished.size(), 1);
    const QString latest = panel->latestText();
    // Only the date and the size are compared; the time of day between them is left open.
    QVERIFY2(
        latest.startsWith(QStringLiteral("Latest: 07 May 2025, ")) && latest.endsWith(QStringLiteral(" · 10.5 KB")),
        qPrintable(latest));
    QCOMPARE(panel->listedBackups().size(), 5);
    QVERIFY(panel->listedBackups().first().startsWith(QStringLiteral("• 07 May 2025")));

    QTest::mouseClick(panel->cloudRunButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 2);
    // One click must reach the server as exactly one run request.
    QCOMPARE(runs, 1);
    QCOMPARE(currentSnackText(), QStringLiteral("Cloud backup made."));
    QVERIFY2(panel->latestText().endsWith(QStringLiteral(" · 3.0 MB")), qPrintable(panel->latestText()));
    QVERIFY(panel->listedBackups().first().startsWith(QStringLiteral("• 08 May 2025")));

    refuseRuns = true;
    QTest::mouseClick(panel->cloudRunButton(), Qt::LeftButton);
    // A refused run emits the signal as well, so waiting on the count works for both outcomes.
    QTRY_COMPARE(finished.size(), 3);
    // The server's text starts in lower case and has no full stop. The service passes it on
    // unchanged, as the table above shows, so the capital and the full stop are added on the way
    // to the snack.
    QCOMPARE(currentSnackText(), QStringLiteral("Manual backup is allowed only once every 5 minutes."));
    QVERIFY(panel->cloudRunButton()->isEnabled());
    QVERIFY(panel->latestText().endsWith(QStringLiteral(" · 3.0 MB")));

    // Emptying the server's list changes nothing on the page until the refresh button is clicked.
    items = {};
    QTest::mouseClick(panel->cloudRefreshButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 4);
    QCOMPARE(panel->latestText(), QStringLiteral("No cloud backup yet."));
    QVERIFY(panel->listedBackups().isEmpty());
  }

  void byteSizes() {
    QCOMPARE(byteSizeText(512), QStringLiteral("512 B"));
    QCOMPARE(byteSizeText(1536), QStringLiteral("1.5 KB"));
    // 104858 bytes is a tenth of 1024 * 1024, rounded up, so the sum is just over 5.1 and shows as
    // 5.1 MB. Sizes below 1024 stay whole bytes, and larger ones get one decimal.
    QCOMPARE(byteSizeText(5 * 1024 * 1024 + 104858), QStringLiteral("5.1 MB"));
  }
};

NORVALE_TEST(TstCloudBackups)
#include "tst_cloud_backups.moc"

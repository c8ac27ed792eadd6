// The cloud half of the backups against a scripted server speaking the backup routes: what is
// sent, and how each kind of answer reaches the screen.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "shell/backup/pos_backup_service.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

Q_DECLARE_METATYPE(FakeReply)

namespace {

enum class Operation { list, latest, run };

QCoro::Task<CloudBackupAnswer> call(Operation operation) {
  switch (operation) {
    case Operation::list:
      return PosBackupService::listCloudBackups();
    case Operation::latest:
      return PosBackupService::latestCloudBackup();
    case Operation::run:
      break;
  }
  return PosBackupService::runCloudBackup();
}

}  // namespace

Q_DECLARE_METATYPE(Operation)

class TstCloudBackups : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  FakeHttpServer fake_;

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY(fake_.listen());
    qputenv("NORVALE_SERVER_PORT", QByteArray::number(fake_.port()));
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
    QTest::newRow("list") << Operation::list << FakeHttpServer::json(200, R"({"success":true,"data":)" + items + "}")
                          << true << "Request failed" << items;
    QTest::newRow("latest, none yet") << Operation::latest
                                      << FakeHttpServer::json(200, R"({"success":true,"data":{"item":null}})") << true
                                      << "Request failed" << QByteArray(R"({"item":null})");
    const QByteArray runData =
        R"({"backupId":"b2","sessionId":"s2","objectKey":"k2","archiveSize":4096,"archiveChecksum":"def","status":"completed"})";
    QTest::newRow("run, with a message") << Operation::run
                                         << FakeHttpServer::json(200, R"({"success":true,"data":)" + runData +
                                                                          R"(,"message":"Backup completed"})")
                                         << true << "Backup completed" << runData;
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
      const QJsonValue expected = QJsonDocument::fromJson("[" + data + "]").array().first();
      QCOMPARE(*answer.data, expected);
    }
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
    QVERIFY(QJsonDocument::fromJson(seen[2].body).isObject());
    for (const auto& request : seen) QCOMPARE(request.header("Authorization"), QByteArray("Bearer cloud-token"));
  }
};

NORVALE_TEST(TstCloudBackups)
#include "tst_cloud_backups.moc"

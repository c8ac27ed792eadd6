// The configuration client: the real server's snapshot stored through the snapshot writer, and
// a scripted server for the refusals.

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/storage/pos_configs.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

// Both servers live as long as the class and are shared by its tests. The client talks to the real
// one unless a test points it at the fake, and init() undoes that before the next test or row.
class TstConfigsClient : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  TestServer server_;
  FakeHttpServer fake_;

 private slots:
  // Runs once, before the tests. If a check fails here, Qt runs none of the test functions, so
  // they needn't ask whether the servers are up.
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY(fake_.listen());
  }

  // Also runs before each row of a table. Clearing the fake is what lets the refresh test count
  // exactly two requests per row.
  void init() {
    server_.useForClient();
    fake_.clear();
  }

  // The demo store's settings arrive, without the secrets, and the writer stores them.
  void snapshotOfTheRealServer() {
    const auto refreshed = run(PosConfigs::refreshConfigs());
    // error() may be asked only of a failed result, and the message can be evaluated even when the
    // check passes, hence the empty text for success.
    QVERIFY2(refreshed, qPrintable(refreshed ? QString() : refreshed.error()));
    const auto& configs = refreshed->configs;
    QCOMPARE(configs.value("license_id"), QStringLiteral("1001"));
    QCOMPARE(configs.value("branch_name"), QStringLiteral("Norvale Demo Café"));
    QVERIFY(!configs.contains("cloud_api_key"));
    QVERIFY(!configs.contains("pos_device_token"));
    // The server's synchronisation state under "sync": the demo back office was reached.
    QVERIFY(refreshed->syncStatus.lastSyncAt.isValid());
    QCOMPARE(refreshed->syncStatus.active, std::optional<bool>(true));
    QVERIFY(!refreshed->syncStatus.syncInProgress);

    // The pairs are all text; the getters below turn them into typed values, such as "1001" into
    // the number 1001. They read what this call stored, so it has to come first.
    MainDB::setLicenseData(configs);
    QCOMPARE(MainDB::licenseNumber(), std::optional<qint64>(1001));
    QCOMPARE(MainDB::storeName(), std::optional<QString>("Norvale Demo Café"));
    QCOMPARE(MainDB::currency(), QStringLiteral("AED"));
    QCOMPARE(MainDB::priceMultiplier(), 100);
    QCOMPARE(MainDB::shopType(), QStringLiteral("cafe"));
    QCOMPARE(MainDB::storeOpeningTime(), QStringLiteral("08:00"));

    // A plain read must bring the same pairs as the refresh did.
    const PosConfigSnapshot read = run(PosConfigs::getConfigs());
    QCOMPARE(read.configs, configs);
  }

  // The refresh answers with no pairs; the snapshot comes from the following read, and a
  // refused refresh goes unnoticed when that read succeeds.
  void refreshFallsBackToTheRead_data() {
    // The status the fake gives to the refresh, then to the read that follows. The outcome depends
    // on the second: 500 then 200 still succeeds.
    QTest::addColumn<int>("refreshStatus");
    QTest::addColumn<int>("readStatus");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("refresh confirmed") << 200 << 200 << true;
    QTest::newRow("refresh refused") << 500 << 200 << true;
    QTest::newRow("both refused") << 500 << 500 << false;
  }
  void refreshFallsBackToTheRead() {
    QFETCH(int, refreshStatus);
    QFETCH(int, readStatus);
    QFETCH(bool, succeeds);
    const auto toFake = clientServerPort(fake_.port());
    // The handler holds the row's values by reference, so it may be called only while this
    // function is running.
    fake_.setHandler([&](const SeenRequest& r) {
      if (r.path() == "/v1/configs/refresh") {
        return refreshStatus == 200
                   ? FakeHttpServer::json(
                         200,
                         R"({"success":true,"data":{"success":true,"message":"Configurations refreshed successfully"}})")
                   : FakeHttpServer::json(refreshStatus, refusal("cloud unreachable"));
      }
      // Answers any path but the refresh. The three values are a text, a number and a null, to
      // show how each one becomes text.
      return readStatus == 200 ? FakeHttpServer::json(200, R"({"success":true,"data":{"configs":{"branch_name":"X",
                                   "currency_multiplier":1000,"tax_rate":null},"sync":{"active":true}}})")
                               : FakeHttpServer::json(readStatus, refusal("Failed to retrieve configurations"));
    });
    // Must exist before the call, or the line logged by the failed read would be missed.
    LogCapture log;
    const auto result = run(PosConfigs::refreshConfigs());
    QCOMPARE(result.has_value(), succeeds);
    if (succeeds) {
      // The number 1000 becomes "1000", and null becomes an empty text with its key kept, not
      // dropped.
      QCOMPARE(result->configs,
               (QMap<QString, QString>{{"branch_name", "X"}, {"currency_multiplier", "1000"}, {"tax_rate", ""}}));
    } else {
      // The caller gets a general text; neither of the server's two messages reaches it. The
      // failed read is logged once.
      QCOMPARE(result.error(), QStringLiteral("Failed to refresh configurations"));
      QCOMPARE(log.startingWith("Configs get failed: ").size(), 1);
    }
    // Two requests in each row, even when the refresh is confirmed, because its answer carries no
    // pairs.
    QCOMPARE(fake_.requests().size(), 2);
    for (const auto& r : fake_.requests()) QVERIFY(!r.hasHeader("Authorization"));
    // The refresh goes first and sends an empty JSON object, not an empty body.
    QCOMPARE(fake_.requests().first().body, QByteArray("{}"));
  }

  // The state is read from the server's "sync" object; keys beside it are not the server's.
  void syncStateKeysOfTheSnapshot() {
    const auto snapshot = PosConfigSnapshot::fromAnswer(QJsonDocument::fromJson(R"({"data":{"configs":{"a":"1"},
        "sync":{"active":true,"lastAttemptAt":"2024-05-01T10:05:00Z","lastSuccessAt":"2024-05-01T10:00:00Z",
                "lastError":"cloud down","refreshInFlight":true},
        "lastSyncedAt":"2020-01-01T00:00:00Z"}})")
                                                            .object());
    // The last success at 10:00 counts, not the attempt at 10:05 and not the 2020 time standing
    // beside "sync".
    QCOMPARE(snapshot.syncStatus.lastSyncAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    QVERIFY(snapshot.syncStatus.syncInProgress);
    QCOMPARE(snapshot.syncStatus.lastSyncError, std::optional<QString>("cloud down"));
    QCOMPARE(snapshot.syncStatus.active, std::optional<bool>(true));

    const auto unset = PosConfigSnapshot::fromAnswer(
        QJsonDocument::fromJson(R"({"data":{"configs":{"a":"1"},"sync":{"active":false,"refreshInFlight":false}}})")
            .object());
    // Without a last success the time is invalid, not the current time. A false "active" must stay
    // a known false, distinct from an optional without a value.
    QVERIFY(!unset.syncStatus.lastSyncAt.isValid());
    QCOMPARE(unset.syncStatus.active, std::optional<bool>(false));
    QVERIFY(!unset.syncStatus.lastSyncError);
    // An answer that isn't an object is tolerated and simply has no pairs.
    QVERIFY(!PosConfigSnapshot::fromAnswer(QJsonValue("text")).hasPairs());
  }
};

NORVALE_TEST(TstConfigsClient)
#include "tst_configs_client.moc"

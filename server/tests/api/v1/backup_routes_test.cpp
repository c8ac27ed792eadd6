// The backup routes over real HTTP against a backup server on 127.0.0.1: listing, the
// latest backup, a backup on request while sales are being written, the guards and the
// audit, the API document, and what never appears in an answer.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "config/config_store.h"
#include "db/orm.h"
#include "docs/openapi.h"
#include "model/audit.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"
#include "support/auth_fixtures.h"
#include "support/backup_fixture.h"
#include "support/eventually.h"
#include "support/fake_backup_server.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;
using BackupRoute = FakeBackupServer::Route;

// The account 12 with its device and backup settings, an owner (every key) and a cashier
// (no settings.device keys) with an open shift, and a product to sell.
class BackupRoutesTest : public ::testing::Test {
 protected:
  // The licence number 12 ties everything seeded here together: the setting, both staff accounts,
  // the product and the shift carry it. The shift belongs to the cashier, which is why the sales
  // test sells with the cashier's token and not the owner's.
  void SetUp() override {
    setting(config::kLicenseID, "12");
    setting("license_device_id", "device-7");
    setting(config::kBackupServerURL, backup_.baseURL());
    setting(config::kBackupDeviceSecret, backup_.secret());
    // Written beside the store's database file, where the backup picks it up: the sales test
    // expects it as the second archive entry with exactly this text.
    writeFile(std::filesystem::path(server_.app().store().path()).parent_path() / "local_secret.key",
              "route-test-seed");
    seedStaff(db(), {.id = "owner", .licenseId = 12, .role = "owner"});
    seedStaff(db(), {.id = "cashier", .licenseId = 12, .role = "cashier"});
    insert(model::Product{.id = "p-tea", .licenseId = 12, .name = "Tea", .basePrice = 1000});
    insert(
        model::Shift{.id = "sh-1", .staffId = "cashier", .licenseId = 12, .openedAt = Time::now(), .status = "open"});
  }

  db::Db db() { return server_.db(); }
  // ASSERT_TRUE leaves only this helper, not the test that called it. A failed write is reported
  // with its key, but the caller's next lines still run.
  void setting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(config::UpdateConfig(db(), key, value)) << key;
  }
  // The row is taken by value, so whatever the ORM does to it stays out of the caller's hands.
  // Inside, db:: names the namespace although the fixture has a method db(), because a name before
  // :: is never looked up as a function.
  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }
  HttpResult get(const std::string& path, const std::string& as = "owner") {
    return server_.get(path, server_.token(as));
  }
  // The call returns only when the run has ended or was refused, so a test that wants to look at a
  // run in progress has to start it on another thread. The body is there to show that a field the
  // route does not use does no harm.
  HttpResult run(const std::string& as = "owner") {
    return server_.request("POST", "/v1/backups/run", "{\"ignored\": true}", server_.token(as));
  }
  // The amounts have to agree: one p-tea at 1000, its base price, is paid with a single card
  // payment of 1000.
  static Json sale() {
    return Json{{"orderType", "in_shop"},
                {"orderChannel", "pos"},
                {"orderContext", "counter"},
                {"shiftId", "sh-1"},
                {"items", Json::array({Json{{"productId", "p-tea"}, {"quantity", 1}, {"price", 1000}}})},
                {"payments", Json::array({Json{{"amount", 1000}, {"paymentMethod", "card"}}})}};
  }

  // The order of these members matters. The directory exists before TMPDIR points to it, and
  // TMPDIR is set before either server is built. Destruction runs backwards, so the application
  // server ends before the backup server it calls, and the directory goes last.
  TempDir tmp_;
  ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().c_str()};
  FakeBackupServer backup_;
  TestServer server_;
};

TEST_F(BackupRoutesTest, ListAndLatestAnswerEmptyThenTheNewestDirectly) {
  auto list = get("/v1/backups");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json()["data"], Json({{"items", Json::array()}}));
  auto latest = get("/v1/backups/latest");
  ASSERT_EQ(latest.status, 200) << latest.body;
  // With no backup the answer wraps a null in "item"; with one, as checked further down, the
  // record itself is the data, without that wrapper.
  EXPECT_EQ(latest.json()["data"], Json({{"item", nullptr}}));

  backup_.addListed(Json{{"id", "b-1"},
                         {"backupSessionId", "s-1"},
                         {"licenseId", 12},
                         {"deviceId", "device-7"},
                         {"bDriveObjectKey", "k-1"},
                         {"archiveChecksum", "c-1"},
                         {"archiveSize", 100},
                         {"createdAt", "2025-01-02T10:00:00Z"}});
  // Newest is decided by createdAt, not by position: b-2 of 3 January is in the middle of the
  // list, yet it is the latest, ahead of b-1 of 2 January and of b-3, which was added last but has
  // no time.
  backup_.addListed(Json{{"id", "b-2"}, {"archiveSize", 200}, {"createdAt", "2025-01-03T09:00:00Z"}});
  backup_.addListed(Json{{"id", "b-3"}});  // no time: listed without createdAt
  list = get("/v1/backups");
  ASSERT_EQ(list.status, 200) << list.body;
  const Json items = list.json()["data"]["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], Json({{"id", "b-1"},
                            {"backupSessionId", "s-1"},
                            {"licenseId", 12},
                            {"deviceId", "device-7"},
                            {"bDriveObjectKey", "k-1"},
                            {"archiveChecksum", "c-1"},
                            {"archiveSize", 100},
                            {"createdAt", "2025-01-02T10:00:00Z"}}));
  EXPECT_FALSE(items[2].contains("createdAt"));
  latest = get("/v1/backups/latest");
  ASSERT_EQ(latest.status, 200) << latest.body;
  EXPECT_EQ(latest.json()["data"]["id"], "b-2");
  EXPECT_EQ(latest.json()["data"]["archiveSize"], 200);
}

TEST_F(BackupRoutesTest, EveryServiceErrorIsA400WithItsText) {
  setting(config::kBackupServerURL, "");
  // The calls are kept as functions so that each request is sent inside the loop, just before its
  // own checks.
  for (const auto& r : std::vector<std::function<HttpResult()>>{
           [&] { return get("/v1/backups"); }, [&] { return get("/v1/backups/latest"); }, [&] { return run(); }}) {
    auto answer = r();
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(answer.errorMessage(), "backup server configuration is missing");
  }
  setting(config::kBackupServerURL, backup_.baseURL());
  // The backup server's own status does not become the route's status: its 502 turns into a 400,
  // and the number and body survive only in the message.
  backup_.answerNext(BackupRoute::List, 502, "bad gateway");
  auto list = get("/v1/backups");
  EXPECT_EQ(list.status, 400);
  EXPECT_EQ(list.errorMessage(), "backup server request failed with status 502: bad gateway");
}

TEST_F(BackupRoutesTest, ABackupOnRequestAnswersItsOutcomeAndTheNextIsRefusedForFiveMinutes) {
  auto first = run();
  ASSERT_EQ(first.status, 200) << first.body;
  const Json data = first.json()["data"];
  // The answer is compared with what the backup server recorded, under other names:
  // backupSessionId there is sessionId here, and bDriveObjectKey is objectKey.
  const Json stored = backup_.backups().at(0);
  EXPECT_EQ(data, Json({{"backupId", stored["id"]},
                        {"sessionId", stored["backupSessionId"]},
                        {"objectKey", stored["bDriveObjectKey"]},
                        {"archiveSize", stored["archiveSize"]},
                        {"archiveChecksum", stored["archiveChecksum"]},
                        {"status", "completed"}}));
  EXPECT_EQ(stored["triggerType"], "manual");

  auto second = run();
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.errorMessage(), "manual backup is allowed only once every 5 minutes");

  // Both requests are in the audit log, as changes of the owner.
  auto rows = *db::find<model::AuditLog>(db(), db::where("route = ?", "/v1/backups/run"), "created_at ASC");
  // The rows are sorted by creation time, so the first is the completed run and the second the
  // refused one. The size is asserted because the lines below index into both.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].statusCode, 200);
  EXPECT_TRUE(rows[0].success);
  EXPECT_EQ(rows[1].statusCode, 400);
  EXPECT_EQ(rows[0].staffId, "owner");
  EXPECT_EQ(rows[0].resource, "backups");
}

// A caller that stops waiting for a backup follows it on the status route: the run in
// progress with its step, then how it ended; a completion without a backup is a failure.
TEST_F(BackupRoutesTest, TheStatusRouteFollowsARunToItsEnd) {
  // The lambda returns a value, so it can use EXPECT but not ASSERT, which would need a plain
  // return.
  auto status = [&] {
    auto r = get("/v1/backups/status");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  EXPECT_EQ(status(), Json({{"running", false}, {"trigger", nullptr}, {"startedAt", nullptr}, {"step", nullptr},
                            {"lastRun", nullptr}}));

  // Set before the run starts, this empty completion makes it fail at its last step, after the
  // upload. Holding the upload gives the test a fixed point at which the run is surely in
  // progress.
  backup_.answerNext(BackupRoute::Complete, 200, "");
  backup_.holdUploads();
  // The async policy forces a thread of its own. A deferred call would start only at get(), and
  // the wait for the held upload would have nothing to wait for.
  auto failed = std::async(std::launch::async, [&] { return run(); });
  ASSERT_TRUE(backup_.waitForHeldUpload());
  Json now = status();
  EXPECT_EQ(now["running"], true);
  EXPECT_EQ(now["trigger"], "manual");
  EXPECT_EQ(now["step"], "uploading");
  EXPECT_EQ(now["lastRun"], nullptr);
  // The release has to come before get(), which otherwise waits for a run that is itself waiting
  // for its upload.
  backup_.releaseUploads();
  EXPECT_EQ(failed.get().errorMessage(), "backup completion response is incomplete");
  now = status();
  EXPECT_EQ(now["running"], false);
  EXPECT_EQ(now["lastRun"]["status"], "failed");
  EXPECT_EQ(now["lastRun"]["error"], "backup completion response is incomplete");
  EXPECT_EQ(now["lastRun"]["result"], nullptr);

  // Not a success: the cooldown has not begun, and the next run is made.
  auto made = run();
  ASSERT_EQ(made.status, 200) << made.body;
  now = status();
  EXPECT_EQ(now["lastRun"]["status"], "completed");
  EXPECT_EQ(now["lastRun"]["result"], made.json()["data"]);
  EXPECT_EQ(get("/v1/backups/status", "cashier").status, 403);
}

TEST_F(BackupRoutesTest, TheGuardsRefuseWithoutTheDeviceKeysAndTheRefusalIsAudited) {
  for (const char* path : {"/v1/backups", "/v1/backups/latest"}) {
    auto r = get(path, "cashier");
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(r.errorMessage(), "Forbidden");
  }
  auto refused = run("cashier");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.errorMessage(), "Forbidden");
  // Without a token the answer is 401 instead of 403, and it leaves no audit row: the single row
  // found below is the cashier's.
  EXPECT_EQ(server_.request("POST", "/v1/backups/run", "").status, 401);
  // The refusals come before any contact with the backup server, which has seen no request at all.
  EXPECT_TRUE(backup_.requests().empty());

  auto rows = *db::find<model::AuditLog>(db(), db::where("route = ?", "/v1/backups/run"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].staffId, "cashier");
  EXPECT_EQ(rows[0].statusCode, 403);
  EXPECT_FALSE(rows[0].success);
}

// Three tills sell through the API before, during and after a backup; while the backup
// waits for its upload the tills go on, so the run holds the store only for its snapshot.
TEST_F(BackupRoutesTest, SalesWrittenDuringABackupAreKeptAndTheArchiveIsASoundDatabase) {
  const std::string cashier = server_.token("cashier");
  std::atomic<bool> stop{false};
  std::atomic<int> written{0}, refused{0};
  std::vector<std::thread> tills;
  std::future<HttpResult> backup;
  // Whatever fails below, the tills stop and a held upload goes on before anything ends.
  auto* self = this;
  // Declared last, so destroyed first: the upload is released and the tills joined before the
  // future's destructor waits for the run and before the vector goes, since destroying a thread
  // that was not joined ends the program.
  struct Finish {
    // A local class has the access rights of the test body around it, and the pointer has the
    // test's own type, so the fixture's protected backup_ can be reached through it.
    decltype(self) test;
    std::atomic<bool>& stop;
    std::vector<std::thread>& tills;
    ~Finish() {
      test->backup_.releaseUploads();
      stop = true;
      for (auto& t : tills) t.join();
    }
  } finish{this, stop, tills};
  for (int i = 0; i < 3; ++i) {
    tills.emplace_back([&] {
      httplib::Client cli("127.0.0.1", server_.port());
      // A sale that waits longer than ten seconds for its answer counts as refused, so a store
      // blocked for that long fails the test instead of hanging it.
      cli.set_read_timeout(10, 0);
      const httplib::Headers auth{{"Authorization", "Bearer " + cashier}};
      while (!stop) {
        // A result without a response, as after a timeout, counts as refused just like a status
        // other than 201.
        auto r = cli.Post("/v1/orders", auth, sale().dump(), "application/json");
        (r && r->status == 201 ? written : refused)++;
      }
    });
  }
  // The count is a total, not an increase: callers add to the present value, so with 12 sales
  // written, written + 5 waits for 17.
  auto waitFor = [&](int count) { return eventually([&] { return written >= count; }); };
  ASSERT_TRUE(waitFor(5));

  backup_.holdUploads();
  backup = std::async(std::launch::async, [&] { return run(); });
  ASSERT_TRUE(backup_.waitForHeldUpload());
  EXPECT_TRUE(waitFor(written + 5)) << "the tills stood still while the backup waited for its upload";
  // The first run is still held, so this one is refused for being concurrent, not for the five
  // minutes.
  auto again = run();
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.errorMessage(), "backup is already running");
  backup_.releaseUploads();
  auto answer = backup.get();
  EXPECT_TRUE(waitFor(written + 5));
  stop = true;
  for (auto& t : tills) t.join();
  // Emptied so that Finish does not join the same threads again, which would throw.
  tills.clear();

  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(refused, 0);
  const auto entries = readZip(backup_.archives().begin()->second);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "pos.db");
  EXPECT_EQ(entries[1].name, "local_secret.key");
  EXPECT_EQ(entries[1].content, "route-test-seed");
  const auto restored = checkDatabase(tmp_.path(), entries[0].content, "SELECT COUNT(*) FROM orders");
  EXPECT_EQ(restored.integrity, "ok");
  EXPECT_GE(std::stoi(restored.value), 5);
  // The snapshot may hold up to three sales not yet counted, one in flight per till, but ten more
  // follow it. With 20 counted when the upload is held, the archive has at most 23 orders and the
  // final count is at least 30.
  EXPECT_LT(std::stoi(restored.value), written.load());
  // The tills have been joined, so the counter is final and must match the live table exactly: no
  // confirmed sale is missing and none was stored twice.
  EXPECT_EQ(*db::count<model::Order>(db(), db::Where{"1 = 1", {}}), written.load());
  // TMPDIR points to this directory, so working files that a backup forgot would show up here.
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

TEST_F(BackupRoutesTest, NoAnswerCarriesTheDeviceSecretOrAnAccessToken) {
  std::string answers =
      run().body + get("/v1/backups").body + get("/v1/backups/latest").body + server_.get("/v1/configs").body;
  backup_.answerNext(BackupRoute::Complete, 500, "storage said no");
  // The run above succeeded and began the five minutes. With its time still stored, the next run
  // would be refused before it reached the failing completion.
  setting(service::kBackupLastRunAt, "");
  answers += run().body;
  EXPECT_EQ(answers.find(backup_.secret()), std::string::npos);
  for (const auto& token : backup_.tokens()) EXPECT_EQ(answers.find(token), std::string::npos) << token;
  EXPECT_EQ(answers.find("upload-secret"), std::string::npos);
  const Json configs = server_.get("/v1/configs").json()["data"]["configs"];
  EXPECT_FALSE(configs.contains(config::kBackupDeviceSecret));
  // The failure text of the backup server is meant to be readable in the settings, while the
  // device secret is missing there even as a key.
  EXPECT_EQ(configs["backup_last_error"], "backup server request failed with status 500: storage said no");
}

TEST_F(BackupRoutesTest, TheRoutesAreInTheApiDocument) {
  const Json doc = docs::swaggerDocument().toJson();
  for (const auto& [path, method, key] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"/v1/backups", "get", "settings.device.read"},
           {"/v1/backups/latest", "get", "settings.device.read"},
           {"/v1/backups/run", "post", "settings.device.manage"},
           {"/v1/backups/status", "get", "settings.device.read"}}) {
    // The path is tested before the method, and the assertion stops the test before the lookups
    // below touch an entry that does not exist.
    ASSERT_TRUE(doc["paths"].contains(path) && doc["paths"][path].contains(method)) << method << " " << path;
    const Json& op = doc["paths"][path][method];
    EXPECT_TRUE(op.contains("security")) << path;
    EXPECT_NE(op["description"].get<std::string>().find(key), std::string::npos) << path;
    EXPECT_TRUE(op["responses"].contains("403")) << path;
    // The status route is the one of the four that must not document a 400; the other three pass
    // on service errors with that status.
    EXPECT_EQ(op["responses"].contains("400"), path != "/v1/backups/status") << path;
  }
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

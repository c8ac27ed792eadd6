// A backup run against a backup server on 127.0.0.1 that checks what a real one would:
// the archive and its manifest, the state it leaves in the configuration store, its
// refusals and failures, the clean-up of its files, and the schedule of the loop.

#include "service/backup_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <thread>

#include "config/config_store.h"
#include "security/crypto.h"
#include "service/backup_archive.h"
#include "support/backup_fixture.h"
#include "support/eventually.h"
#include "support/fake_backup_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace norvale::testing {
namespace {

using db::Json;
using BackupRoute = FakeBackupServer::Route;
using namespace std::chrono_literals;

// The newline belongs to the content: the archive entry, its checksum and its size of 21 bytes are
// compared with this exact text.
constexpr const char* kSeed = "seed-of-this-machine\n";

class BackupServiceTest : public ::testing::Test {
 protected:
  // The configuration module keeps state outside the fixture, so it is cleared on both sides of a
  // test to keep one test's settings from reaching the next.
  BackupServiceTest() { config::resetForTests(); }
  ~BackupServiceTest() override {
    // The service goes first, because a loop still running could read the configuration while it
    // is being reset.
    service_.reset();
    config::resetForTests();
  }

  void SetUp() override {
    config::Init(db());
    // Each line overwrites its setting, so SetUp can be called again in the middle of a test to
    // restore them, as the missing-settings test does.
    setting(config::kLicenseID, "12");
    setting("license_device_id", "device-7");
    setting(config::kBackupServerURL, backup_.baseURL());
    setting(config::kBackupDeviceSecret, backup_.secret());
    setting("marker", "written before the backup");
    writeFile(dataDir() / "local_secret.key", kSeed);
  }

  db::Db db() { return store_.db(); }
  std::filesystem::path dataDir() const { return store_.dir().path() / "data"; }
  // The ASSERT leaves this helper, not the test that called it; a failed write is reported and the
  // test goes on.
  void setting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(config::UpdateConfig(db(), key, value)) << key;
  }
  // Tells a key that was never written ("<missing>") from one stored as empty text. The tests
  // depend on the difference, for instance for a run stamp that must not exist yet.
  std::string stored(const std::string& key) {
    auto v = config::GetConfigValue(db(), key);
    return v && v->found ? v->value : "<missing>";
  }

  // Built on first use, after the test has arranged its settings and environment. The tick counts
  // on that first call alone; later calls return the same object whatever they pass. Stamps and
  // cooldowns follow `clock_`, so the tests move time by hand.
  service::BackupService& service(std::chrono::milliseconds tick = service::kBackupTick) {
    if (!service_)
      service_ = service::NewBackupService(
          db(), "", "", dataDir().string(), std::make_shared<const cloud::HttpClient>(std::chrono::seconds(20)),
          [this] { return clock_.now(); }, tick);
    return *service_;
  }
  Result<service::BackupRunResult> runManual() { return service().RunManualBackup(cloud::Context{}); }

  // The order of the members counts. The key is in the environment before the store is built, and
  // the store is built before TMPDIR is redirected, so what turns up in `tmp_` comes from the
  // backup runs and the tests themselves.
  ScopedEnv key_{"POS_LOCAL_SECRET_KEY", "backup-test-key"};
  TestStore store_;
  TempDir tmp_;  // the system's temporary folder for the runs
  ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().c_str()};
  FakeBackupServer backup_;
  // This is 2025-03-03T11:06:40Z, the stamp expected throughout the tests below. The clock stands
  // still until a test moves it.
  TestClock clock_{Time::fromUnix(1'741'000'000, 0, 0)};
  std::unique_ptr<service::BackupService> service_;
};

TEST_F(BackupServiceTest, AManualRunUploadsTheSnapshotAndTheSeedAndRecordsTheSuccess) {
  auto run = runManual();
  ASSERT_TRUE(run) << run.error().message();
  // The fake server notes what it objects to in a request; looking here first gives the cause
  // before the later comparisons fail.
  ASSERT_TRUE(backup_.refusals().empty()) << backup_.refusals().front();

  const auto archives = backup_.archives();
  ASSERT_EQ(archives.size(), 1u);
  const std::string& archive = archives.begin()->second;
  EXPECT_EQ(run->SessionID, archives.begin()->first);
  EXPECT_EQ(run->ArchiveChecksum, security::sha256Hex(archive));
  EXPECT_EQ(run->ArchiveSize, static_cast<int64_t>(archive.size()));
  EXPECT_EQ(run->Status, "completed");
  EXPECT_EQ(run->BackupID, backup_.backups().at(0)["id"]);
  EXPECT_EQ(run->ObjectKey, backup_.backups().at(0)["bDriveObjectKey"]);

  const auto entries = readZip(archive);
  ASSERT_EQ(entries.size(), 2u);
  // The order of the entries is fixed: the database first, then the seed. Other tests read the
  // database as entries[0] without looking at its name.
  EXPECT_EQ(entries[0].name, "pos.db");
  EXPECT_EQ(entries[1].name, "local_secret.key");
  EXPECT_EQ(entries[0].compression, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].compression, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].content, kSeed);
  // Opens the archived copy as a database of its own. Finding the marker proves that the snapshot
  // holds committed settings, which a mere comparison of sizes would not.
  const auto restored =
      checkDatabase(tmp_.path(), entries[0].content, "SELECT value FROM configs WHERE key = 'marker'");
  EXPECT_EQ(restored.integrity, "ok");
  EXPECT_EQ(restored.value, "written before the backup");

  // The session request: its fields, and the manifest with members in alphabetical order.
  const Json create = Json::parse(backup_.requests(BackupRoute::Create).at(0).body);
  EXPECT_EQ(create["triggerType"], "manual");
  EXPECT_EQ(create["backupKind"], "sqlite_zip");
  EXPECT_EQ(create["archiveFileName"], "backup_20250303T110640Z.zip");
  EXPECT_EQ(create["archiveChecksum"], run->ArchiveChecksum);
  const Json& manifest = create["manifest"];
  // Compared as dumped text, so the types count as well as the values: licenseId has to be the
  // number 12 although the setting holds the text "12". The checksums are those of the unpacked
  // files, not of the compressed entries.
  EXPECT_EQ(manifest.dump(), Json({{"archiveFormat", "zip"},
                                   {"createdAt", "2025-03-03T11:06:40Z"},
                                   {"deviceId", "device-7"},
                                   {"files",
                                    {{{"checksum", security::sha256Hex(entries[0].content)},
                                      {"fileName", "pos.db"},
                                      {"logicalName", "pos.db"},
                                      {"sizeBytes", entries[0].content.size()}},
                                     {{"checksum", security::sha256Hex(kSeed)},
                                      {"fileName", "local_secret.key"},
                                      {"logicalName", "local_secret.key"},
                                      {"sizeBytes", std::string(kSeed).size()}}}},
                                   {"licenseId", 12},
                                   {"schemaVersion", 1}})
                                 .dump());

  // The three stamps agree because the clock does not move during the run. The failure tests below
  // are where the attempt and the success drift apart.
  EXPECT_EQ(stored(service::kBackupLastAttemptAt), "2025-03-03T11:06:40Z");
  EXPECT_EQ(stored(service::kBackupLastSuccessAt), "2025-03-03T11:06:40Z");
  EXPECT_EQ(stored(service::kBackupLastRunAt), "2025-03-03T11:06:40Z");
  EXPECT_EQ(stored(service::kBackupLastError), "");
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

TEST_F(BackupServiceTest, TheSignedRequestsCarryAnHmacOverMethodPathTimeNonceAndBodyHash) {
  ASSERT_TRUE(runManual());
  const auto create = backup_.requests(BackupRoute::Create).at(0);
  const auto complete = backup_.requests(BackupRoute::Complete).at(0);
  EXPECT_EQ(create.target, "/v1/licenses/12/backups");
  EXPECT_EQ(complete.target, "/v1/licenses/12/backups/" + backup_.archives().begin()->first + "/complete");
  for (const auto& r : {create, complete}) {
    SCOPED_TRACE(r.target);
    // The hash covers the body exactly as it arrived, so the client must hash the very bytes it
    // sends and not serialize the JSON a second time.
    EXPECT_EQ(r.header("X-Body-SHA256"), security::sha256Hex(r.body));
    EXPECT_TRUE(r.header("X-Nonce").starts_with("pos-"));
    // Five parts joined by newlines, with none at the end. Both sides must build this text byte
    // for byte alike, or the signatures differ.
    const std::string canonical = "POST\n" + r.target + "\n" + r.header("X-Timestamp") + "\n" + r.header("X-Nonce") +
                                  "\n" + r.header("X-Body-SHA256");
    EXPECT_EQ(r.header("X-Signature"), security::hmacSha256Hex(backup_.secret(), canonical));
    // The signature's time comes from the system clock, not from the injected one: `clock_` stands
    // in March 2025, while this value must lie within a minute of the real time.
    EXPECT_NEAR(std::stoll(r.header("X-Timestamp")), std::time(nullptr), 60);
    EXPECT_TRUE(r.header("Authorization").starts_with("Bearer access-token-"));
  }
  EXPECT_NE(create.header("X-Nonce"), complete.header("X-Nonce"));
  // The login and the upload are not signed; the upload carries no bearer either.
  const auto login = backup_.requests(BackupRoute::Login).at(0);
  EXPECT_FALSE(login.has("X-Signature"));
  // The secret itself travels in the login body, which is what earns the bearer token used by the
  // signed requests. The licence is sent as a number here too.
  EXPECT_EQ(login.body, Json({{"deviceId", "device-7"}, {"secret", backup_.secret()}, {"licenseId", 12}}).dump());
  const auto upload = backup_.requests(BackupRoute::Upload).at(0);
  EXPECT_FALSE(upload.has("X-Signature"));
  EXPECT_FALSE(upload.has("Authorization"));
  EXPECT_TRUE(upload.header("Content-Type").starts_with("multipart/form-data; boundary="));
}

TEST_F(BackupServiceTest, TheCooldownCountsFromTheLastSuccessfulBackup) {
  ASSERT_TRUE(runManual());
  // Four minutes after the success, one minute short of the limit.
  clock_.advanceSeconds(240);
  auto second = runManual();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "manual backup is allowed only once every 5 minutes");
  EXPECT_EQ(backup_.requests(BackupRoute::Login).size(), 1u) << "a refused run sends nothing";

  // 240 + 60 makes exactly 300 seconds, so the limit itself already lets a run through.
  clock_.advanceSeconds(60);  // five minutes after the success
  ASSERT_TRUE(runManual());

  // A failed run does not start a cooldown.
  clock_.advanceSeconds(400);
  // 400 seconds after the last success the cooldown is over, so this failure comes from the
  // upload. Ten seconds later a retry passes, which it could not if the failed run had restarted
  // the count.
  backup_.answerNext(BackupRoute::Upload, 500, "storage unavailable");
  ASSERT_FALSE(runManual());
  clock_.advanceSeconds(10);
  auto retried = runManual();
  EXPECT_TRUE(retried) << retried.error().message();

  // A stamp that does not read as a time does not refuse.
  setting(service::kBackupLastRunAt, "yesterday");
  EXPECT_TRUE(runManual());
}

TEST_F(BackupServiceTest, MissingSettingsEndTheRunBeforeAnythingIsSent) {
  struct Case {
    std::string key, value, error;
    bool attemptStamped;
  };
  // The last column shows the order of the checks: the device id is looked at before the attempt
  // is stamped, the server address and the secret after it. A device id of blanks counts as
  // missing.
  for (const auto& c : std::vector<Case>{
           {"license_device_id", " ", "license device id is missing", false},
           {config::kBackupServerURL, "", "backup server configuration is missing", true},
           {config::kBackupDeviceSecret, "", "backup server configuration is missing", true},
       }) {
    SCOPED_TRACE(c.key);
    setting(c.key, c.value);
    // Emptied for each case, so a stamp found afterwards was written by this case's run.
    setting(service::kBackupLastAttemptAt, "");
    auto run = runManual();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message(), c.error);
    EXPECT_EQ(stored(service::kBackupLastAttemptAt), c.attemptStamped ? "2025-03-03T11:06:40Z" : "");
    auto listed = service().ListBackups(cloud::Context{});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), c.error);
    // Neither the run nor the listing may get as far as the login. The list of requests stays
    // empty through all three cases.
    EXPECT_TRUE(backup_.requests().empty());
    SetUp();  // the settings back
  }
}

TEST_F(BackupServiceTest, WithoutTheSeedFileTheRunFailsWhilePreparingTheArchive) {
  std::filesystem::remove(dataDir() / "local_secret.key");
  auto run = runManual();
  ASSERT_FALSE(run);
  // The message has to name the file, since that is what tells the reader which part of the
  // archive could not be prepared.
  EXPECT_NE(run.error().message().find("local_secret.key"), std::string::npos) << run.error().message();
  EXPECT_TRUE(backup_.requests().empty());
  // A run that fails while preparing must also clear away its working files; otherwise a copy of
  // the store could stay in the temporary folder.
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

TEST_F(BackupServiceTest, AnUploadThatFailsPartWayLeavesTheLastGoodBackupAsItWas) {
  ASSERT_TRUE(runManual());
  const std::string lastGood = stored(service::kBackupLastRunAt);
  // Ten minutes is past the cooldown, and it moves the clock to 11:16:40, the attempt stamp
  // expected at the end. Both failing runs below share that moment, as the first of them starts no
  // cooldown.
  clock_.advanceSeconds(600);

  // Refused by the storage, and dropped after a few bytes.
  backup_.answerNext(BackupRoute::Upload, 403, "{\"message\":\"upload refused\"}");
  auto refused = runManual();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "backup upload failed with status 403: {\"message\":\"upload refused\"}");

  // Here the connection breaks and no status comes back, so the message is built on another path
  // than the 403 above. That path is the one where the upload address might slip into the text.
  backup_.dropUploadsAfter(512);
  auto dropped = runManual();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().message().find("upload-secret"), std::string::npos)
      << "the storage credential in the upload address stays out of the error: " << dropped.error().message();

  EXPECT_EQ(backup_.requests(BackupRoute::Complete).size(), 1u) << "only the good run completed its session";
  // Compared with the stamp of the good run: an attempt that did not finish must not pass for a
  // backup, or the cooldown and the schedule would count from it.
  EXPECT_EQ(stored(service::kBackupLastRunAt), lastGood);
  EXPECT_EQ(stored(service::kBackupLastSuccessAt), lastGood);
  // A manual run that fails at the upload reports the error to its caller and stores nothing; only
  // the attempt stamp moves.
  EXPECT_EQ(stored(service::kBackupLastError), "");
  EXPECT_EQ(stored(service::kBackupLastAttemptAt), "2025-03-03T11:16:40Z");
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

TEST_F(BackupServiceTest, RefusalsAndOddAnswersOfTheBackupServerBecomeTheRunsError) {
  struct Case {
    BackupRoute route;
    int status;
    std::string body;
    std::string error;
    bool storesError;
  };
  // The last column follows the stage. A manual run stores its error when the completion fails,
  // but not when the login or the session request does. An empty error text means that the wording
  // is left open, as for the answer that is not JSON.
  for (const auto& c : std::vector<Case>{
           {BackupRoute::Login, 401, "bad device", "backup server request failed with status 401: bad device", false},
           {BackupRoute::Login, 200, R"({"success":true,"data":{"accessToken":"   "}})",
            "backup server returned empty access token", false},
           {BackupRoute::Login, 200, "<html>", "", false},
           {BackupRoute::Create, 200, R"({"success":true,"data":{"id":"s-1","status":"pending"}})",
            "backup session response is incomplete", false},
           {BackupRoute::Create, 200, R"({"success":true,"data":{"id":7,"uploadUrl":"http://127.0.0.1:1/x"}})",
            "invalid backup server answer: \"id\" is not a text", false},
           {BackupRoute::Complete, 500, "try later", "backup server request failed with status 500: try later", true},
           // A completion that names no stored backup is no backup: no size 0 success, no cooldown.
           {BackupRoute::Complete, 200, "", "backup completion response is incomplete", true},
           {BackupRoute::Complete, 200, "null", "backup completion response is incomplete", true},
           {BackupRoute::Complete, 200, R"({"success":true,"data":{}})", "backup completion response is incomplete",
            true},
           {BackupRoute::Complete, 200, R"({"success":true,"data":{"id":"b-1","archiveSize":3}})",
            "backup completion response does not match the uploaded archive", true},
           {BackupRoute::Complete, 200, R"({"success":true,"data":{"id":"b-1","archiveSize":)",
            "invalid backup server answer: ", true},
       }) {
    SCOPED_TRACE(c.body);
    // Cleared for each case, so an error stored by the case before cannot be mistaken for this
    // one's.
    setting(service::kBackupLastError, "");
    backup_.answerNext(c.route, c.status, c.body);
    auto run = runManual();
    ASSERT_FALSE(run);
    if (!c.error.empty()) {
      // A prefix is enough, because for the truncated JSON the message goes on with the parser's
      // own words.
      EXPECT_THAT(run.error().message(), ::testing::StartsWith(c.error));
    }
    EXPECT_EQ(stored(service::kBackupLastError), c.storesError ? run.error().message() : "");
    // The key must not exist at all. That also keeps the cases independent: the clock stands
    // still, so a single run counted as a success would have the next one refused by the cooldown.
    EXPECT_EQ(stored(service::kBackupLastRunAt), "<missing>");
  }
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

TEST_F(BackupServiceTest, OneRunAtATime) {
  // Stops the first run in the middle of its upload, so the second call meets it there on every
  // execution and not by luck of timing.
  backup_.holdUploads();
  auto first = std::async(std::launch::async, [&] { return runManual(); });
  // Besides proving that the run is under way, the wait ensures that the other thread has finished
  // building `service_` before this one uses it.
  ASSERT_TRUE(backup_.waitForHeldUpload());
  auto second = runManual();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "backup is already running");
  // Listing takes no lock.
  EXPECT_TRUE(service().ListBackups(cloud::Context{}));
  // Has to come before first.get(), which would otherwise wait for an upload that nobody answers.
  backup_.releaseUploads();
  auto done = first.get();
  EXPECT_TRUE(done) << done.error().message();
}

TEST_F(BackupServiceTest, ListingAndTheLatestBackupComeFromTheBackupServer) {
  auto none = service().GetLatestBackup(cloud::Context{});
  // An empty list is no error: the call succeeds and the value inside is empty. Hence the two-step
  // checks here and below.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  backup_.addListed(Json{{"id", "b-old"}, {"createdAt", "2025-01-02T10:00:00Z"}, {"archiveSize", 10}});
  backup_.addListed(Json{{"id", "b-new"}, {"createdAt", "2025-01-03T09:00:00Z"}, {"licenseId", 12}});
  // Same time as "b-new" but listed later. A newer time has to be strictly newer to take over, so
  // the first of equals stays.
  backup_.addListed(Json{{"id", "b-twin"}, {"createdAt", "2025-01-03T09:00:00Z"}});
  auto list = service().ListBackups(cloud::Context{});
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].ID, "b-old");
  EXPECT_EQ((*list)[0].ArchiveSize, 10);
  auto latest = service().GetLatestBackup(cloud::Context{});
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->ID, "b-new") << "of equal times the first listed";
  EXPECT_EQ((*latest)->LicenseID, 12);
  // A fresh login for every listing; none of them signed.
  EXPECT_EQ(backup_.requests(BackupRoute::Login).size(), 3u);
  for (const auto& r : backup_.requests(BackupRoute::List)) EXPECT_FALSE(r.has("X-Signature"));
}

TEST_F(BackupServiceTest, AStoredAddressWithATrailingSlashIsUsedAsStored) {
  // The address is joined to the path as plain text, so a stored ending slash gives "//v1/...".
  // The last line shows the signed path doing the same: it drops host and query but keeps both
  // slashes, so signature and request agree.
  setting(config::kBackupServerURL, backup_.baseURL() + "/");
  ASSERT_FALSE(runManual());  // the server knows no "//v1" routes
  const auto sent = backup_.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].target, "//v1/device/auth/login");
  EXPECT_EQ(cloud::signedPathOf(backup_.baseURL() + "//v1/licenses/12/backups?x=1"), "//v1/licenses/12/backups");
}

TEST_F(BackupServiceTest, AnApostropheInTheTemporaryFolderStillGivesASnapshot) {
  // An apostrophe ends a text literal in SQL, so a path placed unescaped in a statement would
  // break off there.
  const auto quoted = tmp_.path() / "it's here";
  std::filesystem::create_directories(quoted);
  // Overrides the fixture's TMPDIR until the test ends. It is set before runManual() builds the
  // service, so the folder is already in force for everything the service does.
  ScopedEnv tmp("TMPDIR", quoted.c_str());
  auto run = runManual();
  ASSERT_TRUE(run) << run.error().message();
  // Looks inside the quoted folder, as that folder itself would count as something left in `tmp_`.
  EXPECT_TRUE(leftovers(quoted).empty());
}

// A till sells all through a backup (the copy is read beside the writer): the copy holds
// every sale acknowledged before the run began, each sale whole (its order with its
// payment) and none after a missing one, and it reads as a sound database.
TEST_F(BackupServiceTest, SalesGoOnWhileTheStoreIsCopiedAndTheCopyHoldsEachSaleWhole) {
  // The sale number is the key in both tables, so an order and its payment can be matched, and a
  // gap in the numbers reveals a lost sale.
  ASSERT_TRUE(db().exec("CREATE TABLE till_orders (n INTEGER PRIMARY KEY, total INTEGER NOT NULL, note BLOB)"));
  ASSERT_TRUE(db().exec("CREATE TABLE till_payments (n INTEGER PRIMARY KEY, amount INTEGER NOT NULL)"));
  // A history that takes the copy a while.
  ASSERT_TRUE(
      db().exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000) "
                "INSERT INTO till_orders (n, total, note) SELECT -i, 0, randomblob(400) FROM k"));
  // Raised only after the transaction has returned with success, so any value read from it is a
  // lower bound for what the store holds at that moment.
  std::atomic<int64_t> acknowledged{0};
  std::atomic<bool> stop{false};
  std::thread till([&] {
    for (int64_t n = 1; !stop; ++n) {
      // Order and payment share one transaction, and NV_TRY leaves it at the first failure. A copy
      // that shows one without the other would therefore have been taken from the middle of a
      // commit.
      const Status sold = db().Transaction([n](db::Db tx) -> Status {
        NV_TRY(tx.exec("INSERT INTO till_orders (n, total) VALUES (?, ?)", db::params(n, n * 100)));
        NV_TRY(tx.exec("INSERT INTO till_payments (n, amount) VALUES (?, ?)", db::params(n, n * 100)));
        return ok();
      });
      // Reports from the thread and ends the till; the number is not counted, so the test does not
      // expect that sale in the copy.
      if (!sold) {
        ADD_FAILURE() << "sale " << n << ": " << sold.error().message();
        return;
      }
      acknowledged = n;
    }
  });
  // Makes sure that sales are flowing before the copy begins. Without it the backup might finish
  // before the first sale.
  ASSERT_TRUE(eventually([&] { return acknowledged >= 20; }));
  const int64_t soldBefore = acknowledged;
  auto run = runManual();
  // Read before the till is told to stop, so an increase over soldBefore can only come from sales
  // made while the backup ran.
  const int64_t soldAfter = acknowledged;
  stop = true;
  // Joined before the run's result is asserted: a failed ASSERT returns from the test, and
  // destroying a std::thread that is still joinable ends the process.
  till.join();
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_GT(soldAfter, soldBefore) << "the till stood still during the backup";

  const auto entries = readZip(backup_.archives().begin()->second);
  ASSERT_FALSE(entries.empty());
  // Yields four numbers: orders, the highest order number, orders without a payment, payments
  // without an order. The history was inserted under negative numbers, and the last condition
  // leaves it out.
  const auto restored =
      checkDatabase(tmp_.path(), entries[0].content,
                    "SELECT printf('%d %d %d %d', COUNT(*), COALESCE(MAX(o.n), 0), COALESCE(SUM(p.n IS NULL), 0),"
                    " (SELECT COUNT(*) FROM till_payments WHERE n NOT IN (SELECT n FROM till_orders)))"
                    " FROM till_orders o LEFT JOIN till_payments p USING (n) WHERE o.n > 0");
  EXPECT_EQ(restored.integrity, "ok");
  int64_t sales = -1, newest = -1, unpaid = -1, orphans = -1;
  ASSERT_EQ(std::sscanf(restored.value.c_str(), "%ld %ld %ld %ld", &sales, &newest, &unpaid, &orphans), 4)
      << restored.value;
  // Not an equality, because the copy may also hold sales made after the run was requested.
  EXPECT_GE(sales, soldBefore);
  // Numbers start at 1 without gaps, so count and maximum agree. If sale 3 of four were missing,
  // the count would be 3 and the newest 4.
  EXPECT_EQ(newest, sales) << "a sale missing before a later one";
  EXPECT_EQ(unpaid, 0);
  EXPECT_EQ(orphans, 0);
}

// A server stopped in the middle of a backup leaves the copy of its store in the temporary
// folder: the next backup (and the backup loop's start) removes it, never a folder that a
// running backup holds, one just made, or anything that is not such a folder.
TEST_F(BackupServiceTest, TheCopyLeftByABackupThatDidNotFinishIsRemovedAndNothingElse) {
  namespace fs = std::filesystem;
  const auto old = fs::file_time_type::clock::now() - 5min;
  auto folder = [&](const std::string& name, bool aged) {
    const fs::path p = tmp_.path() / name;
    fs::create_directories(p);
    writeFile(p / "pos.db", "a copy of the store");
    // Set last, because creating a file in a folder renews the folder's own time and would make it
    // look fresh again.
    if (aged) fs::last_write_time(p, old);
    return p;
  };
  // One folder should go, and the others each lack one condition: held by a lock, too young,
  // another name, or no folder of its own but a link. The link has a matching name and an aged
  // target, so following it would delete what lies in "kept-elsewhere".
  const fs::path abandoned = folder("norvale-backup-AbAnDn", true);
  const fs::path running = folder("norvale-backup-RuNnNg", true);
  const fs::path fresh = folder("norvale-backup-FrEsHh", false);
  const fs::path other = folder("norvale-export-OtHeRr", true);
  const fs::path target = folder("kept-elsewhere", true);
  const fs::path link = tmp_.path() / "norvale-backup-LiNkKk";
  fs::create_directory_symlink(target, link);
  // A lock taken by flock belongs to the opened description, not to the process. The service
  // opening the same folder again is therefore refused, although test and service share one
  // process.
  const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // Starting a run is what triggers the clean-up; nothing else in the test asks for it until the
  // explicit call at the end.
  auto run = runManual();
  ASSERT_TRUE(run) << run.error().message();

  EXPECT_FALSE(fs::exists(abandoned));
  for (const auto& kept : {running, fresh, other, target}) EXPECT_TRUE(fs::exists(kept / "pos.db")) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  ::close(held);
  // Once nothing holds it, the folder of the run that stopped goes the next time.
  EXPECT_EQ(service::removeAbandonedBackupScratch(tmp_.path(), 1min), 1);
  EXPECT_FALSE(fs::exists(running));
}

TEST_F(BackupServiceTest, NeitherTheSecretNorATokenReachesAnErrorTheStoreOrTheLog) {
  LogCapture log;
  ASSERT_TRUE(runManual());
  clock_.advanceSeconds(600);
  // A failing completion is the case in which a manual run also stores its error, so the message
  // reaches both the caller and the configuration store.
  backup_.answerNext(BackupRoute::Complete, 502, "bad gateway");
  auto failed = runManual();
  ASSERT_FALSE(failed);
  std::string everything = failed.error().message();
  auto rows = config::GetAllConfigs(db());
  ASSERT_TRUE(rows);
  // SetUp put the device secret into this very store, so the listing of the settings must not
  // return it in plain text either.
  for (const auto& [k, v] : *rows) everything += "\n" + k + "=" + v;
  for (const auto& line : log.lines()) everything += "\n" + line;
  EXPECT_EQ(everything.find(backup_.secret()), std::string::npos);
  // Covers the access tokens the server issued in both runs, the successful one included.
  for (const auto& token : backup_.tokens()) EXPECT_EQ(everything.find(token), std::string::npos) << token;
  EXPECT_EQ(everything.find("upload-secret"), std::string::npos);
}

// ---- The schedule ----

class ScheduledBackupTest : public BackupServiceTest {
 protected:
  // Held in an optional so that the destructor can end it at a chosen point. It is in force before
  // SetUp runs, which local() needs.
  ScheduledBackupTest() : zone_(std::in_place, "XST-4") {}
  // Without this the members of this class, the zone and the context given to the loop, would be
  // destroyed before the base destructor stops the service, and the loop would still be using
  // them.
  ~ScheduledBackupTest() override {
    service_.reset();  // the loop stops before the zone goes
    zone_.reset();
  }
  void SetUp() override {
    BackupServiceTest::SetUp();
    // Blanks and upper case are deliberate: the switch is read without regard to either.
    setting("backup_enabled", " TRUE ");
    setting("branch_opening_time", "09:00");
    setting("branch_closing_time", "21:00");
    // Ten seconds after the closing target of the 4th, stored in UTC as 16:55:10. That target is
    // thereby met, and nothing is due before 09:05 on the 5th.
    setting(service::kBackupLastRunAt, local(4, 20, 55, 10).inUTC().rfc3339Seconds());
  }
  static Time local(int day, int hour, int minute, int second = 0) {
    return Time::fromLocalCivil(CivilTime{2025, 3, day, hour, minute, second, 0});
  }
  std::vector<std::string> triggers() {
    std::vector<std::string> out;
    for (const auto& b : backup_.backups()) out.push_back(b["triggerType"]);
    return out;
  }
  static constexpr std::chrono::milliseconds kTick{20};
  void startLoop(Time at) {
    // Set before the loop starts, so that its first check already sees the intended time. The
    // short tick takes effect only if no service exists yet, which is why a test that starts
    // several loops resets `service_` in between.
    clock_.set(at);
    service(kTick).StartAutoBackupLoop(ctx_);
  }
  // Lets the loop tick a few times: the timer under test, for what must not happen on a tick.
  void ticks() { std::this_thread::sleep_for(8 * kTick); }

  std::optional<ScopedZone> zone_;
  cloud::Context ctx_;
};

TEST_F(ScheduledBackupTest, ABackupRunsOnceInItsTargetMinuteWhateverTheSecondOfTheTick) {
  // At 09:04:30 the latest target is still yesterday's 20:55, which the stamp from SetUp meets.
  startLoop(local(5, 9, 4, 30));
  ticks();
  EXPECT_TRUE(triggers().empty()) << "before the target";
  const std::string before = stored(service::kBackupLastRunAt);
  clock_.set(local(5, 9, 5, 37));  // a tick late in the minute
  // Waits for the stamp too, because the server can know of the backup before the service has
  // recorded it. Moving the clock in that gap would give the run a later time than intended.
  ASSERT_TRUE(eventually([&] { return triggers().size() == 1 && stored(service::kBackupLastRunAt) != before; }));
  // The latest target is still 09:05, and the run at 09:05:37 meets it, so further ticks must find
  // nothing to do.
  clock_.set(local(5, 9, 6, 37));
  ticks();
  EXPECT_EQ(triggers(), (std::vector<std::string>{"scheduled"}));

  // The last second of the target minute; the 09:05:37 backup is in another hour and does not meet
  // 20:55.
  clock_.set(local(5, 20, 55, 59));
  ASSERT_TRUE(eventually([&] { return triggers().size() == 2; }));
  ticks();
  EXPECT_EQ(triggers().size(), 2u);
}

TEST_F(ScheduledBackupTest, ABackupMissedWhileTheServerWasDownIsMadeAtTheStart) {
  // The last backup on record is from the evening before, so the morning's target is unmet
  // although almost six hours have gone by.
  startLoop(local(5, 15, 0, 0));  // the 09:05 target passed with the server down
  ASSERT_TRUE(eventually([&] { return triggers().size() == 1; }));
  ticks();
  EXPECT_EQ(triggers().size(), 1u);
}

TEST_F(ScheduledBackupTest, NothingRunsWhenDisabledOrWhenTheTargetsHourAlreadyHasABackup) {
  struct Case {
    std::string enabled;
    Time lastRun;
    const char* what;
  };
  // In the first two cases the 09:05 target is unmet, so the switch alone holds the run back. In
  // the third the switch is on, and the 09:02 backup in the same hour does it.
  for (const auto& c : std::vector<Case>{{"yes", local(4, 20, 55), "enabled only by true"},
                                         {"false", local(4, 20, 55), "disabled"},
                                         {"true", local(5, 9, 2), "a manual backup at 09:02"}}) {
    SCOPED_TRACE(c.what);
    setting("backup_enabled", c.enabled);
    setting(service::kBackupLastRunAt, c.lastRun.inUTC().rfc3339Seconds());
    startLoop(local(5, 9, 5, 1));
    ticks();
    EXPECT_TRUE(triggers().empty());
    // Ends this case's loop before the settings change, and lets the next startLoop build a
    // service with a loop of its own.
    service_.reset();
  }
}

TEST_F(ScheduledBackupTest, AFailedScheduledRunIsRecordedAndNotRepeatedForTheSameTarget) {
  // Only one refusal is lined up. A second attempt would be answered normally, so a repeat would
  // show as a second login.
  backup_.answerNext(BackupRoute::Login, 503, "down for maintenance");
  startLoop(local(5, 9, 5, 20));
  const std::string refusal = "backup server request failed with status 503: down for maintenance";
  // A scheduled run stores even a failure at the login, which a manual run merely returns: here
  // there is no caller to read it.
  ASSERT_TRUE(eventually([&] { return stored(service::kBackupLastError) == refusal; }));
  ticks();
  EXPECT_EQ(backup_.requests(BackupRoute::Login).size(), 1u);
  // The next target is tried again.
  clock_.set(local(5, 20, 55, 0));
  ASSERT_TRUE(eventually([&] { return triggers().size() == 1; }));
  // The success clears the stored error. It is awaited because the server lists the backup before
  // the service has finished recording.
  EXPECT_TRUE(eventually([&] { return stored(service::kBackupLastError).empty(); }));
}

TEST_F(ScheduledBackupTest, StoppingTheLoopCancelsARunInFlight) {
  backup_.holdUploads();
  startLoop(local(5, 9, 5, 0));
  // Without this wait the loop might be stopped before its run had begun, and the test would show
  // nothing about cancelling.
  ASSERT_TRUE(backup_.waitForHeldUpload());
  const auto started = std::chrono::steady_clock::now();
  service_.reset();  // the loop ends, its upload is cancelled
  // The held upload is released only afterwards, so a prompt return means that the run was broken
  // off and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  backup_.releaseUploads();
  // The session must stay uncompleted: a cancelled upload may not go on to report a backup. The
  // run still removes its working files on the way out.
  EXPECT_TRUE(backup_.requests(BackupRoute::Complete).empty());
  EXPECT_TRUE(leftovers(tmp_.path()).empty());
}

}  // namespace
}  // namespace norvale::testing

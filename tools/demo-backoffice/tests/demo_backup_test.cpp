// The demo's backup server: the server's backup service runs against it, it refuses what
// a real backup server refuses, and the whole demo road (demo back office and server
// processes, as ./run.sh starts them) ends with the store's archive at the demo.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/store_upgrade.h"
#include "cloud/backup_client.h"
#include "config/config_store.h"
#include "db/database.h"
#include "demo_process.h"
#include "security/crypto.h"
#include "security/secrets.h"
#include "service/backup_service.h"
#include "support/backup_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace norvale::testing {
namespace {

using db::Json;

// Runs the backup service, and requests signed by hand, against the demo's backup server in a
// separate process. The fixture keeps the port and the storage folder apart from the process, so a
// test can stop it and start another on the same archives. One test takes a backup through a
// restart, and one sends requests that each break a single rule and compares status and code. The
// last test uses no fixture: it prepares a store, starts the real server beside the demo and
// follows the scheduled backup into the demo's folder.
constexpr int64_t kAccount = 1001;

// The demo account's device id and backup secret, from its data file.
struct DemoDevice {
  // demoDevice() fills these by position, id first; swapping them would swap the values without a
  // compile error.
  std::string id, secret;
};
// The process serves its built-in account record here, so this file must hold the same device id
// and secret or logins fail. Both keys must exist, since a lookup in a const Json cannot add them.
DemoDevice demoDevice() {
  const Json account = Json::parse(readFile(NORVALE_DEMO_ACCOUNT_FILE));
  return {account["license"]["deviceId"], account["backupAccess"]["deviceSecret"]};
}

class DemoBackupServerTest : public ::testing::Test {
 protected:
  DemoBackupServerTest() { config::resetForTests(); }
  // The service goes first, so that it no longer exists when the shared configuration state is
  // cleared.
  ~DemoBackupServerTest() override {
    service_.reset();
    config::resetForTests();
  }
  // The setup stands here and not in the constructor because ASSERT_TRUE returns on failure, which
  // a constructor cannot do. A fatal failure here also keeps the test body from running.
  void SetUp() override {
    config::Init(store_.db());
    ASSERT_TRUE(config::UpdateConfig(store_.db(), config::kLicenseID, std::to_string(kAccount)));
    ASSERT_TRUE(config::UpdateConfig(store_.db(), "license_device_id", device_.id));
    writeFile(store_.dir().path() / "data" / "local_secret.key", "demo-test-seed");
    // The base address ends in a slash here, unlike in the other calls, so the service has to cope
    // with that when it joins its paths.
    service_ = service::NewBackupService(store_.db(), demo_->address() + "/", device_.secret,
                                         (store_.dir().path() / "data").string());
  }
  // Passes no --account, so the program serves its default, 1001, which kAccount and the literal
  // paths below must match. The second start in a test gets the same port and folder.
  std::unique_ptr<DemoProcess> start() {
    return std::make_unique<DemoProcess>(port_, std::vector<std::string>{"--backup-dir", storage_.file("backups")});
  }

  // A signed request as the server sends it, for the refusals below.
  cloud::HttpResult<cloud::HttpResponse> send(cloud::HttpRequest req, const std::string& token, bool sign = true) {
    req.headers["Authorization"] = "Bearer " + token;
    req.headers["Content-Type"] = "application/json";
    // Signing comes last because the signature covers the body. The request is a copy, so the
    // caller's own stays unsigned; a case that needs to alter or resend a signed request signs it
    // itself.
    if (sign) cloud::signBackupRequest(req, device_.secret, nullptr);
    return http_.send(cloud::Context{}, req);
  }
  // On failure the test is marked failed and the empty string returned, so the caller goes on with
  // a bearer that will be refused.
  std::string login() {
    auto token = cloud::BackupClient().login(cloud::Context{}, demo_->address(), device_.secret, device_.id, kAccount);
    EXPECT_TRUE(token) << token.error().message();
    return token ? *token : std::string();
  }

  ScopedEnv key_{"POS_LOCAL_SECRET_KEY", "demo-backup-test-key"};
  DemoDevice device_ = demoDevice();
  TempDir storage_;
  TempDir tmp_;
  ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().c_str()};
  TestStore store_;
  int port_ = freeLoopbackPort();
  // start() reads port_ and storage_, so this must stay below them: the initialisers run in
  // declaration order.
  std::unique_ptr<DemoProcess> demo_ = start();
  std::unique_ptr<service::BackupService> service_;
  cloud::HttpClient http_{std::chrono::seconds(20)};
};

TEST_F(DemoBackupServerTest, KeepsTheServersBackupsAcrossARestart) {
  auto run = service_->RunManualBackup(cloud::Context{});
  ASSERT_TRUE(run) << run.error().message();
  auto list = service_->ListBackups(cloud::Context{});
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ID, run->BackupID);
  EXPECT_EQ((*list)[0].ArchiveChecksum, run->ArchiveChecksum);
  EXPECT_EQ((*list)[0].DeviceID, device_.id);

  // The archive is kept as received.
  const auto kept = storage_.path() / "backups" / std::to_string(kAccount);
  // Opening a directory iterator on a missing folder throws, so its existence is asserted first.
  ASSERT_TRUE(std::filesystem::exists(kept));
  // Takes the first entry without looking further, which is enough because exactly one backup was
  // made into a new folder.
  const auto file = std::filesystem::directory_iterator(kept)->path();
  EXPECT_EQ(security::sha256Hex(readFile(file)), run->ArchiveChecksum);

  EXPECT_EQ(demo_->stop(), 0);
  // The first process must be gone before this, as both use the same port. The new one knows the
  // backup only from the index in the storage folder.
  demo_ = start();
  auto latest = service_->GetLatestBackup(cloud::Context{});
  // Two questions in one: whether the call succeeded, and whether there is a backup at all. The
  // failure text tells them apart, with "none" for the second.
  ASSERT_TRUE(latest && *latest) << (latest ? "none" : latest.error().message());
  EXPECT_EQ((*latest)->ID, run->BackupID);
  // Asks the route directly, to check the JSON itself beside the service's reading of it. login()
  // runs after the restart because the backup server holds access tokens in memory. A bearer is
  // enough for this route, so nothing is signed.
  auto raw = http_.send(cloud::Context{}, cloud::HttpRequest{"GET",
                                                             demo_->address() + "/v1/licenses/1001/backups/latest",
                                                             {{"Authorization", "Bearer " + login()}},
                                                             std::nullopt});
  ASSERT_TRUE(raw);
  EXPECT_EQ(Json::parse(raw->body)["data"]["id"], run->BackupID);
}

TEST_F(DemoBackupServerTest, RefusesWhatARealBackupServerRefuses) {
  const std::string token = login();
  const std::string base = demo_->address() + "/v1/licenses/1001/backups";
  // The device and license match the login, and well-formed checksums are enough to open a
  // session, since no archive has arrived to compare them with. The elements of "files" are
  // objects and not name/value pairs, so the nested braces build an array.
  const Json manifest{
      {"archiveFormat", "zip"},
      {"createdAt", "2025-03-01T06:10:00Z"},
      {"deviceId", device_.id},
      {"files",
       {{{"checksum", std::string(64, 'a')}, {"fileName", "pos.db"}, {"logicalName", "pos.db"}, {"sizeBytes", 1}},
        {{"checksum", std::string(64, 'b')},
         {"fileName", "local_secret.key"},
         {"logicalName", "local_secret.key"},
         {"sizeBytes", 1}}}},
      {"licenseId", kAccount},
      {"schemaVersion", 1}};
  const Json create{{"triggerType", "manual"},
                    {"backupKind", "sqlite_zip"},
                    {"archiveFileName", "backup_20250301T061000Z.zip"},
                    {"archiveChecksum", std::string(64, 'c')},
                    {"archiveSize", 10},
                    {"manifest", manifest}};
  // Builds the request without bearer or signature; send() or the case itself adds them, so a case
  // can leave one out.
  auto post = [&](const std::string& url, const Json& body) {
    return cloud::HttpRequest{"POST", url, {}, body.dump()};
  };
  // A session the later cases refer to.
  auto opened = send(post(base, create), token);
  ASSERT_TRUE(opened && opened->status == 200) << (opened ? opened->body : opened.error().message);
  const Json session = Json::parse(opened->body)["data"];

  // The request is a function so that it is signed and sent when its turn comes in the loop. The
  // lambdas capture by reference, and what they use outlives the table.
  struct Case {
    const char* what;
    std::function<cloud::HttpResult<cloud::HttpResponse>()> request;
    int status;
    std::string code;
  };
  // Serves two cases: swapped in after signing it breaks the body hash, and signed properly it
  // gets as far as the manifest check.
  Json otherDevice = create;
  otherDevice["manifest"]["deviceId"] = "someone-else";
  for (const auto& c : std::vector<Case>{
           {"wrong secret",
            [&] {
              return http_.send(cloud::Context{},
                                post(demo_->address() + "/v1/device/auth/login",
                                     Json{{"deviceId", device_.id}, {"secret", "guess"}, {"licenseId", kAccount}}));
            },
            401, "INVALID_DEVICE_CREDENTIALS"},
           {"no signature", [&] { return send(post(base, create), token, false); }, 401, "SIGNATURE_REQUIRED"},
           {"signature of another secret",
            [&] {
              // The bearer is valid, so only the signing secret is wrong.
              auto req = post(base, create);
              req.headers["Authorization"] = "Bearer " + token;
              cloud::signBackupRequest(req, "not-the-secret", nullptr);
              return http_.send(cloud::Context{}, req);
            },
            401, "INVALID_SIGNATURE"},
           {"body changed after signing",
            [&] {
              auto req = post(base, create);
              req.headers["Authorization"] = "Bearer " + token;
              cloud::signBackupRequest(req, device_.secret, nullptr);
              // The hash signed above is that of the earlier body. The demo answers this with a
              // code of its own, apart from INVALID_SIGNATURE.
              req.body = otherDevice.dump();
              return http_.send(cloud::Context{}, req);
            },
            401, "BODY_HASH_MISMATCH"},
           {"nonce used twice",
            [&] {
              auto req = post(base, create);
              req.headers["Authorization"] = "Bearer " + token;
              // Signed once and sent twice, so both requests carry the same nonce. Calling send()
              // twice would sign anew each time.
              cloud::signBackupRequest(req, device_.secret, nullptr);
              (void)http_.send(cloud::Context{}, req);
              return http_.send(cloud::Context{}, req);
            },
            401, "NONCE_REUSED"},
           {"stale timestamp",
            [&] {
              auto req = post(base, create);
              req.headers["Authorization"] = "Bearer " + token;
              // The third argument supplies the time to sign with; this fixed one lies outside the
              // five minutes the demo allows. The other cases pass null.
              cloud::signBackupRequest(req, device_.secret, [] { return int64_t{1'600'000'000'000'000'000}; });
              return http_.send(cloud::Context{}, req);
            },
            401, "STALE_REQUEST"},
           {"no bearer",
            [&] {
              auto req = post(base, create);
              cloud::signBackupRequest(req, device_.secret, nullptr);
              return http_.send(cloud::Context{}, req);
            },
            401, "INVALID_ACCESS_TOKEN"},
           {"manifest of another device", [&] { return send(post(base, otherDevice), token); }, 400,
            "INVALID_MANIFEST"},
           {"completion before the upload",
            [&] {
              // Checksum and size repeat what the session announced, which leaves the missing
              // upload as the reason for the 409.
              return send(post(base + "/" + session["id"].get<std::string>() + "/complete",
                               Json{{"archiveChecksum", std::string(64, 'c')}, {"archiveSize", 10}}),
                          token);
            },
            409, "NOT_UPLOADED"},
       }) {
    SCOPED_TRACE(c.what);
    auto r = c.request();
    // A refusal is still an HTTP answer, so this fails only when no answer came back.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, c.status) << r->body;
    // Several cases share status 401; the code is what shows that the intended check refused.
    EXPECT_EQ(Json::parse(r->body, nullptr, false).value("code", ""), c.code) << r->body;
  }

  // An archive that is not the announced one.
  TempDir dir;
  // Ten bytes, as announced by archiveSize, and sent below under the announced name, so the
  // checksum is what differs.
  writeFile(dir.path() / "fake.zip", "0123456789");
  auto upload = cloud::BackupClient().uploadArchive(cloud::Context{}, session["uploadUrl"],
                                                    "backup_20250301T061000Z.zip", dir.file("fake.zip"));
  ASSERT_FALSE(upload);
  EXPECT_NE(upload.error().message().find("backup upload failed with status 400"), std::string::npos)
      << upload.error().message();
  EXPECT_NE(upload.error().message().find("ARCHIVE_MISMATCH"), std::string::npos);
}

// The demo road: the demo back office and the server, each a process of its own, as
// ./run.sh starts them. The first start of the store takes the demo account; its backup
// falls due at once (it never had one) and reaches the demo's backup server.
TEST(DemoRoad, TheStoresFirstBackupReachesTheDemoAndTheServerStopsCleanly) {
  // The server works in this folder and the demo stores in the other, so the search for leftovers
  // at the end sees only the server's files.
  TempDir dir;
  TempDir storage;
  DemoProcess demo(freeLoopbackPort(), {"--api-key", "demo-road-key", "--backup-dir", storage.file("backups")});

  // The first start of a run build: the API key stored encrypted under the seed file
  // that the start creates in data/.
  {
    // The seed file is created under data/ relative to the working directory, so the block moves
    // there first. With the variable unset and the remembered seed dropped, the seed has to come
    // from that file.
    ScopedCwd cwd(dir.path());
    ScopedEnv noKey("POS_LOCAL_SECRET_KEY", nullptr);
    security::resetLocalSecretSeedForTests();
    std::filesystem::create_directories(dir.path() / "data");
    auto store = db::NewSQLite(dir.file("data/pos.db"));
    ASSERT_TRUE(store);
    (*store)->setSqlLog(db::SqlLog::Off);
    ASSERT_TRUE(app::CheckVersionAndMigrate((*store)->handle()));
    config::resetForTests();
    config::Init((*store)->handle());
    // Must equal the --api-key given to the demo above, or the server's calls to it are refused.
    ASSERT_TRUE(config::UpdateConfig((*store)->handle(), config::kCloudAPIKey, "demo-road-key"));
    // The configuration was initialised with this store's handle, which goes away at the end of
    // the block, so it is reset before that.
    config::resetForTests();
    security::resetLocalSecretSeedForTests();
  }
  // Read before the server starts, to be compared with the archived copy at the end.
  const std::string seed = readFile(dir.path() / "data" / "local_secret.key");
  ASSERT_FALSE(seed.empty());

  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port,
                       {{"CLOUD_API_URL", demo.address() + "/v1"},
                        {"POS_LICENSE_ID", "1001"},
                        {"POS_LOCAL_SECRET_KEY", ""},
                        {"TMPDIR", dir.path().string()}});
  ASSERT_TRUE(server.waitHealthy(60000)) << server.errText();

  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(60, 0);
  auto login =
      cli.Post("/v1/auth/login", Json{{"staffId", "5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c01"}, {"pin", "1111"}}.dump(),
               "application/json");
  ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
  const httplib::Headers owner{
      {"Authorization", "Bearer " + Json::parse(login->body)["data"]["accessToken"].get<std::string>()}};

  Json latest;
  // Up to 300 tries with 100 ms between them, so at least 30 seconds before giving up. Until a
  // backup exists the answer has no "id", and contains() is simply false on null.
  for (int i = 0; i < 300; ++i) {
    auto r = cli.Get("/v1/backups/latest", owner);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    latest = Json::parse(r->body)["data"];
    if (latest.contains("id")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(latest.contains("id")) << latest.dump() << "\n" << server.errText();
  EXPECT_EQ(latest["deviceId"], "demo-device-0001");
  EXPECT_EQ(latest["licenseId"], 1001);

  // The demo holds the archive: the store as a sound database, and the seed as stored.
  const Json index = Json::parse(readFile(storage.path() / "backups" / "index.json"));
  ASSERT_EQ(index.size(), 1u);
  // Shows that the server's own schedule made the backup, since the test has not asked for one
  // yet.
  EXPECT_EQ(index[0]["triggerType"], "scheduled");
  // Archives lie in a folder named after the account, as session id, underscore and announced file
  // name: session "s1" with "a.zip" would be 1001/s1_a.zip.
  const auto kept =
      storage.path() / "backups" / "1001" /
      (index[0]["backupSessionId"].get<std::string>() + "_" + index[0]["archiveFileName"].get<std::string>());
  const auto entries = readZip(readFile(kept));
  // Fatal, because the entries are read by position below: the database first, the seed second.
  ASSERT_EQ(entries.size(), 2u);
  // The branch name comes from the demo's account record, so finding it shows that the archived
  // database already held the synchronised settings.
  const auto restored =
      checkDatabase(dir.path(), entries[0].content, "SELECT value FROM configs WHERE key = 'branch_name'");
  EXPECT_EQ(restored.integrity, "ok");
  EXPECT_EQ(restored.value, "Norvale Demo Café");
  EXPECT_EQ(entries[1].content, seed);

  // A backup on request right after it meets the cooldown.
  auto again = cli.Post("/v1/backups/run", owner, "", "application/json");
  // The scheduled backup counts towards the cooldown too: this is the first manual request, and it
  // is refused all the same.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(Json::parse(again->body)["error"]["message"], "manual backup is allowed only once every 5 minutes");

  EXPECT_EQ(server.kill(SIGTERM), 0);
  EXPECT_NE(server.errText().find("Server stopped."), std::string::npos) << server.errText();
  // Runs after the server has exited, so files still in use are not counted. ADD_FAILURE does not
  // end the test, so all leftovers are reported.
  for (const auto& left : leftovers(dir.path())) ADD_FAILURE() << "left behind: " << left;
}

}  // namespace
}  // namespace norvale::testing

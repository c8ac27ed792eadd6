// One synchronisation with the cloud back office, against the fake cloud on 127.0.0.1:
// the settings it writes, the staff and policies it stores, how it fails, and the PIN check.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/orm.h"
#include "model/auth.h"
#include "model/staff.h"
#include "security/password.h"
#include "support/eventually.h"
#include "support/server_process.h"
#include "support/sync_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;
using Route = FakeCloud::Route;

// Adds readers for stored rows to the shared fixture. The tests hand the fake cloud an account
// record, run refresh(), then compare the database, the cached settings, the sync status or the
// requests the cloud received. The PIN test instead seeds staff rows itself and never
// synchronises.
class ConfigSyncTest : public SyncFixture {
 protected:
  // A missing row is reported as a non-fatal failure and an empty Staff comes back, so the
  // caller's further checks still run and fail on empty values.
  model::Staff staffRow(const std::string& id) {
    auto s = db::first<model::Staff>(db(), db::where("id = ?", id));
    EXPECT_TRUE(s) << id;
    return s ? *s : model::Staff{};
  }
  // The sort makes the rows addressable by index: "role" comes before "staff", and within "role"
  // the subject "cashier" before "waiter", whatever order the cloud sent them in.
  std::vector<model::PermissionPolicy> policies(int64_t account = kAccount) {
    auto rows = db::find<model::PermissionPolicy>(db(), db::where("license_id = ?", account),
                                                  "subject_type ASC, subject_id ASC, permission_key ASC");
    EXPECT_TRUE(rows);
    return rows ? *rows : std::vector<model::PermissionPolicy>{};
  }
  // Every stored setting but the device token and its expiry, which a renewal changes.
  std::map<std::string, std::string> settingsButToken() {
    auto all = config::GetAllConfigs(db());
    EXPECT_TRUE(all);
    all->erase("pos_device_token");
    all->erase("pos_device_token_expires_at");
    // Masking the value but keeping the key means a comparison of two snapshots still notices a
    // secret setting that appears or vanishes, though not one whose value changed.
    for (auto& [k, v] : *all)
      if (config::isSecretKey(k)) v = "<secret>";  // encrypted afresh at each write
    return *all;
  }
};

TEST_F(ConfigSyncTest, AFullSyncWritesEverySettingInItsForm) {
  cloud_->setAccountData(fullAccountData());
  ASSERT_TRUE(refresh()) << service_->GetSyncStatus().LastError;

  // Settings are stored as text: switches become "true" or "false" and the tax rate has two
  // decimals. Several names differ from the member in the record, such as footerText, which ends
  // up in invoice_footer.
  const std::map<std::string, std::string> expected = {
      {"license_id", "1001"},
      {"license_device_id", "device-42"},  // trimmed
      {"backup_server_url", "https://backup.example.test"},
      {"branch_id", "branch-7"},
      {"branch_name", " Marina Café "},  // untrimmed
      {"branch_address1", "12 Marina Walk"},
      {"branch_address2", ""},
      {"branch_city", "Dubai"},
      {"branch_state", "Dubai"},
      {"branch_country", "AE"},
      {"branch_zip", "00000"},
      {"branch_phone1", "+971 4 555 0100"},
      {"branch_phone2", "+971 4 555 0102"},
      {"branch_whatsapp", "+971 50 555 0100"},
      {"branch_email", "hello@example.test"},
      {"branch_website", "https://example.test"},
      {"branch_logo", "https://example.test/logo.png"},
      {"branch_currency", "AED"},
      {"branch_language", "en"},
      {"branch_opening_time", "08:00"},
      {"branch_closing_time", "23:00"},
      {"enable_tax", "true"},
      {"tax_name", "VAT"},
      {"tax_number", "100000000000003"},
      {"tax_number_label", "TRN"},
      {"tax_rate", "7.50"},
      {"tax_method", "inclusive"},
      {"tenant_id", "tenant-9"},
      {"tenant_name", "Marina Group"},
      {"currency_multiplier", "1000"},
      {"shop_type", "restaurant"},
      {"layout_type", "grid"},
      {"invoice_prefix", "MC"},
      {"invoice_title", "Tax Invoice"},
      {"invoice_footer", "Thank you"},
      {"show_item_code", "true"},
      {"show_pay_method", "false"},
      {"show_barcode", "true"},
      {"show_cashier_name", "false"},
      {"show_terminal_name", "true"},
      {"show_title", "false"},
      {"show_logo", "true"},
      {"show_email", "false"},
      {"show_bottom_branding", "true"},
      {"allow_manual_price_change", "true"},
      {"allow_discount", "false"},
      {"enable_prod_level_discount", "true"},
      {"enable_invoice_discount", "false"},
      {"inventory_enabled_by_default", "true"},
      {"allow_negative_inventory", "false"},
      {"system_language", "en"},
      {"secondary_language", "ar"},
      {"show_sec_lang_in_receipt", "true"},
      {"show_sec_lang_in_receipt_items", "false"},
      {"backup_enabled", "true"},
  };
  // Non-fatal checks, each labelled with its key, so one run lists every setting that is wrong.
  for (const auto& [key, value] : expected) EXPECT_EQ(stored(key), value) << key;

  // Secrets are encrypted at rest; the cache holds them plain for the clients.
  EXPECT_TRUE(stored("pos_device_token").starts_with("enc:v1:"));
  // The fake cloud issues the token during the run, so it is compared with the last one issued and
  // not with a constant.
  EXPECT_EQ(config::GetPOSDeviceToken(), cloud_->lastIssuedToken());
  EXPECT_EQ(stored("pos_device_token_expires_at"), "2099-01-01T00:00:00Z");
  EXPECT_TRUE(stored("backup_device_secret").starts_with("enc:v1:"));
  EXPECT_EQ(config::GetBackupDeviceSecret(), "s3cret");
  EXPECT_EQ(config::GetBackupServerURL(), "https://backup.example.test");
  EXPECT_EQ(config::GetCurrencyMultiplier(), 1000);

  // The renewal carried the API key and no bearer yet; the account request the renewed token.
  auto sent = cloud_->requests();
  // A full run is exactly two requests, the renewal and then the account record. The size is
  // asserted fatally because the lines below index into the list.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/v1/pos/auth/refresh");
  EXPECT_EQ(sent[0].body, "{}");
  EXPECT_EQ(sent[0].header("x-api-key"), kApiKey);
  EXPECT_FALSE(sent[0].has("Authorization"));
  EXPECT_EQ(sent[1].target, "/v1/pos/1001");
  // The token obtained by the first request must already be in use for the second one of the same
  // run.
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + cloud_->lastIssuedToken());

  const service::SyncStatus status = service_->GetSyncStatus();
  EXPECT_TRUE(status.Active);
  EXPECT_FALSE(status.RefreshInFlight);
  EXPECT_EQ(status.LastError, "");
  ASSERT_TRUE(status.LastSuccessAt && status.LastAttemptAt);
  // The attempt time is not older than the success time even after a single run, so it cannot be a
  // stamp taken only at the start, unless both fall on the same clock reading.
  EXPECT_GE(*status.LastAttemptAt, *status.LastSuccessAt);
}

// Each case changes one member of a full account record on a second synchronisation
// and checks the settings whose condition it decides.
TEST_F(ConfigSyncTest, ConditionsOfTheSettings) {
  // The function edits a fresh copy of the full record, and the map lists only the settings that
  // the edit decides.
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::map<std::string, std::string> expected;
  };
  // Filled by the device token case when its change runs, and read again in the loop below. It is
  // captured by reference, so it has to be declared before the table and outlive it.
  std::string answerToken;
  // The footer cases mark the difference between no value and an empty one: null or absent leaves
  // "Thank you" in place, while "" overwrites it. The branch name is stricter, as a blank one is
  // ignored, whereas an empty branch id is written.
  const std::vector<Case> cases = {
      {"currency multiplier 0 keeps the stored one",
       [](Json& d) { d["license"]["licenseConfigs"]["currencyMultiplier"] = 0; },
       {{"currency_multiplier", "1000"}}},
      {"a currency multiplier over the limit is not stored",
       [](Json& d) { d["license"]["licenseConfigs"]["currencyMultiplier"] = 100001; },
       {{"currency_multiplier", "1000"}, {"shop_type", "restaurant"}}},
      {"a null footer keeps the stored one",
       [](Json& d) { d["license"]["licenseConfigs"]["footerText"] = nullptr; },
       {{"invoice_footer", "Thank you"}}},
      {"an absent footer keeps the stored one",
       [](Json& d) { d["license"]["licenseConfigs"].erase("footerText"); },
       {{"invoice_footer", "Thank you"}}},
      {"an empty footer is stored",
       [](Json& d) { d["license"]["licenseConfigs"]["footerText"] = ""; },
       {{"invoice_footer", ""}}},
      {"a blank branch name keeps the stored one",
       [](Json& d) { d["license"]["branch"]["name"] = "   "; },
       {{"branch_name", " Marina Café "}}},
      {"an empty branch id is stored", [](Json& d) { d["license"]["branch"]["id"] = ""; }, {{"branch_id", ""}}},
      {"a whole tax rate gets two decimals",
       [](Json& d) { d["license"]["branch"]["taxRate"] = 5; },
       {{"tax_rate", "5.00"}}},
      {"tax off is false", [](Json& d) { d["license"]["branch"]["enableTax"] = false; }, {{"enable_tax", "false"}}},
      {"null backup access clears both backup settings",
       [](Json& d) { d["backupAccess"] = nullptr; },
       {{"backup_server_url", ""}, {"backup_device_secret", ""}}},
      {"absent backup access clears both backup settings",
       [](Json& d) { d.erase("backupAccess"); },
       {{"backup_server_url", ""}, {"backup_device_secret", ""}}},
      {"disabled backup access clears, then stores a given address",
       [](Json& d) {
         // Both settings are emptied first because access is disabled. The address that is given
         // is then stored without its surrounding blanks, and the secret stays empty because none
         // is given.
         d["backupAccess"] = {{"enabled", false}, {"baseUrl", " https://other.test "}};
       },
       {{"backup_server_url", "https://other.test"}, {"backup_device_secret", ""}}},
      {"an account id given as text", [](Json& d) { d["license"]["id"] = "1001"; }, {{"license_id", "1001"}}},
      {"account id 0 keeps the stored one", [](Json& d) { d["license"]["id"] = 0; }, {{"license_id", "1001"}}},
      {"a device token of the answer replaces the renewed one",
       [&](Json& d) {
         // This token is issued before the second synchronisation, whose renewal then obtains yet
         // another one. Finding this one in the cache afterwards therefore shows that the account
         // answer had the last word. The blanks around it must be trimmed.
         answerToken = cloud_->issueToken();
         d["deviceToken"] = " " + answerToken + " ";
         d["deviceTokenExpiresAt"] = "2030-01-01T00:00:00Z";
       },
       {{"pos_device_token_expires_at", "2030-01-01T00:00:00Z"}}},
      {"members of the wrong type are read as empty",
       [](Json& d) {
         // Text is not converted to a number or a switch here, so "7.5" gives "0.00" and "true"
         // gives "false", and the number 12 gives an empty city. The run still succeeds and the
         // country is kept. The account id is more lenient and accepts "1001" as text.
         d["license"]["branch"]["taxRate"] = "7.5";
         d["license"]["branch"]["enableTax"] = "true";
         d["license"]["branch"]["city"] = 12;
       },
       {{"tax_rate", "0.00"}, {"enable_tax", "false"}, {"branch_city", ""}, {"branch_country", "AE"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain synchronisation first puts the known values back, so a case that expects the stored
    // value to be kept does not depend on the case before it. Without it, the empty footer of one
    // case would still be there in the next.
    cloud_->setAccountData(fullAccountData());
    ASSERT_TRUE(refresh());
    Json data = fullAccountData();
    c.change(data);
    cloud_->setAccountData(data);
    ASSERT_TRUE(refresh()) << service_->GetSyncStatus().LastError;
    for (const auto& [key, value] : c.expected) EXPECT_EQ(stored(key), value) << key;
    // The token cannot be listed in the expected map: it is unknown when the table is built, and
    // the stored form is encrypted. It is checked through the cache instead.
    if (data.contains("deviceToken")) {
      EXPECT_EQ(config::GetPOSDeviceToken(), answerToken);
    }
  }
}

TEST_F(ConfigSyncTest, AnAnswerWithoutDeviceIdStopsBeforeBackupAndBranch) {
  cloud_->setAccountData(fullAccountData());
  ASSERT_TRUE(refresh());
  Json data = fullAccountData();
  // A device id made of blanks counts as missing. The other edits are markers: had the run gone on
  // to the backup, branch or staff step, the address would be cleared, the branch renamed or the
  // new member stored.
  data["license"]["deviceId"] = "  ";
  data["license"]["branch"]["name"] = "Renamed";
  data["backupAccess"] = nullptr;
  data["staffs"] = Json::array({{{"id", "new-member"}, {"username", "New"}, {"role", "cashier"}}});
  cloud_->setAccountData(data);

  auto st = refresh();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "cloud account answer has no device id (license.deviceId)");
  // The status shows the same text that the caller receives. The values checked next still come
  // from the first, successful run.
  EXPECT_EQ(service_->GetSyncStatus().LastError, st.error().message());
  EXPECT_EQ(stored("backup_server_url"), "https://backup.example.test");
  EXPECT_EQ(stored("branch_name"), " Marina Café ");
  EXPECT_FALSE(db::first<model::Staff>(db(), db::where("id = ?", "new-member")));
}

// Two synchronisations with different lists show that a member is matched by id and updated in
// place, and that absence from the list changes nothing.
TEST_F(ConfigSyncTest, StaffAreUpsertedWithHashedPinsAndNeverDeleted) {
  Json data = fullAccountData();
  data["staffs"] = Json::array({
      {{"id", "m-1"}, {"username", "Amal"}, {"pin", "1234"}, {"role", "owner"}, {"status", "ACTIVE"}},
      {{"id", "m-2"}, {"username", "Badr"}, {"pin", "5678"}, {"role", "cashier"}, {"status", "active"}},
      {{"id", "m-3"}, {"username", "Chen"}, {"pin", "9999"}, {"role", "waiter"}, {"status", "active"}},
  });
  cloud_->setAccountData(data);
  ASSERT_TRUE(refresh());

  model::Staff amal = staffRow("m-1");
  EXPECT_EQ(amal.licenseId, kAccount);
  EXPECT_EQ(amal.name, "Amal");
  EXPECT_EQ(amal.status, "active");  // lower-cased
  ASSERT_TRUE(amal.pin);
  // "$2" is how a bcrypt hash begins, so the PIN was not stored as plain text.
  EXPECT_TRUE(amal.pin->starts_with("$2"));
  EXPECT_TRUE(security::checkPin(*amal.pin, "1234"));
  // Kept to show below that the same PIN gives a different hash the next time. Two hashes can
  // therefore not be compared as text to tell whether a PIN changed; checkPin has to do it.
  const std::string firstHash = *amal.pin;

  // A column the cloud does not send survives the next synchronisation.
  ASSERT_TRUE(
      db::updateFields<model::Staff>(db(), {db::set("phone", std::string("+971 50 1"))}, db::where("id = ?", "m-2")));

  // The second list covers one rule per member: m-1 is changed but keeps its PIN, m-2 gets an
  // empty PIN, one entry has no id, and m-3 is left out.
  data["staffs"] = Json::array({
      {{"id", "m-1"}, {"username", "Amal R."}, {"pin", "1234"}, {"role", "manager"}, {"status", "Inactive"}},
      {{"id", "m-2"}, {"username", "Badr"}, {"pin", ""}, {"role", "cashier"}, {"status", "active"}},
      {{"username", "No Id"}, {"pin", "1111"}, {"role", "cashier"}, {"status", "active"}},
  });
  cloud_->setAccountData(data);
  ASSERT_TRUE(refresh());

  amal = staffRow("m-1");
  EXPECT_EQ(amal.name, "Amal R.");
  EXPECT_EQ(amal.role, "manager");
  EXPECT_EQ(amal.status, "inactive");
  EXPECT_NE(*amal.pin, firstHash) << "every PIN is hashed afresh";
  EXPECT_TRUE(security::checkPin(*amal.pin, "1234"));

  model::Staff badr = staffRow("m-2");
  // Null and empty both pass because the PIN check treats them alike, as a member with no PIN set.
  EXPECT_TRUE(!badr.pin || badr.pin->empty()) << "an empty PIN clears the stored one";
  EXPECT_EQ(badr.phone, "+971 50 1");

  model::Staff chen = staffRow("m-3");  // missing from the list: kept as it was
  EXPECT_EQ(chen.status, "active");
  EXPECT_TRUE(security::checkPin(*chen.pin, "9999"));

  auto all = db::find<model::Staff>(db());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3u) << "a member without id is not stored";

  // The former PIN of m-2 no longer works after the clearing. The result is an error, not an
  // answer with valid set to false.
  auto err = service_->VerifyStaffPIN(cloud::Context{}, "m-2", "5678");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message(), "staff member has no PIN set");
}

TEST_F(ConfigSyncTest, PoliciesAreReplacedWithNormalisedEffects) {
  // A policy of another account is never touched.
  model::PermissionPolicy other{
      .licenseId = 7, .subjectType = "role", .subjectId = "cashier", .permissionKey = "orders.read", .effect = "deny"};
  // Inserted straight into the table, next to the rows the synchronisation manages. It must
  // survive each replacement below, including the one with an empty list.
  ASSERT_TRUE(db::insert(db(), other));

  Json data = fullAccountData();
  data["permissionPolicies"] = Json::array({
      {{"subjectType", "role"}, {"subjectId", "cashier"}, {"permissionKey", "orders.refund"}, {"effect", " ALLOW "}},
      {{"subjectType", "staff"}, {"subjectId", "m-1"}, {"permissionKey", "orders.read"}, {"effect", "Deny"}},
      {{"subjectType", "role"}, {"subjectId", "waiter"}, {"permissionKey", "tables.manage"}, {"effect", "maybe"}},
  });
  cloud_->setAccountData(data);
  // Lives until the end of the test, so it also collects the warning of the second
  // synchronisation.
  LogCapture log;
  ASSERT_TRUE(refresh());

  // The sorted order differs from the order sent: role/cashier, role/waiter, then staff/m-1. "
  // ALLOW " is trimmed and lower-cased to "allow", and "Deny" becomes "deny".
  auto rows = policies();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].subjectId, "cashier");
  EXPECT_EQ(rows[0].effect, "allow");
  EXPECT_EQ(rows[1].subjectId, "waiter");
  EXPECT_EQ(rows[1].effect, "deny") << "an unknown effect never grants";
  EXPECT_EQ(rows[2].subjectType, "staff");
  EXPECT_EQ(rows[2].effect, "deny");
  EXPECT_TRUE(log.contains(R"(Unknown permission effect "maybe")"));

  // The same subject and key twice: the replacement fails, the old set stays and the
  // synchronisation still succeeds.
  data["permissionPolicies"] = Json::array({
      {{"subjectType", "role"}, {"subjectId", "cashier"}, {"permissionKey", "orders.read"}, {"effect", "deny"}},
      {{"subjectType", "role"}, {"subjectId", "cashier"}, {"permissionKey", "orders.read"}, {"effect", "allow"}},
  });
  cloud_->setAccountData(data);
  ASSERT_TRUE(refresh());
  // The three rows of the first list are still there, so the replacement happens as a whole or not
  // at all. If the old rows were removed and the duplicate then failed without undoing that, none
  // or one would remain.
  EXPECT_EQ(policies().size(), 3u);
  EXPECT_TRUE(log.contains("Warning: Failed to sync permission policies for license 1001: "));
  // Trouble with the policies is only logged. It does not count as a failed synchronisation, so
  // the status stays without an error.
  EXPECT_EQ(service_->GetSyncStatus().LastError, "");

  // An empty list removes every policy of the account.
  data["permissionPolicies"] = Json::array();
  cloud_->setAccountData(data);
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(policies().empty());
  EXPECT_EQ(policies(7).size(), 1u);
}

TEST_F(ConfigSyncTest, ConcurrentRefreshesShareOneRun) {
  cloud_->setAccountData(fullAccountData());
  constexpr int kCallers = 6;
  // Sized before the threads start, so each caller writes its own element without a lock. The
  // elements are read only after all threads have been joined.
  std::vector<std::string> results(kCallers);
  // The first caller starts a run that waits on the cloud; the others arrive meanwhile.
  auto refreshTogether = [&] {
    // The stall is the time the other callers have to join the run. It has to be long enough for
    // five threads to start, yet below the service's cloud limit of 3 s, or the run would fail by
    // itself.
    cloud_->stallNext(std::chrono::milliseconds(1500), Route::Refresh);
    std::vector<std::thread> callers;
    auto call = [&](int i) {
      auto st = refresh();
      results[i] = st ? "ok" : st.error().message();
    };
    callers.emplace_back(call, 0);
    // Once the request has arrived, the first run is certainly in progress and the others cannot
    // start one of their own. The check is non-fatal on purpose: a fatal one would leave the
    // lambda before the join, and destroying a running std::thread ends the process.
    EXPECT_TRUE(eventually([&] { return cloud_->count(Route::Refresh) > 0; })) << "the refresh never reached the cloud";
    EXPECT_TRUE(service_->GetSyncStatus().RefreshInFlight);
    for (int i = 1; i < kCallers; ++i) callers.emplace_back(call, i);
    for (auto& t : callers) t.join();
  };

  refreshTogether();
  for (const auto& r : results) EXPECT_EQ(r, "ok");
  // Six callers caused one renewal and one account request, so the five late ones waited for the
  // result instead of synchronising again.
  EXPECT_EQ(cloud_->count(Route::Refresh), 1u);
  EXPECT_EQ(cloud_->count(Route::Account), 1u);
  EXPECT_FALSE(service_->GetSyncStatus().RefreshInFlight);

  // Joined callers share a failure too, and a call after the run starts a new one.
  cloud_->clearRequests();
  // Only the account request fails. The stalled renewal still succeeds, so the callers have time
  // to join before the error occurs.
  cloud_->failNext(503, R"({"success":false,"message":"maintenance"})", Route::Account);
  refreshTogether();
  for (const auto& r : results)
    EXPECT_EQ(r, "failed to fetch cloud configs: API error (status 503): Request returned an error");
  // The joined callers did not retry after the failure. The call that follows is a new run and
  // raises the count to two.
  EXPECT_EQ(cloud_->count(Route::Refresh), 1u);
  ASSERT_TRUE(refresh());
  EXPECT_EQ(cloud_->count(Route::Refresh), 2u);
}

// Every way a synchronisation can fail leaves the stored settings as they were and
// shows the error in the status; no secret reaches an error text or a log line.
TEST_F(ConfigSyncTest, AFailedSyncKeepsTheSettingsAndShowsTheError) {
  // Returned text and status text are kept apart because a refused account request reaches the
  // caller with the prefix "failed to fetch cloud configs: ", which the status leaves out.
  struct Case {
    std::string name;
    std::function<void(FakeCloud&)> arrange;
    std::string returned;
    std::string lastError;  // empty: the same as returned
  };
  // The steps treat the cloud's own message differently. A refused renewal passes it on, trimmed,
  // while an account request with an error status reports only the status, so "nope" never shows.
  // An account answer with success false passes its message on, or a fixed text when that is
  // empty.
  const std::vector<Case> cases = {
      {"renewal refused",
       [](FakeCloud& f) {
         f.failNext(401, R"({"success":false,"message":" Device is blocked ","code":"BLOCKED"})", Route::Refresh);
       },
       "Device is blocked", ""},
      {"renewal refused without a message", [](FakeCloud& f) { f.failNext(500, "", Route::Refresh); },
       "Request returned an error", ""},
      {"renewal answered with a page", [](FakeCloud& f) { f.answerNonJsonNext(Route::Refresh); },
       "cloud refresh returned empty device token", ""},
      {"account refused",
       [](FakeCloud& f) { f.failNext(404, R"({"success":false,"message":"nope"})", Route::Account); },
       "failed to fetch cloud configs: API error (status 404): Request returned an error",
       "API error (status 404): Request returned an error"},
      {"account answered with a page", [](FakeCloud& f) { f.answerNonJsonNext(Route::Account); },
       "config refresh rejected by cloud backend", ""},
      {"account rejected with a message",
       [](FakeCloud& f) {
         // Replaces the whole account answer, not just its data. The next round puts a good record
         // back before its first synchronisation.
         f.setAccountAnswer(Json{{"success", false}, {"message", "License suspended"}});
       },
       "License suspended", ""},
      {"account rejected without a message",
       [](FakeCloud& f) {
         f.setAccountAnswer(Json{{"success", false}, {"message", ""}});
       },
       "config refresh rejected by cloud backend", ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_->setAccountData(fullAccountData());
    ASSERT_TRUE(refresh());
    // Taken after a successful run as the reference. The token is left out because an account
    // failure comes after the renewal, which has already changed it.
    const auto before = settingsButToken();
    const auto success = service_->GetSyncStatus().LastSuccessAt;

    c.arrange(*cloud_);
    // Created after the successful run, so the search for secrets below covers the lines of the
    // failing run.
    LogCapture log;
    auto st = refresh();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.returned);

    const service::SyncStatus status = service_->GetSyncStatus();
    EXPECT_EQ(status.LastError, c.lastError.empty() ? c.returned : c.lastError);
    // A failure moves the attempt time but leaves the success time alone, and the service stays
    // active, so a reader of the status can tell how old the settings are.
    EXPECT_EQ(status.LastSuccessAt, success);
    ASSERT_TRUE(status.LastAttemptAt);
    EXPECT_GE(*status.LastAttemptAt, *success);
    EXPECT_FALSE(status.RefreshInFlight);
    EXPECT_TRUE(status.Active);
    EXPECT_EQ(settingsButToken(), before);

    // The token is read after the failed run, so it is the one in use at that moment, including a
    // token renewed just before the account request failed.
    for (const std::string& secret : {std::string(kApiKey), config::GetPOSDeviceToken(), std::string("s3cret")}) {
      EXPECT_EQ(st.error().message().find(secret), std::string::npos);
      for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(ConfigSyncTest, AStalledOrUnreachableCloudGivesUpAndKeepsTheSettings) {
  cloud_->setAccountData(fullAccountData());
  ASSERT_TRUE(refresh());
  const auto before = settingsButToken();

  // The service's cloud limit is 3 s here (15 s in the server).
  cloud_->stallNext(std::chrono::milliseconds(10000), Route::Account);
  const auto start = std::chrono::steady_clock::now();
  auto st = refresh();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(st);
  // Only the beginning is compared, because the rest is the detail of the failed request.
  EXPECT_TRUE(st.error().message().starts_with("failed to fetch cloud configs: request failed: "))
      << st.error().message();
  EXPECT_LT(took, std::chrono::milliseconds(8000));
  EXPECT_TRUE(service_->GetSyncStatus().LastError.starts_with("request failed: "));
  EXPECT_EQ(settingsButToken(), before);

  // No cloud at all: nothing listens on the address any more.
  const int closedPort = freeLoopbackPort();
  // In force before the second service is built and until the end of the test, so both its
  // construction and its refresh see the closed port.
  ScopedEnv nowhere("CLOUD_API_URL", fmt::format("http://127.0.0.1:{}/v1", closedPort).c_str());
  // A second service on the same database, with a status of its own. The settings written by the
  // first one must survive its failure.
  auto offline = service::NewConfigService(db(), *staffRepo_, throttle_, std::chrono::milliseconds(3000));
  st = offline->RefreshConfigs(cloud::Context{});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("failed to refresh device session: request failed: "))
      << st.error().message();
  // A failed renewal puts the full text in the status, prefix included, unlike the failed account
  // request above.
  EXPECT_EQ(offline->GetSyncStatus().LastError, st.error().message());
  EXPECT_EQ(settingsButToken(), before);
}

TEST_F(ConfigSyncTest, TheStatusStartsEmptyAndTheSnapshotHidesSecrets) {
  service::SyncStatus fresh = service_->GetSyncStatus();
  EXPECT_FALSE(fresh.Active);
  EXPECT_FALSE(fresh.LastAttemptAt);
  EXPECT_FALSE(fresh.LastSuccessAt);
  EXPECT_EQ(fresh.LastError, "");
  EXPECT_FALSE(fresh.RefreshInFlight);

  cloud_->setAccountData(fullAccountData());
  ASSERT_TRUE(refresh());
  auto configs = service_->GetConfigs();
  ASSERT_TRUE(configs);
  // The keys must be missing altogether, not present with a blank or masked value. The expiry of
  // the token is withheld together with the token.
  for (const char* hidden :
       {"cloud_api_key", "pos_device_token", "pos_device_token_expires_at", "backup_device_secret"}) {
    EXPECT_FALSE(configs->contains(hidden)) << hidden;
  }
  EXPECT_EQ(configs->at("branch_id"), "branch-7");
  EXPECT_EQ(configs->at("db_version"), "16");
}

TEST_F(ConfigSyncTest, PinCheck) {
  // Writes the row directly, because a synchronisation would hash the PIN and could not leave a
  // plain one behind. The fatal check inside leaves only this lambda, not the test.
  auto seed = [&](const std::string& id, std::optional<std::string> pin, const std::string& status,
                  int64_t account = kAccount) {
    model::Staff s;
    s.id = id;
    s.licenseId = account;
    s.name = "Member " + id;
    s.role = "cashier";
    s.status = status;
    s.pin = std::move(pin);
    ASSERT_TRUE(db::insert(db(), s));
  };
  seed("hashed", *security::hashPin("2468"), "active");
  seed("plain", std::string("1357"), "active");
  seed("no-pin", std::nullopt, "active");
  seed("empty-pin", std::string(""), "active");
  seed("inactive", *security::hashPin("2468"), "suspended");
  // Has an active status and the right PIN but belongs to another account. It must get the same
  // answer as an unknown id.
  seed("elsewhere", *security::hashPin("2468"), "active", 2002);

  // A wrong PIN is a normal answer with valid false. The error text is for members that cannot be
  // checked at all.
  struct Case {
    std::string staffId, pin;
    std::string error;  // empty: no error
    bool valid = false;
  };
  // The order matters for "plain": the wrong guess must come before the right one, since the match
  // replaces the stored PIN with a hash. The one wrong guess for "hashed" is counted again in the
  // throttle check below, so another one here would shift that number.
  const std::vector<Case> cases = {
      {"hashed", "2468", "", true},
      {"hashed", "0000", "", false},
      {"plain", "0000", "", false},
      {"unknown", "2468", "staff member not found"},
      {"elsewhere", "2468", "staff member not found"},
      {"no-pin", "2468", "staff member has no PIN set"},
      {"empty-pin", "2468", "staff member has no PIN set"},
      {"inactive", "2468", "staff member is inactive"},
      {"plain", "1357", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.staffId + "/" + c.pin);
    auto got = service_->VerifyStaffPIN(cloud::Context{}, c.staffId, c.pin);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->valid, c.valid);
    // The member's data is handed out only with a correct PIN.
    EXPECT_EQ(got->staff.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(got->staff->id, c.staffId);
      EXPECT_FALSE(got->staff->pin) << "the PIN never leaves the service";
    }
  }
  // The plain PIN that matched is stored hashed now; the wrong guess before stored nothing.
  model::Staff plain = *db::first<model::Staff>(db(), db::where("id = ?", "plain"));
  EXPECT_TRUE(plain.pin->starts_with("$2"));
  EXPECT_TRUE(security::checkPin(*plain.pin, "1357"));

  // Wrong guesses are throttled per member; once locked out, the right PIN is refused too.
  int wrong = 0;
  // Counts the wrong guesses that still get a normal answer, and stops at the first error. The
  // bound of 10 only ends the loop if no lock-out comes, and it must not be lower than maxFailures
  // - 1.
  for (; wrong < 10; ++wrong) {
    auto r = service_->VerifyStaffPIN(cloud::Context{}, "hashed", "0000");
    if (!r) break;
    EXPECT_FALSE(r->valid);
  }
  // With a maxFailures of 5, for example, the guess in the table is the first, four more are
  // answered here, and the next call is refused, which leaves the counter at 4.
  EXPECT_EQ(wrong, throttle_->options().maxFailures - 1) << "one wrong guess was made above";
  auto locked = service_->VerifyStaffPIN(cloud::Context{}, "hashed", "2468");
  ASSERT_FALSE(locked);
  // The lock-out is recognised by its kind and not by its text, which sets it apart from the other
  // errors of the PIN check.
  EXPECT_TRUE(service::isPinThrottled(locked.error()));
}

}  // namespace
}  // namespace norvale::testing

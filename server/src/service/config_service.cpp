/*
 * Brings the settings, staff and permission policies of the account from the cloud into the local
 * stores, and answers questions about them. A refresh renews the device session, fetches the
 * account answer, decodes it and writes it in a fixed order: settings the server depends on first,
 * where a failed write ends the run, then the best-effort ones, then staff and policies. Each
 * stage reports to syncState_, which syncMu_ guards and GetSyncStatus copies out. The PIN check
 * works on the staff rows a refresh has stored and shares its attempt counter with sign-in.
 */
#include "service/config_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "config/config_store.h"
#include "core/log.h"
#include "core/text.h"
#include "security/crypto.h"
#include "security/password.h"

namespace norvale::service {
namespace {

using db::Json;

// Compared exactly, which works for rows from the cloud because syncStaff stores the status in
// lower case.
constexpr const char* kActiveStatus = "active";

using text::isBlank;
std::string trimSpace(std::string_view s) { return text::trim(s); }

std::string lowerCase(std::string s) { return text::lower(std::move(s)); }

const char* boolText(bool v) { return v ? "true" : "false"; }

bool accountConfigured() { return config::GetLicenseID().has_value(); }

// The stored form of a policy effect from the cloud: "allow" or "deny". Anything
// else is stored as "deny", so that a damaged value can never grant a key.
std::string policyEffect(const CloudPermissionPolicy& p) {
  // Trimming and lower-casing come first, so " Allow " is stored as "allow" and does not fall
  // through to "deny".
  std::string effect = lowerCase(trimSpace(p.effect));
  if (effect == "allow" || effect == "deny") return effect;
  log::info("Warning: Unknown permission effect {:?} for {} {:?} key {:?} from the cloud; stored as deny", p.effect,
            p.subjectType, p.subjectId, p.permissionKey);
  return "deny";
}

// Writes the settings of one account answer, in their fixed order. A write whose
// failure `stops` ends the synchronisation with "<what>: <cause>"; the others are
// written on a best-effort basis.
class SettingsWriter {
 public:
  explicit SettingsWriter(db::Db db) : db_(db) {}

  Status stops(const char* key, const std::string& value, const char* what) {
    if (auto st = config::UpdateConfig(db_, key, value); !st) return fail(st.error().wrap(what));
    return ok();
  }
  void ignored(const char* key, const std::string& value) { (void)config::UpdateConfig(db_, key, value); }
  // The explicit std::string is needed: a bare const char* converts to bool more readily than to
  // std::string, so the call would pick this same overload again and never end. For the same
  // reason a text literal passed as a value would be stored as "true"; wrap it in std::string.
  void ignored(const char* key, bool value) { ignored(key, std::string(boolText(value))); }

 private:
  db::Db db_;
};

}  // namespace

// The cloud client is built once with `cloudTimeout` and serves both requests of a refresh.
ConfigService::ConfigService(db::Db db, repository::StaffRepository& staffRepo,
                             std::shared_ptr<PinThrottle> pinThrottle, std::chrono::milliseconds cloudTimeout)
    : db_(db),
      client_(cloud::NewClient(cloudTimeout)),
      staffRepo_(staffRepo),
      permissionRepo_(repository::NewPermissionRepository(db)),
      pinThrottle_(pinThrottle ? std::move(pinThrottle) : std::make_shared<PinThrottle>(db)) {}

// The id is read before the run and only addresses the request. The run may store another id,
// taken from the answer, and files staff and policies under that one.
Status ConfigService::RefreshConfigs(const cloud::Context& ctx) {
  const int64_t licenseId = config::GetLicenseID().value_or(0);
  return syncGroup_.Do(kConfigRefreshKey, [&] { return runRefresh(ctx, licenseId); }).value;
}

// Every failing step records its error in the sync state before it returns, so GetSyncStatus shows
// the reason even if the caller drops the result. Settings written before a failure stay written.
Status ConfigService::runRefresh(const cloud::Context& ctx, int64_t licenseId) {
  setSyncAttempt(true);
  // The last word on every way out: the run is over.
  struct Finish {
    // Runs after setSyncError or setSyncSuccess. It stamps LastAttemptAt a second time, so after a
    // run that field holds the end of the run, not its start. It passes no error, so the LastError
    // just recorded survives.
    ConfigService* self;
    ~Finish() { self->setSyncAttempt(false); }
  } finish{this};

  if (auto st = refreshDeviceSession(ctx); !st) {
    setSyncError(st.error());
    return st;
  }

  Json answer;
  if (auto got = client_.request(ctx, "GET", fmt::format("/pos/{}", licenseId), nullptr, &answer); !got) {
    const Error cause = got.error().toError();
    // The sync state keeps the bare cause, while the caller gets it with "failed to fetch cloud
    // configs" in front.
    setSyncError(cause);
    return fail(cause.wrap("failed to fetch cloud configs"));
  }

  const CloudVerifyResponse verify = decodeVerifyResponse(answer);
  // A request that went through can still carry a refusal. Nothing has been written from the
  // account answer at this point, so the stored settings stay as they were.
  if (!verify.success) {
    const Error refused(verify.message.empty() ? std::string("config refresh rejected by cloud backend")
                                               : verify.message);
    setSyncError(refused);
    return fail(refused);
  }

  if (auto st = syncCloudData(verify); !st) {
    setSyncError(st.error());
    return st;
  }
  setSyncSuccess();
  return ok();
}

// Stores a renewed device token, and its expiry if one is given. A refusal the cloud answered with
// a status and body is translated by parseCloudAPIError and returned without a prefix; other
// failures, which have no such answer, get "failed to refresh device session" in front.
Status ConfigService::refreshDeviceSession(const cloud::Context& ctx) {
  const Json empty = Json::object();
  Json answer;
  if (auto got = client_.request(ctx, "POST", "/pos/auth/refresh", &empty, &answer); !got) {
    if (const cloud::ErrorResponse* refused = got.error().errorResponse()) {
      return fail(cloud::parseCloudAPIError(refused->StatusCode, refused->Body, refused->Message).toError());
    }
    return fail(got.error().toError().wrap("failed to refresh device session"));
  }

  const CloudDeviceTokenResponse renewed = decodeDeviceTokenResponse(answer);
  // Trimmed before the test, so a token of blanks is refused and the stored one is not
  // overwritten.
  const std::string token = trimSpace(renewed.deviceToken);
  if (token.empty()) return fail("cloud refresh returned empty device token");
  if (auto st = config::UpdateConfig(db_, config::kPOSDeviceToken, token); !st)
    return fail(st.error().wrap("persist pos device token"));

  if (const std::string expiry = trimSpace(renewed.deviceTokenExpiresAt); !expiry.empty()) {
    if (auto st = config::UpdateConfig(db_, "pos_device_token_expires_at", expiry); !st)
      return fail(st.error().wrap("persist pos device token expiry"));
  }
  return ok();
}

// The checked writes stand before the best-effort ones, so a failure among them returns before any
// display setting, staff row or policy is touched. The writes are separate: those already made are
// not taken back.
Status ConfigService::syncCloudData(const CloudVerifyResponse& answer) {
  const CloudLicense& license = answer.license;
  const CloudBranch& branch = license.branch;
  const LicenseConfigs& cfg = license.licenseConfigs;
  const int64_t accountId = license.id;
  SettingsWriter w(db_);

  // An id of 0 means the answer held no readable one; the stored license id is then kept.
  if (accountId != 0) NV_TRY(w.stops(config::kLicenseID, std::to_string(accountId), "persist license id"));

  const std::string token = trimSpace(answer.deviceToken);
  // The answer may leave the token out, since refreshDeviceSession has just stored one. The run
  // fails only if neither the answer nor the store has a token.
  if (!token.empty()) {
    NV_TRY(w.stops(config::kPOSDeviceToken, token, "persist pos device token"));
    if (const std::string expiry = trimSpace(answer.deviceTokenExpiresAt); !expiry.empty())
      NV_TRY(w.stops("pos_device_token_expires_at", expiry, "persist pos device token expiry"));
  } else if (isBlank(config::GetPOSDeviceToken())) {
    return fail("Cloud Sync Missing Device Token");
  }

  const std::string deviceId = trimSpace(license.deviceId);
  if (deviceId.empty()) return fail("cloud account answer has no device id (license.deviceId)");
  // The same key as kLicenseDeviceID in backup_service.h; the two spellings must stay equal.
  NV_TRY(w.stops("license_device_id", deviceId, "persist license device id"));

  const auto& backup = answer.backupAccess;
  if (!backup || !backup->enabled) {
    NV_TRY(w.stops(config::kBackupServerURL, "", "clear backup server url"));
    NV_TRY(w.stops(config::kBackupDeviceSecret, "", "clear backup device secret"));
  }
  if (backup && !backup->baseUrl.empty())
    NV_TRY(w.stops(config::kBackupServerURL, trimSpace(backup->baseUrl), "persist backup server url"));
  if (backup && !backup->deviceSecret.empty())
    NV_TRY(w.stops(config::kBackupDeviceSecret, trimSpace(backup->deviceSecret), "persist backup device secret"));

  // The branch id is written even when empty, but a blank name leaves the stored name in place.
  NV_TRY(w.stops("branch_id", branch.id, "persist branch id"));
  if (!isBlank(branch.name)) NV_TRY(w.stops("branch_name", branch.name, "persist branch name"));

  // Empty values are written as well, so a member the answer leaves out clears its stored setting.
  // The multiplier and the footer below are the exceptions.
  w.ignored("branch_address1", branch.address1);
  w.ignored("branch_address2", branch.address2);
  w.ignored("branch_city", branch.city);
  w.ignored("branch_state", branch.state);
  w.ignored("branch_country", branch.country);
  w.ignored("branch_zip", branch.zip);
  w.ignored("branch_phone1", branch.phone1);
  w.ignored("branch_phone2", branch.phone2);
  w.ignored("branch_whatsapp", branch.whatsapp);
  w.ignored("branch_email", branch.email);
  w.ignored("branch_website", branch.website);
  w.ignored("branch_logo", branch.logo);
  w.ignored("branch_currency", branch.currency);
  w.ignored("branch_language", branch.language);
  // The backup schedule reads both times under these keys, declared in backup_service.h as
  // kBranchOpeningTime and kBranchClosingTime.
  w.ignored("branch_opening_time", branch.openingTime);
  w.ignored("branch_closing_time", branch.closingTime);
  w.ignored("enable_tax", branch.enableTax);
  w.ignored("tax_name", branch.taxName);
  w.ignored("tax_number", branch.taxNumber);
  w.ignored("tax_number_label", branch.taxNumberLabel);
  // Two decimals at all times: 7.5 is stored as "7.50" and a missing rate as "0.00".
  w.ignored("tax_rate", fmt::format("{:.2f}", branch.taxRate));
  w.ignored("tax_method", branch.taxMethod);
  w.ignored("tenant_id", branch.tenant.id);
  w.ignored("tenant_name", branch.tenant.name);
  // A missing or unreadable multiplier decodes as 0, so only a positive one replaces the stored
  // value.
  if (cfg.currencyMultiplier > 0) w.ignored(config::kCurrencyMultiplier, std::to_string(cfg.currencyMultiplier));
  w.ignored("shop_type", cfg.shopType);
  w.ignored("layout_type", cfg.layoutType);
  w.ignored("invoice_prefix", cfg.invoicePrefix);
  w.ignored("invoice_title", cfg.invoiceTitle);
  if (cfg.footerText) w.ignored("invoice_footer", *cfg.footerText);
  w.ignored("show_item_code", cfg.showItemCode);
  w.ignored("show_pay_method", cfg.showPayMethod);
  w.ignored("show_barcode", cfg.showBarcode);
  w.ignored("show_cashier_name", cfg.showCashierName);
  w.ignored("show_terminal_name", cfg.showTerminalName);
  w.ignored("show_title", cfg.showTitle);
  w.ignored("show_logo", cfg.showLogo);
  w.ignored("show_email", cfg.showEmail);
  w.ignored("show_bottom_branding", cfg.showBottomBranding);
  w.ignored("allow_manual_price_change", cfg.allowManualPriceChange);
  w.ignored("allow_discount", cfg.allowDiscount);
  w.ignored("enable_prod_level_discount", cfg.enableProdLevelDiscount);
  w.ignored("enable_invoice_discount", cfg.enableInvoiceDiscount);
  w.ignored("inventory_enabled_by_default", cfg.inventoryEnabledByDefault);
  w.ignored("allow_negative_inventory", cfg.allowNegativeInventory);
  w.ignored("system_language", cfg.systemLanguage);
  w.ignored("secondary_language", cfg.secondaryLanguage);
  w.ignored("show_sec_lang_in_receipt", cfg.showSecLangInReceipt);
  w.ignored("show_sec_lang_in_receipt_items", cfg.showSecLangInReceiptItems);
  w.ignored("backup_enabled", cfg.backup);

  log::info("persisted cloud configs for license {}", accountId);

  // Both return nothing and only log their failures, so a refresh counts as successful even if
  // some staff or policies could not be saved.
  syncStaff(accountId, answer.staffs);
  syncPolicies(accountId, answer.permissionPolicies);
  return ok();
}

// Saves the members one by one, so one failure does not hold up the rest. Nobody is removed: a
// member missing from the answer is simply not touched.
void ConfigService::syncStaff(int64_t licenseId, const std::vector<CloudStaff>& staffs) {
  for (const CloudStaff& cs : staffs) {
    // A member without an id could never be matched again: each synchronisation
    // would add another copy of them.
    if (isBlank(cs.id)) {
      log::info("Warning: Skipping staff {:?} from the cloud: no id", cs.username);
      continue;
    }
    model::Staff staff;
    staff.id = cs.id;
    staff.licenseId = licenseId;
    staff.name = cs.username;
    staff.role = cs.role;
    staff.status = lowerCase(cs.status);
    // If hashing fails, the PIN stays unset and the member is saved without one; VerifyStaffPIN
    // then answers "staff member has no PIN set" until a later refresh succeeds. The plain PIN is
    // never stored in its place.
    if (!cs.pin.empty()) {
      if (auto hash = security::hashPin(cs.pin)) {
        staff.pin = std::move(*hash);
      } else {
        log::info("Warning: Failed to hash PIN for staff {}: {}", cs.id, hash.error().message());
      }
    }
    // Without a PIN the upsert clears the stored one.
    if (auto st = staffRepo_.Upsert(staff); !st)
      log::info("Warning: Failed to upsert staff {}: {}", cs.id, st.error().message());
  }
}

void ConfigService::syncPolicies(int64_t licenseId, const std::vector<CloudPermissionPolicy>& policies) {
  std::vector<model::PermissionPolicy> rows;
  rows.reserve(policies.size());
  for (const CloudPermissionPolicy& p : policies) {
    model::PermissionPolicy row;
    row.licenseId = licenseId;
    row.subjectType = p.subjectType;
    row.subjectId = p.subjectId;
    row.permissionKey = p.permissionKey;
    row.effect = policyEffect(p);
    rows.push_back(std::move(row));
  }
  // Handed over as one set in a single call, even when it is empty, which is also how a missing
  // list decodes.
  if (auto st = permissionRepo_->ReplaceLicensePolicies(licenseId, std::move(rows)); !st)
    log::info("Warning: Failed to sync permission policies for license {}: {}", licenseId, st.error().message());
}

// Returns a copy made under the shared lock, so readers do not block each other and never see a
// half-written state.
SyncStatus ConfigService::GetSyncStatus() const {
  std::shared_lock lock(syncMu_);
  return syncState_;
}

void ConfigService::setSyncAttempt(bool inFlight, const Error* error) {
  // Looked up before the lock is taken, so syncMu_ is not held during a call into the
  // configuration store. The two setters below keep the same order.
  const bool active = accountConfigured();
  const Time now = Time::now();
  std::unique_lock lock(syncMu_);
  syncState_.Active = active;
  syncState_.LastAttemptAt = now;
  syncState_.RefreshInFlight = inFlight;
  if (error) syncState_.LastError = error->message();
}

// Leaves LastSuccessAt alone, so the status can show a failure together with the time of the last
// good run.
void ConfigService::setSyncError(const Error& error) {
  const bool active = accountConfigured();
  std::unique_lock lock(syncMu_);
  syncState_.Active = active;
  syncState_.RefreshInFlight = false;
  syncState_.LastError = error.message();
}

void ConfigService::setSyncSuccess() {
  const bool active = accountConfigured();
  const Time now = Time::now();
  std::unique_lock lock(syncMu_);
  syncState_.Active = active;
  syncState_.LastSuccessAt = now;
  syncState_.RefreshInFlight = false;
  syncState_.LastError.clear();
}

Result<std::map<std::string, std::string>> ConfigService::GetConfigs() {
  NV_ASSIGN_OR_RETURN(auto configs, config::GetAllConfigs(db_));
  // These secrets must not leave the service; a new secret setting has to be added to this list.
  // Erasing a key that is not stored does nothing.
  for (const char* hidden :
       {config::kCloudAPIKey, config::kPOSDeviceToken, "pos_device_token_expires_at", config::kBackupDeviceSecret}) {
    configs.erase(hidden);
  }
  return configs;
}

Result<std::vector<model::Staff>> ConfigService::GetStaff() {
  NV_ASSIGN_OR_RETURN(auto staff, staffRepo_.FindAllByLicense(config::GetLicenseID().value_or(0)));
  // The stored PINs, hashed or plain, are dropped before the list goes to the caller.
  for (auto& s : staff) s.pin.reset();
  return staff;
}

// Refusals come back as errors, but a wrong PIN is an ordinary answer. An unknown or inactive
// member, or one without a PIN, is turned away before the throttle, so those calls use up no
// attempt.
Result<StaffPinCheck> ConfigService::VerifyStaffPIN(const cloud::Context&, const std::string& staffId,
                                                    const std::string& pin, const std::string& address) {
  const int64_t licenseId = config::GetLicenseID().value_or(0);
  auto found = staffRepo_.FindByIDAndLicense(licenseId, staffId);
  if (!found) {
    if (found.error().isNotFound()) return fail("staff member not found");
    return fail(found.error());
  }
  model::Staff staff = std::move(*found);
  if (!staff.pin || staff.pin->empty()) return fail("staff member has no PIN set");
  // The same refusals as sign-in: an inactive member is refused, and wrong guesses
  // count against the one throttle both share.
  if (staff.status != kActiveStatus) return fail("staff member is inactive");
  // Each attempt counts under two keys, the member and the address it came from.
  const std::string key = PinThrottle::memberKey(licenseId, staff.id);
  const std::string from = PinThrottle::addressKey(address);
  // Counted before the slow comparison, so guesses sent together cannot all pass the check.
  NV_ASSIGN_OR_RETURN(const PinThrottle::Attempt attempt, pinThrottle_->take(key, from));

  const std::string stored = *staff.pin;
  bool match = false;
  if (security::isBcryptHash(stored)) {
    // A bcrypt hash carries its own salt, so it has to be checked by checkPin and cannot be
    // compared as text. The constant-time comparison below keeps the duration from telling how
    // much of a plain PIN was right.
    match = security::checkPin(stored, pin);
  } else if (security::constantTimeEquals(stored, pin)) {
    // A plain PIN of an older store: replaced by its hash; a failure leaves it plain.
    match = true;
    if (auto hash = security::hashPin(pin)) {
      model::Staff upgraded = staff;
      upgraded.pin = std::move(*hash);
      (void)staffRepo_.Upsert(upgraded);
    }
  }

  if (!match) {
    logLockouts("PIN check of staff", staff.id, address, attempt.started);
    return StaffPinCheck{};
  }
  // Tells the throttle that the attempt counted above was a match; without it, correct PINs would
  // keep counting like wrong ones.
  pinThrottle_->matched(attempt);
  staff.pin.reset();
  return StaffPinCheck{true, std::move(staff)};
}

// Pass the throttle that sign-in uses. With a null one the service creates its own.
std::unique_ptr<ConfigService> NewConfigService(db::Db db, repository::StaffRepository& staffRepo,
                                                std::shared_ptr<PinThrottle> pinThrottle,
                                                std::chrono::milliseconds cloudTimeout) {
  return std::make_unique<ConfigService>(db, staffRepo, std::move(pinThrottle), cloudTimeout);
}

}  // namespace norvale::service

/*
 * Keeps server settings in a database table and mirrors a handful of them in one in-memory
 * `Cache`. `Init` fills the cache from the table at start, and the getters then answer from memory
 * without touching the store. `UpdateConfig` writes the table first and the cache second, so a
 * refused write leaves the cached value alone. Secrets are encrypted on the way into the table and
 * decrypted on the way into the cache. Where both mutexes are needed, `g_writeMutex` is taken
 * before `g_mutex`.
 */
#include "config/config_store.h"

#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "core/build_config.h"
#include "core/log.h"
#include "core/text.h"
#include "db/kept.h"
#include "db/orm.h"
#include "model/config.h"
#include "security/secrets.h"

namespace norvale::config {
namespace {

// The initial values are the fallbacks: `Init` starts from a fresh `Cache` and overwrites the
// fields it can load.
struct Cache {
  int64_t licenseId = 0;
  int64_t currencyMultiplier = 100;
  std::string cloudApiKey = build::kDefaultCloudApiKey;
  std::string deviceToken;
  std::string backupServerUrl;
  std::string backupDeviceSecret;
};

// Readers take `g_mutex` only to copy a value out. Writers (Init, UpdateConfig) are
// serialised by `g_writeMutex` and hold `g_mutex` only while they change the cache,
// never while they wait for the store: a request that holds the store inside a
// transaction and reads the account id can then never wait on a writer that waits
// for the store.
std::shared_mutex g_mutex;
std::mutex g_writeMutex;
Cache g_cache;

std::optional<int64_t> parseInt(std::string_view s) { return text::parseInt(s, text::Plus::Allowed); }

// A missing row arrives as an error for which `isNotFound()` is true. Callers must tell it from a
// real store failure, because only a missing row may be answered with an insert. The column name
// is quoted because KEY is a reserved word in some SQL dialects.
Result<model::Config> findRow(db::Db db, const std::string& key) {
  return db::first<model::Config>(db, db::where("`key` = ?", key));
}

// A secret that cannot be decrypted is not used in its encrypted form: it counts as empty.
std::string decryptConfigValue(const std::string& key, const std::string& stored) {
  if (!isSecretKey(key)) return stored;
  auto plain = security::DecryptSecret(stored);
  if (!plain) {
    // The log names the key and the reason, not the stored text.
    log::info("Warning: Failed to decrypt {}: {}", key, plain.error().message());
    return {};
  }
  return *plain;
}

void insertDefault(db::Db db, const std::string& key, const std::string& value) {
  model::Config row{.key = key, .value = value};
  (void)db::insert(db, row);  // a failure is tried again at the next start
}

}  // namespace

// `decryptConfigValue` and `UpdateConfig` both ask here, which keeps reading and writing in step.
// A key added to this list is from then on expected to be encrypted in its existing row as well.
bool isSecretKey(std::string_view key) {
  return key == kCloudAPIKey || key == kPOSDeviceToken || key == kBackupDeviceSecret;
}

// Accepts 1 to 100000, both included: "100" gives 100, while "0", "100001" and "abc" are errors.
// Used for stored rows and for new values, so the two obey the same range.
Result<int64_t> normalizeCurrencyMultiplier(std::string_view text) {
  auto v = parseInt(text);
  if (!v) return fail(fmt::format("parsing {:?}: invalid syntax", text));
  if (*v <= 0) return fail("currency_multiplier must be greater than zero");
  if (*v > 100000) return fail("currency_multiplier is too large");
  return *v;
}

void Init(db::Db db) {
  std::lock_guard writer(g_writeMutex);
  // Filled locally and published in one assignment at the end, so readers see the old settings or
  // the new ones, never a mixture.
  Cache cache;

  if (auto row = findRow(db, kLicenseID); row) {
    if (auto v = parseInt(row->value)) cache.licenseId = *v;
  } else if (row.error().isNotFound()) {
    // Stores the 0 that `GetLicenseID` reports as no account.
    insertDefault(db, kLicenseID, "0");
  } else {
    log::info("Warning: Failed to load license_id configuration: {}", row.error().message());
  }

  if (auto row = findRow(db, kCurrencyMultiplier); row) {
    if (auto v = normalizeCurrencyMultiplier(row->value); v) {
      cache.currencyMultiplier = *v;
    } else {
      // The bad row is left as it is; only the cached value falls back to 100.
      log::info("Warning: Invalid currency_multiplier {:?}, defaulting to 100: {}", row->value, v.error().message());
    }
  } else if (row.error().isNotFound()) {
    insertDefault(db, kCurrencyMultiplier, "100");
  } else {
    log::info("Warning: Failed to load currency_multiplier config: {}", row.error().message());
  }

  if (auto row = findRow(db, kCloudAPIKey); row) {
    cache.cloudApiKey = decryptConfigValue(kCloudAPIKey, row->value);
  } else if (row.error().isNotFound()) {
    // The default key is encrypted before it is stored. If encryption fails, no row is written and
    // the cache still holds the default for this run.
    if (auto enc = security::EncryptSecret(cache.cloudApiKey)) insertDefault(db, kCloudAPIKey, *enc);
  } else {
    log::info("Warning: Failed to load cloud_api_key config: {}", row.error().message());
  }

  // These three settings are optional: a missing row leaves the cached text empty and creates
  // nothing.
  if (auto row = findRow(db, kPOSDeviceToken)) cache.deviceToken = decryptConfigValue(kPOSDeviceToken, row->value);
  if (auto row = findRow(db, kBackupServerURL)) cache.backupServerUrl = row->value;
  if (auto row = findRow(db, kBackupDeviceSecret))
    cache.backupDeviceSecret = decryptConfigValue(kBackupDeviceSecret, row->value);

  {
    // The exclusive lock covers just the assignment; all store reads are finished by now.
    std::unique_lock lock(g_mutex);
    g_cache = cache;
  }
  log::info("Config Store Initialized. LicenseID: {}, CurrencyMultiplier: {}", cache.licenseId,
            cache.currencyMultiplier);
}

std::optional<int64_t> GetLicenseID() {
  std::shared_lock lock(g_mutex);
  if (g_cache.licenseId == 0) return std::nullopt;
  return g_cache.licenseId;
}
int64_t GetCurrencyMultiplier() {
  std::shared_lock lock(g_mutex);
  return g_cache.currencyMultiplier;
}
// Returns a copy made under the lock, as the other text getters do; a reference could be read
// while a writer replaces the string.
std::string GetCloudAPIKey() {
  std::shared_lock lock(g_mutex);
  return g_cache.cloudApiKey;
}
std::string GetPOSDeviceToken() {
  std::shared_lock lock(g_mutex);
  return g_cache.deviceToken;
}
std::string GetBackupServerURL() {
  std::shared_lock lock(g_mutex);
  return g_cache.backupServerUrl;
}
std::string GetBackupDeviceSecret() {
  std::shared_lock lock(g_mutex);
  return g_cache.backupDeviceSecret;
}

// Checks, encrypts, stores, then updates the cache. Each step that fails returns at once, before
// the cache is touched.
Status UpdateConfig(db::Db db, const std::string& key, const std::string& value) {
  std::lock_guard writer(g_writeMutex);

  // Kept outside the `if` because the parsed number is needed again for the cache after the write.
  std::optional<int64_t> multiplier;
  if (key == kCurrencyMultiplier) {
    NV_ASSIGN_OR_RETURN(multiplier, normalizeCurrencyMultiplier(value));
  }
  // From here `stored` goes to the table and `value` stays plain for the cache.
  std::string stored = value;
  if (isSecretKey(key)) {
    NV_ASSIGN_OR_RETURN(stored, security::EncryptSecret(value));
  }

  // Looking up and then inserting is two steps. `g_writeMutex` keeps two updates in this process
  // from both finding the key missing and both inserting it.
  auto row = findRow(db, key);
  if (!row) {
    if (!row.error().isNotFound()) return fail(row.error());
    model::Config fresh{.key = key, .value = stored};
    NV_TRY(db::insert(db, fresh));
  } else {
    row->value = stored;
    NV_TRY(db::save(db, *row));
  }

  // Taken only now, after the store has accepted the value, so readers are not held up by the
  // database.
  std::unique_lock lock(g_mutex);
  if (key == kLicenseID) {
    if (auto v = parseInt(value)) g_cache.licenseId = *v;
  } else if (key == kCloudAPIKey) {
    g_cache.cloudApiKey = value;
  } else if (key == kPOSDeviceToken) {
    g_cache.deviceToken = value;
  } else if (key == kBackupDeviceSecret) {
    g_cache.backupDeviceSecret = value;
  } else if (key == kBackupServerURL) {
    g_cache.backupServerUrl = value;
  } else if (multiplier) {
    // `multiplier` is set for the currency key alone. A key that matches no branch changes just
    // the table.
    g_cache.currencyMultiplier = *multiplier;
  }
  return ok();
}

// A missing row is a successful result with `found` false, which separates it from a setting
// stored as empty text. Store failures are passed on as errors.
Result<ConfigValue> GetConfigValue(db::Db db, const std::string& key) {
  // A sale reads several settings; they are kept in memory until a setting changes.
  return db::keptIn<ConfigValue>(db, "setting", {"configs"}, 256).get(db, key, [&]() -> Result<ConfigValue> {
    auto row = findRow(db, key);
    if (row) return ConfigValue{row->value, true};
    if (row.error().isNotFound()) return ConfigValue{};
    return fail(row.error());
  });
}

Result<std::map<std::string, std::string>> GetAllConfigs(db::Db db) {
  NV_ASSIGN_OR_RETURN(auto rows, db::find<model::Config>(db));
  std::map<std::string, std::string> out;
  // Strings are moved out of the rows, which are discarded afterwards. `emplace` keeps the first
  // value if a key occurs twice.
  for (auto& r : rows) out.emplace(std::move(r.key), std::move(r.value));
  return out;
}

// Changes memory only; the rows in the table stay, and a later `Init` loads them again.
void resetForTests() {
  std::unique_lock lock(g_mutex);
  g_cache = Cache{};
}

}  // namespace norvale::config

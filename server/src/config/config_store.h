#pragma once
// The server's settings: the `configs` table, and a process-wide cache of the few
// values read on hot paths (the account id, the currency multiplier, the cloud and
// backup credentials). Secret values are stored encrypted; the cache holds them plain.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/store.h"

namespace norvale::config {

inline constexpr const char* kLicenseID = "license_id";
inline constexpr const char* kCurrencyMultiplier = "currency_multiplier";
inline constexpr const char* kCloudAPIKey = "cloud_api_key";
inline constexpr const char* kPOSDeviceToken = "pos_device_token";
inline constexpr const char* kBackupServerURL = "backup_server_url";
inline constexpr const char* kBackupDeviceSecret = "backup_device_secret";

// True for the keys whose values are stored encrypted.
bool isSecretKey(std::string_view key);

// Loads the cache from the store, creating the rows that must exist. Never fails:
// problems are logged and defaults stay in the cache.
void Init(db::Db db);

// The account id, or none while it is 0.
std::optional<int64_t> GetLicenseID();
int64_t GetCurrencyMultiplier();
std::string GetCloudAPIKey();
std::string GetPOSDeviceToken();
std::string GetBackupServerURL();
std::string GetBackupDeviceSecret();

// Writes one setting (encrypting secrets) and refreshes the cache. An invalid
// currency multiplier is refused before anything is written.
Status UpdateConfig(db::Db db, const std::string& key, const std::string& value);

struct ConfigValue {
  std::string value;
  bool found = false;
};
// One row straight from the store: no cache, no decryption.
Result<ConfigValue> GetConfigValue(db::Db db, const std::string& key);
// Every row as stored.
Result<std::map<std::string, std::string>> GetAllConfigs(db::Db db);

Result<int64_t> normalizeCurrencyMultiplier(std::string_view text);

// Puts the cache back to its initial values (tests only).
void resetForTests();

}  // namespace norvale::config

/*
 * Checks how configuration moves between its database rows and the cached values behind the
 * getters. Init loads rows into the cache, and UpdateConfig changes the row and, for an accepted
 * value, the cache. The tests therefore compare stored(), which reads the row, with the getters.
 * The cache outlives a single test, so the fixture resets it before and after.
 */
#include "config/config_store.h"

#include <gtest/gtest.h>

#include "db/orm.h"
#include "model/config.h"
#include "support/log_capture.h"
#include "support/test_store.h"

namespace norvale {
namespace {

using testing::LogCapture;
using testing::ScopedEnv;
using testing::TestStore;

class ConfigStoreTest : public ::testing::Test {
 protected:
  // key_ is declared before store_, so the secret key is in the environment before the store is
  // built, and it outlives the store on teardown.
  ConfigStoreTest() : key_("POS_LOCAL_SECRET_KEY", "config-test-key") { config::resetForTests(); }
  ~ConfigStoreTest() override { config::resetForTests(); }

  std::string stored(const std::string& k) {
    auto v = config::GetConfigValue(store_.db(), k);
    EXPECT_TRUE(v);
    return v->value;
  }
  // Saves the row directly, past UpdateConfig and its validation, so a bad value can be in place
  // before Init runs.
  void put(const std::string& k, const std::string& v) {
    model::Config c{.key = k, .value = v};
    ASSERT_TRUE(db::save(store_.db(), c));
  }

  ScopedEnv key_;
  TestStore store_;
};

TEST_F(ConfigStoreTest, InitCreatesTheRowsThatMustExist) {
  config::Init(store_.db());
  EXPECT_EQ(stored("license_id"), "0");
  EXPECT_EQ(stored("currency_multiplier"), "100");
  // The stored "0" stands for no licence: the getter returns an empty result, not the number 0.
  EXPECT_FALSE(config::GetLicenseID());
  EXPECT_EQ(config::GetCurrencyMultiplier(), 100);
  auto missing = config::GetConfigValue(store_.db(), "no_such_key");
  // An unknown key is a successful read with found set to false, not an error.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->found);
}

// The accepted range ends at 100000 inclusive: 100001 falls back to 100, as does 0. The cases
// share one store, so put() overwrites the same key and the next Init must replace the cached
// value.
TEST_F(ConfigStoreTest, InitValidatesTheStoredMultiplier) {
  struct Case {
    std::string stored;
    int64_t cached;
    std::string warning;
  };
  for (const auto& c : std::vector<Case>{
           {"0", 100, R"(Warning: Invalid currency_multiplier "0", defaulting to 100: currency_multiplier must be greater than zero)"},
           {"100001", 100, R"(Warning: Invalid currency_multiplier "100001", defaulting to 100: currency_multiplier is too large)"},
           {"100000", 100000, ""},
           {"1000", 1000, ""},
       }) {
    put("currency_multiplier", c.stored);
    // A fresh capture per case keeps an earlier case's warning from satisfying this one.
    LogCapture logs;
    config::Init(store_.db());
    EXPECT_EQ(config::GetCurrencyMultiplier(), c.cached) << c.stored;
    if (!c.warning.empty()) {
      EXPECT_TRUE(logs.contains(c.warning)) << c.stored;
    }
  }
}

TEST_F(ConfigStoreTest, UpdateRefusesAnInvalidMultiplierBeforeWriting) {
  config::Init(store_.db());
  auto st = config::UpdateConfig(store_.db(), "currency_multiplier", "abc");
  ASSERT_FALSE(st);
  // Row and cache must both still hold 100, so a refused value leaves the two in agreement.
  EXPECT_EQ(stored("currency_multiplier"), "100");
  EXPECT_EQ(config::GetCurrencyMultiplier(), 100);
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "currency_multiplier", "1000"));
  EXPECT_EQ(config::GetCurrencyMultiplier(), 1000);
}

TEST_F(ConfigStoreTest, UpdateOfTheAccountId) {
  config::Init(store_.db());
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "license_id", "42"));
  EXPECT_EQ(config::GetLicenseID(), 42);
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "license_id", "x"));  // kept as text, cache unchanged
  EXPECT_EQ(stored("license_id"), "x");
  EXPECT_EQ(config::GetLicenseID(), 42);
}

TEST_F(ConfigStoreTest, SecretsAreStoredEncryptedAndCachedPlain) {
  config::Init(store_.db());
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "backup_device_secret", "s3cret"));
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(stored("backup_device_secret").rfind("enc:v1:", 0), 0u);
  EXPECT_EQ(config::GetBackupDeviceSecret(), "s3cret");
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "pos_device_token", ""));
  // An empty secret is stored as an empty string, without the encryption prefix.
  EXPECT_EQ(stored("pos_device_token"), "");
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "pos_device_token", "tok"));

  config::Init(store_.db());  // a restart reads them back
  EXPECT_EQ(config::GetPOSDeviceToken(), "tok");
  EXPECT_EQ(config::GetBackupDeviceSecret(), "s3cret");
}

TEST_F(ConfigStoreTest, ASecretThatFailsToDecryptCountsAsEmpty) {
  config::Init(store_.db());
  ASSERT_TRUE(config::UpdateConfig(store_.db(), "pos_device_token", "tok"));
  // Replaces the key after the token was encrypted under the fixture's key, so the next Init meets
  // a row it cannot decrypt. The cached "tok" must then give way to an empty value, with a warning
  // in the log.
  ScopedEnv otherKey("POS_LOCAL_SECRET_KEY", "another-machine");
  LogCapture logs;
  config::Init(store_.db());
  EXPECT_EQ(config::GetPOSDeviceToken(), "");
  EXPECT_TRUE(logs.contains("Warning: Failed to decrypt pos_device_token: decrypt secret: "));
}

}  // namespace
}  // namespace norvale

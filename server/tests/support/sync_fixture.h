/*
 * Sets up a configuration service against an in-process fake cloud and a store of its own, so that
 * a test can run a refresh and then read back what reached the configuration table. The
 * constructor points the environment at the fake cloud and stores the API key and account id that
 * the cloud was built with, then creates the service on the same store. A test calls refresh() and
 * checks rows with stored(). The order of the data members matters, because it fixes the order of
 * set-up and tear-down.
 */
#pragma once
// A configuration service on a fresh store, talking to the fake cloud on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "config/config_store.h"
#include "db/orm.h"
#include "repository/staff_repository.h"
#include "service/config_service.h"
#include "service/pin_throttle.h"
#include "support/fake_cloud.h"
#include "support/log_capture.h"
#include "support/test_store.h"

namespace norvale::testing {

inline constexpr int64_t kAccount = 1001;

// An account record that fills every member the synchronisation reads.
inline db::Json fullAccountData() {
  db::Json d = FakeCloud::defaultAccountData(kAccount);
  // A reference into d, so each assignment below changes the document that is returned.
  db::Json& license = d["license"];
  // The padding spaces here, in the branch name and in the backup values let a test tell a trimmed
  // value from one kept as received.
  license["deviceId"] = "  device-42  ";
  license["branch"] = {{"id", "branch-7"},
                       {"name", " Marina Café "},
                       {"address1", "12 Marina Walk"},
                       {"address2", ""},
                       {"city", "Dubai"},
                       {"state", "Dubai"},
                       {"country", "AE"},
                       {"zip", "00000"},
                       {"phone1", "+971 4 555 0100"},
                       {"phone2", "+971 4 555 0102"},
                       {"whatsapp", "+971 50 555 0100"},
                       {"email", "hello@example.test"},
                       {"website", "https://example.test"},
                       {"logo", "https://example.test/logo.png"},
                       {"currency", "AED"},
                       {"language", "en"},
                       {"openingTime", "08:00"},
                       {"closingTime", "23:00"},
                       {"enableTax", true},
                       {"taxName", "VAT"},
                       {"taxNumber", "100000000000003"},
                       {"taxNumberLabel", "TRN"},
                       {"taxRate", 7.5},
                       {"taxMethod", "inclusive"},
                       {"tenant", {{"id", "tenant-9"}, {"name", "Marina Group"}, {"email", "x@example.test"}}}};
  // The flags mix true and false, so a value that is dropped or read from the wrong member can
  // show up. The licenseId at the end is kAccount written as text, so the two must change
  // together.
  license["licenseConfigs"] = {{"id", "cfg-1"},
                               {"currencyMultiplier", 1000},
                               {"shopType", "restaurant"},
                               {"layoutType", "grid"},
                               {"backup", true},
                               {"invoicePrefix", "MC"},
                               {"invoiceTitle", "Tax Invoice"},
                               {"footerText", "Thank you"},
                               {"showItemCode", true},
                               {"showPayMethod", false},
                               {"showBarcode", true},
                               {"showCashierName", false},
                               {"showTerminalName", true},
                               {"showTitle", false},
                               {"showLogo", true},
                               {"showEmail", false},
                               {"showBottomBranding", true},
                               {"allowManualPriceChange", true},
                               {"allowDiscount", false},
                               {"enableProdLevelDiscount", true},
                               {"enableInvoiceDiscount", false},
                               {"inventoryEnabledByDefault", true},
                               {"allowNegativeInventory", false},
                               {"systemLanguage", "en"},
                               {"secondaryLanguage", "ar"},
                               {"showSecLangInReceipt", true},
                               {"showSecLangInReceiptItems", false},
                               {"licenseId", "1001"}};
  d["backupAccess"] = {{"enabled", true}, {"baseUrl", " https://backup.example.test "}, {"deviceSecret", " s3cret "}};
  return d;
}

class SyncFixture : public ::testing::Test {
 protected:
  static constexpr const char* kApiKey = "sync-test-api-key";

  // Members are initialised in the order they are declared, not as listed here: machineKey_ is set
  // before store_ is built, and cloud_ exists before url_ asks it for its address.
  SyncFixture()
      : machineKey_("POS_LOCAL_SECRET_KEY", "test-machine-key"),
        cloud_(std::make_unique<FakeCloud>(kApiKey, kAccount)),
        url_("CLOUD_API_URL", cloud_->baseURL().c_str()) {
    // The reset takes no store, so it comes first, before Init and the two updates put this test's
    // values in place; the destructor repeats it for the next test.
    config::resetForTests();
    config::Init(db());
    EXPECT_TRUE(config::UpdateConfig(db(), config::kCloudAPIKey, kApiKey));
    EXPECT_TRUE(config::UpdateConfig(db(), config::kLicenseID, std::to_string(kAccount)));
    staffRepo_ = repository::NewStaffRepository(db());
    throttle_ = std::make_shared<service::PinThrottle>(db());
    service_ = service::NewConfigService(db(), *staffRepo_, throttle_, std::chrono::milliseconds(3000));
  }
  ~SyncFixture() override { config::resetForTests(); }

  db::Db db() { return store_.db(); }

  Status refresh() { return service_->RefreshConfigs(cloud::Context{}); }

  // A stored value as it is in the table; "<absent>" for a missing row.
  std::string stored(const std::string& key) {
    auto v = config::GetConfigValue(db(), key);
    // A failed read marks the test as failed but does not stop it; the caller then gets "<absent>"
    // too, as v is tested before it is dereferenced.
    EXPECT_TRUE(v) << key;
    return v && v->found ? v->value : std::string("<absent>");
  }

  ScopedEnv machineKey_;
  TestStore store_;
  std::unique_ptr<FakeCloud> cloud_;
  ScopedEnv url_;
  std::unique_ptr<repository::StaffRepository> staffRepo_;
  std::shared_ptr<service::PinThrottle> throttle_;
  // Declared last, so it is destroyed first, while the repository, throttle, cloud and store that
  // it was built with still exist.
  std::unique_ptr<service::ConfigService> service_;
};

}  // namespace norvale::testing

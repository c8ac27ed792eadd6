// The version check and the upgrade steps of older stores.

#include "app/store_upgrade.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/orm.h"
#include "model/config.h"
#include "security/password.h"
#include "support/log_capture.h"
#include "support/test_store.h"

namespace norvale::app {
namespace {

using namespace norvale::db;

using testing::LogCapture;
using testing::ScopedEnv;
using testing::TestStore;

class MigrationTest : public ::testing::Test {
 protected:
  MigrationTest() : key_("POS_LOCAL_SECRET_KEY", "migration-test-key") {}

  // A migrated store whose rows look like an older version left them.
  void seedOldRows(const std::string& version) {
    Db db = store_->db();
    ASSERT_TRUE(
        db.exec("INSERT INTO configs (key, value) VALUES ('cloud_api_key', 'plain-key'), "
                "('pos_device_token', 'enc:v1:already'), ('backup_device_secret', 'plain-secret') "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    ASSERT_TRUE(
        db.exec("INSERT INTO staffs (id, license_id, name, password, role, status, pin) VALUES "
                "('s1', 1, 'A', '', 'cashier', 'active', '1234'), "
                "('s2', 1, 'B', '', 'cashier', 'active', '$2b$10$kept'), "
                "('s3', 1, 'C', '', 'cashier', 'active', '')"));
    // Purchases as an older version shaped them: money columns that allowed NULL and fractions.
    ASSERT_TRUE(db.exec("DROP TABLE purchase_items"));
    ASSERT_TRUE(db.exec("DROP TABLE purchases"));
    ASSERT_TRUE(
        db.exec("CREATE TABLE purchases (id text, license_id integer, purchase_no text, vendor_id text, "
                "vendor_name text, subtotal real, tax_rate real, tax_amount real, total_amount real, "
                "notes text, status text, received_at datetime, created_by text, created_at datetime, "
                "updated_at datetime, deleted_at datetime, PRIMARY KEY (id))"));
    ASSERT_TRUE(db.exec("INSERT INTO suppliers (id, license_id, name, phone, is_active) VALUES ('v', 1, 'V', '', 1)"));
    ASSERT_TRUE(
        db.exec("INSERT INTO purchases (id, license_id, purchase_no, vendor_id, vendor_name, subtotal, "
                "tax_rate, tax_amount, total_amount, status) VALUES ('p', 1, 'P-1', 'v', 'V', NULL, 5, 12.6, "
                "12.4, 'pending')"));
    ASSERT_TRUE(db.exec("UPDATE configs SET value = ? WHERE key = 'db_version'", params(version)));
  }
  std::string value(const std::string& sql) {
    std::string v;
    EXPECT_TRUE(store_->db().query(sql, {}, [&](Row& r) -> Status {
      v = r.isNull(0) ? "NULL" : r.getText(0);
      return ok();
    }));
    return v;
  }

  ScopedEnv key_;
  std::unique_ptr<TestStore> store_ = std::make_unique<TestStore>();
};

TEST_F(MigrationTest, UpgradeStepsRunByTheStoredVersion) {
  struct Case {
    std::string version;
    bool secretsAndPins;
    bool purchases;
  };
  for (const auto& c : std::vector<Case>{
           {"10", true, true}, {"9", true, true}, {"11", false, true}, {"14", false, true}, {"15", false, false}}) {
    store_ = std::make_unique<TestStore>();
    seedOldRows(c.version);
    LogCapture logs;
    ASSERT_TRUE(CheckVersionAndMigrate(store_->db()));
    EXPECT_TRUE(logs.contains("DB version match failed (current: " + c.version + ", expected: 16). Migrating..."));
    EXPECT_EQ(value("SELECT value FROM configs WHERE key = 'db_version'"), "16");

    const std::string apiKey = value("SELECT value FROM configs WHERE key = 'cloud_api_key'");
    const std::string pin = value("SELECT pin FROM staffs WHERE id = 's1'");
    if (c.secretsAndPins) {
      EXPECT_EQ(apiKey.rfind("enc:v1:", 0), 0u) << c.version;
      EXPECT_TRUE(security::checkPin(pin, "1234")) << c.version;
    } else {
      EXPECT_EQ(apiKey, "plain-key") << c.version;
      EXPECT_EQ(pin, "1234") << c.version;
    }
    // Values already in their final form, empty ones and other keys are left alone.
    EXPECT_EQ(value("SELECT value FROM configs WHERE key = 'pos_device_token'"), "enc:v1:already");
    EXPECT_EQ(value("SELECT value FROM configs WHERE key = 'backup_device_secret'"), "plain-secret");
    EXPECT_EQ(value("SELECT pin FROM staffs WHERE id = 's2'"), "$2b$10$kept");
    EXPECT_EQ(value("SELECT pin FROM staffs WHERE id = 's3'"), "");

    const std::string money = value("SELECT subtotal || '/' || tax_amount || '/' || total_amount FROM purchases");
    EXPECT_EQ(money, c.purchases ? "0/13/12" : "0/12.6/12.4") << c.version;  // NULL takes the default on rebuild
  }
}

TEST_F(MigrationTest, ProductCountsAreRecountedForEveryCategory) {
  Db db = store_->db();
  ASSERT_TRUE(
      db.exec("INSERT INTO categories (id, license_id, name, products_count, deleted_at) VALUES "
              "('live', 1, 'Live', 9, NULL), ('gone', 1, 'Gone', 9, '2026-01-01 00:00:00+00:00')"));
  ASSERT_TRUE(
      db.exec("INSERT INTO products (id, license_id, category_id, name, base_price, deleted_at) VALUES "
              "('p1', 1, 'live', 'A', 0, NULL), ('p2', 1, 'gone', 'B', 0, NULL), "
              "('p3', 1, 'gone', 'C', 0, '2026-01-01 00:00:00+00:00')"));
  ASSERT_TRUE(db.exec("UPDATE configs SET value = '15' WHERE key = 'db_version'"));
  ASSERT_TRUE(CheckVersionAndMigrate(db));
  EXPECT_EQ(value("SELECT group_concat(id || ':' || products_count, ',') FROM (SELECT * FROM categories ORDER BY id)"),
            "gone:1,live:1");
}

TEST_F(MigrationTest, ACurrentStoreOnlyChecksItsVersion) {
  LogCapture logs;
  ASSERT_TRUE(CheckVersionAndMigrate(store_->db()));
  EXPECT_TRUE(logs.contains("Database is up to date (version 16)"));
  EXPECT_FALSE(logs.contains("Starting database auto-migration..."));
}

TEST_F(MigrationTest, ACurrentStoreWrittenBeforeTheOrdersKeyGetsIt) {
  // A store of this version as a build before the orders' idempotency key left it.
  Db db = store_->db();
  ASSERT_TRUE(db.exec("DROP INDEX idx_order_idempotency"));
  ASSERT_TRUE(db.exec("ALTER TABLE orders DROP COLUMN idempotency_fingerprint"));
  ASSERT_TRUE(db.exec("ALTER TABLE orders DROP COLUMN idempotency_key"));
  ASSERT_TRUE(db.exec("PRAGMA foreign_keys = OFF"));  // the order's staff and shift are not the point
  ASSERT_TRUE(
      db.exec("INSERT INTO orders (id, order_number, token_number, token_id, business_date, order_type, "
              "order_channel, order_context, status, payment_status, subtotal_amount, grand_total, start_time, "
              "license_id, shift_id, opened_by_user_id) VALUES ('o-old', 1, 1, '1-1', '2026-12-01', 'pickup', 'pos', "
              "'counter', 'open', 'unpaid', 0, 0, '2026-12-01 10:00:00+00:00', 1, 'sh', 's')"));

  LogCapture logs;
  ASSERT_TRUE(CheckVersionAndMigrate(db));
  EXPECT_TRUE(logs.contains("Database is up to date (version 16)"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pragma_table_info('orders') WHERE name = 'idempotency_key'"), "1");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_order_idempotency'"), "1");
  EXPECT_EQ(value("SELECT id || '/' || COALESCE(idempotency_key, 'none') FROM orders"), "o-old/none");
  // The key is unique per account.
  ASSERT_TRUE(db.exec("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(db.exec("UPDATE orders SET idempotency_key = 'k' WHERE id = 'o-old'"));
  EXPECT_FALSE(
      db.exec("INSERT INTO orders (id, order_number, token_number, token_id, business_date, order_type, "
              "order_channel, order_context, status, payment_status, subtotal_amount, grand_total, start_time, "
              "license_id, shift_id, opened_by_user_id, idempotency_key) VALUES ('o-2', 2, 2, '1-2', '2026-12-01', "
              "'pickup', 'pos', 'counter', 'open', 'unpaid', 0, 0, '2026-12-01 10:00:00+00:00', 1, 'sh', 's', 'k')"));
}

}  // namespace
}  // namespace norvale::app

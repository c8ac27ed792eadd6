// The version check and the upgrade steps of older stores.

#include "app/store_upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/database.h"
#include "db/orm.h"
#include "model/config.h"
#include "model/kept_table.h"
#include "model/schema.h"
#include "model/shift.h"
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

// Rows are written straight, as older code or a restored store left them: the foreign
// keys are off so that a shift needs no member and a payment no order.
class StoreStructureTest : public ::testing::Test {
 protected:
  StoreStructureTest() : key_("POS_LOCAL_SECRET_KEY", "migration-test-key") {
    EXPECT_TRUE(store_.db().exec("PRAGMA foreign_keys = OFF"));
  }

  std::string value(const std::string& sql, const Params& p = {}) {
    std::string v;
    EXPECT_TRUE(store_.db().query(sql, p, [&](Row& r) -> Status {
      v = r.isNull(0) ? "NULL" : r.getText(0);
      return ok();
    }));
    return v;
  }
  bool hasIndex(const std::string& name) {
    return value("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", params(name)) == "1";
  }
  // The shift's running sums as the store keeps them.
  std::string sums(const std::string& shiftId) {
    return value(
        "SELECT sum_cash_payments || '/' || sum_cash_refunds || '/' || sum_cash_voids || '/' || "
        "sum_non_cash_payments || '/' || sum_non_cash_refunds || '/' || sum_non_cash_voids || '/' || "
        "sum_movement_sale || '/' || sum_movement_cash_in || '/' || sum_movement_cash_out || '/' || "
        "sum_movement_refund || '/' || sum_movement_expense FROM shifts WHERE id = ?",
        params(shiftId));
  }
  void exec(const std::string& sql) { ASSERT_TRUE(store_.db().exec(sql)) << sql; }

  void seedShift(const std::string& id, int64_t license) {
    exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('" + id + "', 's', " +
         std::to_string(license) + ", '2026-01-01 08:00:00+00:00', 'open')");
  }
  // A payment row of account 1.
  void payment(const std::string& id, const std::string& shift, int64_t amount, const std::string& method,
               const std::string& kind, const std::string& status = "completed") {
    exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
         "VALUES ('" + id + "', 'o', " + std::to_string(amount) + ", '" + method + "', '" + status + "', '" + kind +
         "', '2026-01-01 09:00:00+00:00', 1, '" + shift + "')");
  }
  void movement(const std::string& id, const std::string& shift, int64_t amount, const std::string& type) {
    exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, created_by_id) VALUES ('" + id +
         "', '" + shift + "', 1, '" + type + "', 'general', " + std::to_string(amount) + ", 's')");
  }

  ScopedEnv key_;
  TestStore store_;
};

TEST_F(StoreStructureTest, AStoreAtTheCurrentVersionGetsMissingIndexesAndRunningSums) {
  // A store written before the time indexes and the running sums: rows already there.
  for (const char* ix : {"idx_order_license_created", "idx_payment_license_paid", "idx_cash_movement_license_created",
                         "idx_order_refund_license_created"})
    exec(std::string("DROP INDEX `") + ix + "`");
  for (const auto& t : model::shiftLedgerTriggers()) exec("DROP TRIGGER `" + t.name + "`");
  // Indexes nothing searches by any more.
  exec("CREATE INDEX `idx_orders_start_time` ON `orders`(`start_time`)");
  exec("CREATE INDEX `idx_payments_kind` ON `payments`(`kind`)");
  exec("CREATE INDEX `idx_cash_movements_type` ON `cash_movements`(`type`)");
  // The shift-total indexes of stores written before the running sums.
  exec("CREATE INDEX `idx_payment_shift_totals` ON `payments`(`shift_id`, `license_id`, `status`, `kind`, "
       "`payment_method`, `amount`)");
  exec("CREATE INDEX `idx_cash_movement_shift_totals` ON `cash_movements`(`shift_id`, `type`, `amount`)");
  seedShift("sh", 1);
  payment("p1", "sh", 500, "cash", "payment");
  movement("m1", "sh", 700, "sale");
  EXPECT_EQ(sums("sh"), "0/0/0/0/0/0/0/0/0/0/0");

  LogCapture logs;
  ASSERT_TRUE(CheckVersionAndMigrate(store_.db()));
  EXPECT_TRUE(logs.contains("Database is up to date (version 16)"));
  for (const char* ix : {"idx_order_license_created", "idx_payment_license_paid", "idx_cash_movement_license_created",
                         "idx_order_refund_license_created"})
    EXPECT_TRUE(hasIndex(ix)) << ix;
  for (const char* ix : {"idx_orders_start_time", "idx_payments_kind", "idx_cash_movements_type",
                         "idx_payment_shift_totals", "idx_cash_movement_shift_totals"})
    EXPECT_FALSE(hasIndex(ix)) << ix;
  EXPECT_EQ(sums("sh"), "500/0/0/0/0/0/700/0/0/0/0");
  // From then on the sums follow the rows.
  payment("p2", "sh", 300, "card", "payment");
  EXPECT_EQ(sums("sh"), "500/0/0/300/0/0/700/0/0/0/0");
}

// A store an older build wrote, without the indexes the lists page through (and with the
// customers' account index of one column and the orders' status index), gets them at its
// first start: the lists would otherwise read every row of the account for every page.
TEST_F(StoreStructureTest, AStoreOfAnOlderBuildGetsTheIndexesItsListsPageThrough) {
  const std::vector<std::string> listIndexes{
      "idx_order_license_status_created", "idx_order_license_type_created", "idx_supplier_license_name",
      "idx_purchase_license_created",     "idx_audit_license_created",      "idx_shift_license_created"};
  for (const auto& ix : listIndexes) exec("DROP INDEX `" + ix + "`");
  exec("DROP INDEX `idx_license_customer`");
  exec("CREATE INDEX `idx_license_customer` ON `customers`(`license_id`)");
  exec("CREATE INDEX `idx_orders_status` ON `orders`(`status`)");

  ASSERT_TRUE(CheckVersionAndMigrate(store_.db()));
  for (const auto& ix : listIndexes) EXPECT_TRUE(hasIndex(ix)) << ix;
  EXPECT_EQ(value("SELECT sql FROM sqlite_master WHERE name = 'idx_license_customer'"),
            "CREATE INDEX `idx_license_customer` ON `customers`(`license_id`,`created_at`)");
  EXPECT_EQ(value("SELECT sql FROM sqlite_master WHERE name = 'idx_order_license_status_created'"),
            "CREATE INDEX `idx_order_license_status_created` ON `orders`(`license_id`,`status`,`created_at`)");
  EXPECT_FALSE(hasIndex("idx_orders_status"));
}

// The indexes of columns most sales leave empty (a payment's bank reference, an order's
// customer) hold only the rows that set them, and a unique one still refuses a repeat.
TEST_F(StoreStructureTest, IndexesOfMostlyEmptyColumnsHoldOnlyTheRowsThatSetThem) {
  ASSERT_TRUE(CheckVersionAndMigrate(store_.db()));
  EXPECT_EQ(value("SELECT sql FROM sqlite_master WHERE name = 'idx_payments_transaction_ref'"),
            "CREATE UNIQUE INDEX `idx_payments_transaction_ref` ON `payments`(`transaction_ref`) "
            "WHERE `transaction_ref` IS NOT NULL");
  seedShift("sh", 1);
  payment("p1", "sh", 500, "cash", "payment");
  payment("p2", "sh", 700, "cash", "payment");
  exec("UPDATE payments SET transaction_ref = 'T-1' WHERE id = 'p2'");
  exec("ANALYZE");
  // The first figure of an index's statistics is the number of its entries.
  EXPECT_EQ(value("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_payments_transaction_ref'"), "1 1");
  EXPECT_FALSE(store_.db().exec("UPDATE payments SET transaction_ref = 'T-1' WHERE id = 'p1'"));
}

// A retired index still declared would be made and dropped again at every start.
TEST(StoreStructure, NoRetiredIndexIsDeclared) {
  const auto& retired = model::retiredIndexes();
  for (const auto* t : model::allTables())
    for (const auto& ix : t->indexes)
      EXPECT_EQ(std::find(retired.begin(), retired.end(), ix.name), retired.end()) << t->name << "." << ix.name;
}

TEST_F(StoreStructureTest, TheRunningSumsFollowEveryWriteOfPaymentsAndMovements) {
  seedShift("sh", 1);
  seedShift("other", 1);
  payment("p1", "sh", 1000, "cash", "payment");
  payment("p2", "sh", 200, "cash", "refund");
  payment("p3", "sh", 100, "cash", "void");
  payment("p4", "sh", 900, "card", "payment");
  payment("p5", "sh", 50, "wallet", "refund");
  payment("p6", "sh", 40, "gift_card", "void");
  payment("p7", "sh", 999, "cash", "payment", "pending");    // not completed: not counted
  payment("p8", "sh", 999, "voucher", "payment");            // neither cash nor a non-cash method
  payment("p9", "sh", 999, "cash", "payment");
  exec("UPDATE payments SET license_id = 2 WHERE id = 'p9'");  // moved to another account: taken off
  movement("m1", "sh", 1200, "sale");
  movement("m2", "sh", 300, "cash_in");
  movement("m3", "sh", 150, "cash_out");
  movement("m4", "sh", 80, "refund");
  movement("m5", "sh", 60, "expense");
  movement("m6", "sh", 5, "adjustment");  // a type no total reads
  EXPECT_EQ(sums("sh"), "1000/200/100/900/50/40/1200/300/150/80/60");

  // Changes and deletions move the sums; a move to another shift moves them there.
  exec("UPDATE payments SET status = 'completed' WHERE id = 'p7'");
  exec("UPDATE payments SET amount = 800 WHERE id = 'p4'");
  exec("DELETE FROM payments WHERE id = 'p2'");
  exec("UPDATE cash_movements SET shift_id = 'other' WHERE id = 'm2'");
  exec("DELETE FROM cash_movements WHERE id = 'm5'");
  exec("UPDATE payments SET refunded_amount = 10 WHERE id = 'p1'");  // not read by the sums
  EXPECT_EQ(sums("sh"), "1999/0/100/800/50/40/1200/0/150/80/0");
  EXPECT_EQ(sums("other"), "0/0/0/0/0/0/0/300/0/0/0");

  // The running sums equal a recomputation from the rows.
  const std::string before = sums("sh") + "|" + sums("other");
  ASSERT_TRUE(store_.db().exec(model::shiftLedgerRecomputeSql()));
  EXPECT_EQ(sums("sh") + "|" + sums("other"), before);
}

// The audit log's counts and the customers' search index follow every insert, change and
// deletion of their rows, whoever writes them, and are filled from the rows already there
// when a store gets them.
TEST_F(StoreStructureTest, TheKeptCountsAndSearchIndexFollowTheirRows) {
  auto audit = [&](const std::string& id, int64_t license, const std::string& resource, const std::string& staff) {
    exec(
        "INSERT INTO audit_logs (id, license_id, staff_id, action, resource, route, method, status_code, success) "
        "VALUES ('" +
        id + "', " + std::to_string(license) + ", '" + staff + "', 'create', '" + resource +
        "', '/v1/x', 'POST', 200, 1)");
  };
  auto customer = [&](const std::string& id, const std::string& name, const std::string& phone) {
    exec("INSERT INTO customers (id, license_id, name, phone) VALUES ('" + id + "', 1, '" + name + "', '" + phone +
         "')");
  };
  // The counts as the log's rows give them, and whether the index agrees with the customers.
  const std::string counted =
      "SELECT group_concat(license_id || ':' || resource || ':' || staff_id || '=' || rows, ' ') FROM (SELECT * FROM "
      "audit_log_counts WHERE rows > 0 ORDER BY 1, 2, 3)";
  const std::string recounted =
      "SELECT group_concat(license_id || ':' || resource || ':' || staff_id || '=' || n, ' ') FROM (SELECT "
      "license_id, resource, staff_id, COUNT(*) AS n FROM audit_logs GROUP BY 1, 2, 3 ORDER BY 1, 2, 3)";
  auto indexAgrees = [&] {
    return store_.db().exec("INSERT INTO customer_search (customer_search, rank) VALUES ('integrity-check', 1)");
  };
  auto found = [&](const std::string& text) {
    return value(
        "SELECT group_concat(id, ' ') FROM (SELECT c.id FROM customers c JOIN customer_search s ON "
        "s.rowid = c.rowid WHERE customer_search MATCH '\"" +
        text + "\"' ORDER BY c.id)");
  };

  audit("a1", 1, "orders", "s1");
  audit("a2", 1, "orders", "s1");
  audit("a3", 1, "shifts", "s2");
  audit("a4", 2, "orders", "s1");
  exec("UPDATE audit_logs SET resource = 'products' WHERE id = 'a2'");
  exec("UPDATE audit_logs SET route = '/v1/y' WHERE id = 'a3'");  // not a counted column
  exec("DELETE FROM audit_logs WHERE id = 'a4'");
  EXPECT_EQ(value(counted), "1:orders:s1=1 1:products:s1=1 1:shifts:s2=1");
  EXPECT_EQ(value(counted), value(recounted));

  customer("c1", "Anna Berg", "+971501");
  customer("c2", "Carl Dunn", "+971502");
  customer("c3", "Eve Frost", "+971503");
  exec("UPDATE customers SET name = 'Hanna Berg' WHERE id = 'c1'");
  exec("UPDATE customers SET balance = 500 WHERE id = 'c2'");  // not an indexed column
  exec("UPDATE customers SET phone = '+971599' WHERE id = 'c3'");
  exec("DELETE FROM customers WHERE id = 'c2'");
  EXPECT_TRUE(indexAgrees());
  EXPECT_EQ(found("ANNA"), "c1");
  EXPECT_EQ(found("anna b"), "c1");
  EXPECT_EQ(found("unn"), "NULL");
  EXPECT_EQ(found("71599"), "c3");
  EXPECT_EQ(found("71503"), "NULL");

  // A store written before them: rows already there are counted and indexed at its start.
  for (const auto* kept : {&model::auditLogCounts(), &model::customerSearchIndex()}) {
    for (const auto& t : kept->triggers) exec("DROP TRIGGER `" + t.name + "`");
    exec("DROP TABLE `" + kept->name + "`");
  }
  audit("a5", 1, "orders", "s1");
  customer("c4", "Ivan Jones", "+971504");
  ASSERT_TRUE(CheckVersionAndMigrate(store_.db()));
  EXPECT_EQ(value(counted), "1:orders:s1=2 1:products:s1=1 1:shifts:s2=1");
  EXPECT_TRUE(indexAgrees());
  EXPECT_EQ(found("van jo"), "c4");
  EXPECT_EQ(found("hanna"), "c1");
}

// The recomputation (at the upgrade of a store) reads each shift's own rows, never an
// index of a payment method or a movement type across the whole store for every shift.
TEST_F(StoreStructureTest, TheRecomputationReadsEachShiftsOwnRows) {
  ASSERT_TRUE(CheckVersionAndMigrate(store_.db()));
  int searches = 0;
  ASSERT_TRUE(store_.db().query("EXPLAIN QUERY PLAN " + model::shiftLedgerRecomputeSql(), {}, [&](Row& r) -> Status {
    const std::string step = r.getText(3);
    if (step.starts_with("SEARCH R ")) {
      ++searches;
      EXPECT_NE(step.find("shift_id=?"), std::string::npos) << step;
    }
    return ok();
  }));
  EXPECT_GT(searches, 0);
}

}  // namespace
}  // namespace norvale::app

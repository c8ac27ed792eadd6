// The schema that a migration from an empty file creates, read back from the store and
// compared with the record declarations.

#include "model/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/store_upgrade.h"
#include "db/database.h"
#include "db/migrate.h"
#include "model/config.h"
#include "model/product.h"
#include "support/test_store.h"

namespace norvale::model {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every cell as text; NULL as "NULL".
Rows rows(db::Db db, const std::string& sql, const db::Params& p = {}) {
  // The callback runs once for each result row, and whatever it gathered is returned even when the
  // query fails. Callers that index into the result must therefore allow for an empty one.
  Rows out;
  auto st = db.query(sql, p, [&](db::Row& r) -> Status {
    std::vector<std::string> cells;
    for (int i = 0; i < r.columnCount(); ++i) cells.push_back(r.getOptionalText(i).value_or("NULL"));
    out.push_back(std::move(cells));
    return ok();
  });
  EXPECT_TRUE(st) << sql << ": " << st.error().message();
  return out;
}

std::string storedCreateSql(db::Db db, const std::string& table) {
  auto r = rows(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", db::params(table));
  return r.empty() ? std::string() : r[0][0];
}

class SchemaTest : public ::testing::Test {
 protected:
  db::Db db() { return store_.db(); }
  testing::TestStore store_;  // migrated from an empty file
};

// The declared order is compared as an exact list, because it is also the order in which the
// tables are handed to the migration. The second half compares only which names are stored.
TEST_F(SchemaTest, TheMigrationTakesTheTablesInTheirOrder) {
  std::vector<std::string> names;
  for (const auto* t : allTables()) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"configs",
                                             "categories",
                                             "products",
                                             "customers",
                                             "orders",
                                             "order_items",
                                             "payments",
                                             "order_refunds",
                                             "order_refund_lines",
                                             "order_counters",
                                             "order_assignments",
                                             "order_deliveries",
                                             "order_item_addons",
                                             "product_addons",
                                             "product_variants",
                                             "product_tax_groups",
                                             "inventories",
                                             "inventory_movements",
                                             "sessions",
                                             "audit_logs",
                                             "staffs",
                                             "permission_policies",
                                             "shifts",
                                             "cash_movements",
                                             "suppliers",
                                             "purchases",
                                             "purchase_items",
                                             "expenses",
                                             "kitchen_stations",
                                             "kitchen_routing_rules",
                                             "kitchen_tickets",
                                             "table_sections",
                                             "tables",
                                             "pin_lockouts"}));

  std::vector<std::string> stored;
  for (const auto& r : rows(db(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
    stored.push_back(r[0]);
  // Beside the declared tables, those the store keeps by triggers: the running ranking of what
  // was sold, the audit log's counts, and the customers' search index with SQLite's own tables
  // of it.
  for (const char* kept : {"product_order_totals", "audit_log_counts", "customer_search", "customer_search_config",
                           "customer_search_data", "customer_search_idx"})
    names.push_back(kept);
  // Sorting destroys the declared order, so it has to come after the first comparison. Both sides
  // are then in byte order: order_items comes before orders, because the underscore sorts below
  // the letter s.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(stored, names);
}

// For each declared table the wanted facts come from the declaration and the actual ones from
// SQLite, and an extra column, check, index or key fails just as a missing one does.
TEST_F(SchemaTest, EveryTableHasItsDeclaredColumnsIndexesChecksAndForeignKeys) {
  const auto& all = allTables();
  for (const db::TableSchema* t : all) {
    SCOPED_TRACE(t->name);
    const std::string create = storedCreateSql(db(), t->name);

    // Columns: name, type, not null, default and primary key, in declaration order.
    Rows want;
    // pk is the 1-based place of a column in the primary key and 0 outside it, so the 1 written
    // here fits single-column keys; a second key column would be reported as 2.
    for (const auto& c : t->columns)
      want.push_back({c.name, c.sqlType, c.notNull ? "1" : "0", c.defaultSql.empty() ? "NULL" : c.defaultSql,
                      c.primaryKey ? "1" : "0"});
    // Only the stored type is lowered, so declarations must spell their types in lower case. The
    // name notnull is quoted because SQLite otherwise reads it as an operator.
    EXPECT_EQ(rows(db(), "SELECT name, lower(type), \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                   db::params(t->name)),
              want);

    // Named checks, and no others.
    size_t checks = 0;
    for (const auto& c : t->columns) {
      if (c.check.empty()) continue;
      ++checks;
      // The lookup is by exact text, name and expression together, so for customers.balance it
      // wants a constraint called chk_customers_balance. Counting the declared checks lets the
      // next step find undeclared ones.
      EXPECT_NE(create.find("CONSTRAINT `chk_" + t->name + "_" + c.name + "` CHECK (" + c.check + ")"),
                std::string::npos)
          << c.name;
    }
    size_t found = 0;
    // Each search starts one character past the last match, and npos ends the loop. A check
    // expression must not itself contain the searched text, or it would be counted twice.
    for (size_t p = create.find("CHECK ("); p != std::string::npos; p = create.find("CHECK (", p + 1)) ++found;
    EXPECT_EQ(found, checks);

    // Indexes: name, uniqueness and columns in order.
    std::map<std::string, std::pair<bool, std::vector<std::string>>> haveIdx, wantIdx;
    for (const auto& ix : t->indexes) wantIdx[ix.name] = {ix.unique, ix.columns};
    // Origin c means made by CREATE INDEX. Indexes that SQLite adds by itself for primary keys and
    // unique constraints have other origins and stay out of the comparison.
    for (const auto& ix :
         rows(db(), "SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'", db::params(t->name))) {
      std::vector<std::string> cols;
      for (const auto& c : rows(db(), "SELECT name FROM pragma_index_info(?) ORDER BY seqno", db::params(ix[0])))
        cols.push_back(c[0]);
      haveIdx[ix[0]] = {ix[1] == "1", cols};
    }
    EXPECT_EQ(haveIdx, wantIdx);

    // Foreign keys: column, target and name, without actions.
    std::set<std::vector<std::string>> haveFk, wantFk;
    for (const auto& fk : db::foreignKeysOf(*t, all)) {
      wantFk.insert({fk.column, fk.targetTable, fk.targetColumn});
      EXPECT_NE(create.find("CONSTRAINT `" + fk.name + "` FOREIGN KEY (`" + fk.column + "`) REFERENCES `" +
                            fk.targetTable + "`(`" + fk.targetColumn + "`)"),
                std::string::npos)
          << fk.name;
    }
    for (const auto& fk : rows(db(),
                               "SELECT \"from\", \"table\", \"to\", on_update, on_delete FROM "
                               "pragma_foreign_key_list(?)",
                               db::params(t->name))) {
      // SQLite reports NO ACTION when a key has no ON UPDATE or ON DELETE clause, so a cascade
      // added to a table would show up here.
      EXPECT_EQ(fk[3], "NO ACTION");
      EXPECT_EQ(fk[4], "NO ACTION");
      EXPECT_TRUE(haveFk.insert({fk[0], fk[1], fk[2]}).second) << "a second key on " << fk[0];
    }
    EXPECT_EQ(haveFk, wantFk);
  }
  EXPECT_TRUE(rows(db(), "PRAGMA foreign_key_check").empty());
}

// The keys the record descriptions name outright (not only through a relation).
TEST_F(SchemaTest, TheStatedForeignKeysExist) {
  // Each entry is child table, column and parent table. The list is written out because the test
  // above takes its expectations from the same declarations that build the schema: a key dropped
  // from them would vanish from both sides and go unnoticed there.
  const std::vector<std::vector<std::string>> stated{
      {"categories", "parent_id", "categories"},
      {"products", "category_id", "categories"},
      {"product_variants", "product_id", "products"},
      {"product_addons", "product_id", "products"},
      {"product_variants", "tax_group_id", "product_tax_groups"},
      {"inventories", "variant_id", "product_variants"},
      {"inventory_movements", "inventory_id", "inventories"},
      {"payments", "order_id", "orders"},
      {"order_refunds", "order_id", "orders"},
      {"order_refund_lines", "refund_id", "order_refunds"},
      {"shifts", "staff_id", "staffs"},
      {"cash_movements", "shift_id", "shifts"},
      {"expenses", "shift_id", "shifts"},
      {"expenses", "supplier_id", "suppliers"},
      {"expenses", "paid_by", "staffs"},
      {"kitchen_routing_rules", "station_id", "kitchen_stations"},
      {"kitchen_tickets", "station_id", "kitchen_stations"},
      {"tables", "section_id", "table_sections"},
      {"orders", "table_id", "tables"},
      {"purchases", "vendor_id", "suppliers"},
      {"purchase_items", "purchase_id", "purchases"},
  };
  for (const auto& s : stated) {
    auto fk = rows(db(), "SELECT \"table\", \"to\" FROM pragma_foreign_key_list(?) WHERE \"from\" = ?",
                   db::params(s[0], s[1]));
    ASSERT_EQ(fk.size(), 1u) << s[0] << "." << s[1];
    EXPECT_EQ(fk[0], (std::vector<std::string>{s[2], "id"})) << s[0] << "." << s[1];
  }
  // A refund line names its order line by a plain column: lines may be replaced.
  EXPECT_TRUE(rows(db(),
                   "SELECT 1 FROM pragma_foreign_key_list('order_refund_lines') WHERE \"from\" = "
                   "'order_item_id'")
                  .empty());
}

TEST_F(SchemaTest, ASecondMigrationChangesNothing) {
  // The SQL text is part of the comparison, so a table or index rebuilt in another form counts as
  // a change. The fixed order keeps the result independent of the order of creation.
  const std::string schemaSql = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name";
  const Rows before = rows(db(), schemaSql);
  Category c{.licenseId = 7, .name = "Drinks"};
  ASSERT_TRUE(db::insert(db(), c));
  Product p{.licenseId = 7, .categoryId = c.id, .name = "Tea"};
  ASSERT_TRUE(db::insert(db(), p));

  // The declarations again, directly, and the whole versioned migration from an older store.
  ASSERT_TRUE(db::autoMigrate(db(), allTables(), allTables()));
  ASSERT_TRUE(db::updateFields<Config>(db(), {db::set("value", "14")}, db::where("`key` = ?", "db_version")));
  {
    testing::ScopedEnv key("POS_LOCAL_SECRET_KEY", "test-machine-key");
    ASSERT_TRUE(app::CheckVersionAndMigrate(db()));
  }
  EXPECT_EQ(rows(db(), schemaSql), before);
  // Nothing here writes productsCount; the 1 came from inserting Tea. A migration that counted the
  // product again would give 2, and one that reset the count would give 0.
  auto back = db::first<Category>(db(), db::where("`id` = ?", c.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->productsCount, 1);
  EXPECT_EQ(*db::count<Product>(db()), 1);
}

}  // namespace
}  // namespace norvale::model

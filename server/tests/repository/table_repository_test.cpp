// Dining tables: sections, the conditional occupancy writes and the order step that uses them.

#include "repository/table_repository.h"

#include <functional>
#include <vector>

#include "model/restaurant.h"
#include "service/sale/order_table.h"
#include "support/floor_fixture.h"

namespace norvale::floor_test {
namespace {

using model::Table;
using model::TableSection;
using repository::TableRepository;

// Expected for an unknown, deleted or foreign table too, so this text alone does not tell why an
// occupy failed.
constexpr char kHeld[] = "table is already occupied by another order";

// Shares one repository and the helpers that create tables and read them back, with the main test
// account as the default licence.
class TableTest : public FloorTest {
 protected:
  // Returns the same object that went through CreateTable, because callers go on with its id. A
  // failed creation is recorded but does not stop the test.
  Table addTable(const std::string& number, std::optional<std::string> sectionId = {}, int64_t license = kLicense) {
    Table t;
    t.tableNumber = number;
    t.name = "Table " + number;
    t.capacity = 4;
    t.status = "available";
    t.sectionId = std::move(sectionId);
    auto st = repo_->CreateTable(license, t);
    EXPECT_TRUE(st) << errorOf(st);
    return t;
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // read the caller goes on with an empty Table.
  Table table(const std::string& id) {
    auto r = repo_->GetTableByID(kLicense, id);
    EXPECT_TRUE(r) << errorOf(r);
    return r ? *r : Table{};
  }

  // The holder of a table, "" when free; checks that the four occupancy fields agree.
  std::string holder(const std::string& id) {
    // One read supplies all the fields, so they are compared as they stood at the same moment.
    // This helper suits only tables whose status follows their holder; a status set by hand, such
    // as "cleaning", would fail its checks.
    Table t = table(id);
    if (!t.currentOrderId) {
      EXPECT_EQ(t.status, "available") << id;
      EXPECT_FALSE(t.occupiedAt) << id;
      EXPECT_FALSE(t.occupiedBy) << id;
      return "";
    }
    EXPECT_EQ(t.status, "occupied") << id;
    EXPECT_TRUE(t.occupiedAt) << id;
    EXPECT_TRUE(t.occupiedBy) << id;
    return *t.currentOrderId;
  }

  // GoogleTest builds a new fixture object for each test, so each one gets its own repository.
  std::unique_ptr<TableRepository> repo_ = repository::NewTableRepository(db());
};

TEST_F(TableTest, OccupyAndReleaseAreConditional) {
  Table t = addTable("1");
  Table other = addTable("2");
  // Has the same number as t, which is allowed because it belongs to another account.
  Table foreign = addTable("1", std::nullopt, kOtherLicense);
  Table gone = addTable("3");
  ASSERT_TRUE(repo_->DeleteTable(kLicense, gone.id));
  const Time t1 = Time::fromUnix(1714550400).inLocal();

  // One call and the state it must leave. An empty error means that the call succeeds, and an
  // empty holderAfter means that t is free.
  struct Step {
    const char* name;
    std::function<Status()> run;
    std::string error;
    std::string holderAfter;  // of table t
  };
  auto occupy = [&](std::string table, std::string order, std::string staff = "s1") {
    // Captures by value because the returned function runs long after the parameters of occupy are
    // gone; references to them would dangle.
    return [=, this] { return repo_->OccupyTable(kLicense, table, order, staff, t1); };
  };
  auto release = [&](std::string table, std::optional<std::string> order) {
    return [=, this] { return repo_->ReleaseTable(kLicense, table, order); };
  };
  // The steps share one database and build on each other, so their order matters. For example, o1
  // still holds t when it asks for a second table; that request breaks the unique current order
  // and t stays with o1. A release by o2, which holds nothing, succeeds without changing anything.
  const std::vector<Step> steps{
      {"occupy a free table", occupy(t.id, "o1"), "", "o1"},
      {"occupy again for the same order", occupy(t.id, "o1", "s2"), "", "o1"},
      {"occupy for another order", occupy(t.id, "o2"), kHeld, "o1"},
      {"release by an order that does not hold it", release(t.id, "o2"), "", "o1"},
      {"a second table for the same order", occupy(other.id, "o1"), "UNIQUE constraint failed: tables.current_order_id",
       "o1"},
      {"release by the holder", release(t.id, "o1"), "", ""},
      {"occupy after release", occupy(t.id, "o2"), "", "o2"},
      {"release without order frees it", release(t.id, std::nullopt), "", ""},
      {"occupy once more", occupy(t.id, "o3"), "", "o3"},
      {"release with an empty order frees it", release(t.id, std::string()), "", ""},
      {"occupy an unknown table", occupy("nope", "o4"), kHeld, ""},
      {"occupy another account's table", occupy(foreign.id, "o4"), kHeld, ""},
      {"occupy a deleted table", occupy(gone.id, "o4"), kHeld, ""},
  };
  for (const auto& s : steps) {
    auto st = s.run();
    EXPECT_EQ(errorOf(st), s.error) << s.name;
    EXPECT_EQ(holder(t.id), s.holderAfter) << s.name;
  }
  // The loop looks only at t, so the other account's table is read here, under its own licence, to
  // show that the refused occupy did not touch it.
  auto foreignAfter = repo_->GetTableByID(kOtherLicense, foreign.id);
  ASSERT_TRUE(foreignAfter);
  EXPECT_FALSE(foreignAfter->currentOrderId);
}

TEST_F(TableTest, OccupyingRewritesTheHoldingFields) {
  Table t = addTable("1");
  // The two times lie 60 seconds apart, so the test can tell a rewritten occupiedAt from one kept
  // from the first call.
  const Time t1 = Time::fromUnix(1714550400).inLocal(), t2 = t1.addSeconds(60);
  ASSERT_TRUE(repo_->OccupyTable(kLicense, t.id, "o1", "s1", t1));
  ASSERT_TRUE(repo_->OccupyTable(kLicense, t.id, "o1", "s2", t2));
  Table held = table(t.id);
  EXPECT_EQ(held.occupiedBy, "s2");
  EXPECT_EQ(held.occupiedAt, t2);
  // A status set by hand keeps the holder, and the holder still blocks other orders.
  ASSERT_TRUE(repo_->UpdateTableStatus(kLicense, t.id, "available"));
  EXPECT_EQ(table(t.id).currentOrderId, "o1");
  EXPECT_EQ(errorOf(repo_->OccupyTable(kLicense, t.id, "o2", "s1", t1)), kHeld);
  held = table(t.id);
  held.status = "cleaning";
  held.capacity = 6;
  // UpdateTable must store the edited status and capacity but ignore this order id. Otherwise a
  // plain edit of a table could hand it to another order.
  held.currentOrderId = "forged";
  ASSERT_TRUE(repo_->UpdateTable(kLicense, held));
  // Read with table() and not holder(), since the status is now "cleaning" while o1 still holds
  // the table.
  Table after = table(t.id);
  EXPECT_EQ(after.status, "cleaning");
  EXPECT_EQ(after.capacity, 6);
  EXPECT_EQ(after.currentOrderId, "o1");
}

TEST_F(TableTest, OrdersHoldAndFreeTheirTables) {
  Table a = addTable("A"), b = addTable("B");
  // Lives only in memory and is never stored here; the steps change it and pass it straight to
  // syncOrderTable.
  model::Order order;
  order.id = "o1";
  order.orderType = "in_shop";
  order.status = "open";
  order.tableId = a.id;
  order.openedByUserId = "s1";
  order.startTime = Time::fromUnix(1714550400).inLocal();

  struct Step {
    const char* name;
    std::function<void(model::Order&)> change;
    // The table the order had before the change: no value for a creation, an empty string for an
    // order that had no table.
    std::optional<std::string> previous;
    std::string error, holderA, holderB;
  };
  // Changes add up on the one order. After the move to B, turning it into a pickup leaves tableId
  // at B, and B stays held. Clearing tableId then frees B, because the previous table is passed as
  // B. Completing or cancelling frees A even though tableId still names it, and reopening takes A
  // again.
  const std::vector<Step> steps{
      {"created open", [](auto&) {}, std::nullopt, "", "o1", ""},
      {"in progress keeps it", [](auto& o) { o.status = "in_progress"; }, a.id, "", "o1", ""},
      {"moved to B", [&](auto& o) { o.tableId = b.id; }, a.id, "", "", "o1"},
      {"made a pickup", [](auto& o) { o.orderType = "pickup"; }, b.id, "", "", "o1"},
      {"back in the shop", [](auto& o) { o.orderType = "in_shop"; }, b.id, "", "", "o1"},
      {"table cleared", [](auto& o) { o.tableId = std::string(); }, b.id, "", "", ""},
      {"seated at A", [&](auto& o) { o.tableId = a.id; }, std::string(), "", "o1", ""},
      {"completed", [](auto& o) { o.status = "completed"; }, a.id, "", "", ""},
      {"reopened", [](auto& o) { o.status = "open"; }, a.id, "", "o1", ""},
      {"cancelled", [](auto& o) { o.status = "cancelled"; }, a.id, "", "", ""},
  };
  for (const auto& s : steps) {
    // The change comes first, so syncOrderTable sees the new state of the order and learns of the
    // old table only through previous.
    s.change(order);
    auto st =
        db().Transaction([&](db::Db tx) { return service::syncOrderTable(tx, *repo_, kLicense, order, s.previous); });
    EXPECT_EQ(errorOf(st), s.error) << s.name;
    EXPECT_EQ(holder(a.id), s.holderA) << s.name;
    EXPECT_EQ(holder(b.id), s.holderB) << s.name;
  }
  EXPECT_EQ(table(a.id).occupiedBy, std::nullopt);
}

TEST_F(TableTest, ATableHeldByAnotherOrderIsRefusedAndNeverFreed) {
  addStaff("s1");
  Table a = addTable("A"), b = addTable("B");
  ASSERT_TRUE(repo_->OccupyTable(kLicense, a.id, "holder", "s1", Time::now()));

  // A creation at a held table fails and leaves no order behind.
  auto st = db().Transaction([&](db::Db tx) -> Status {
    // The order is added inside the transaction, and the error returned from this function undoes
    // it. The count of zero below depends on that.
    model::Order o = addOrder("o2", "s1", "in_shop", "open", a.id);
    return service::syncOrderTable(tx, *repo_, kLicense, o, std::nullopt);
  });
  EXPECT_EQ(errorOf(st), kHeld);
  EXPECT_EQ(*db::count<model::Order>(db(), db::where("id = ?", "o2")), 0);
  EXPECT_EQ(holder(a.id), "holder");

  // An order that moves away from a table another order now holds leaves that table alone.
  model::Order moved;
  moved.id = "o3";
  moved.orderType = "in_shop";
  moved.status = "open";
  moved.tableId = b.id;
  moved.openedByUserId = "s1";
  moved.startTime = Time::now();
  // Passes A as the previous table although "holder" has it, so the release must depend on who
  // holds the table and not just on its id.
  ASSERT_TRUE(service::syncOrderTable(db(), *repo_, kLicense, moved, a.id));
  EXPECT_EQ(holder(a.id), "holder");
  EXPECT_EQ(holder(b.id), "o3");
  // Nor does its completion.
  moved.status = "completed";
  moved.tableId = a.id;
  // A is now the current table and B the previous one. Completion frees B, which o3 holds, and
  // must leave A to its holder.
  ASSERT_TRUE(service::syncOrderTable(db(), *repo_, kLicense, moved, b.id));
  EXPECT_EQ(holder(a.id), "holder");
  EXPECT_EQ(holder(b.id), "");
}

TEST_F(TableTest, SectionsHoldTablesAndLeaveThemWhenDeleted) {
  // Created first but with the higher displayOrder, so the list below must put Hall before it.
  TableSection patio{.name = "Patio", .isActive = false, .displayOrder = 2};
  TableSection hall{.name = "Hall", .displayOrder = 1};
  ASSERT_TRUE(repo_->CreateSection(kLicense, patio));
  ASSERT_TRUE(repo_->CreateSection(kLicense, hall));
  EXPECT_TRUE(patio.isActive);  // always stored active
  Table p1 = addTable("P1", patio.id), p2 = addTable("P2", patio.id), h1 = addTable("H1", hall.id);
  addTable("loose");

  auto sections = repo_->GetSections(kLicense);
  ASSERT_TRUE(sections) << errorOf(sections);
  ASSERT_EQ(sections->size(), 2u);
  EXPECT_EQ((*sections)[0].name, "Hall");
  EXPECT_EQ((*sections)[1].name, "Patio");
  ASSERT_TRUE((*sections)[1].tables);
  EXPECT_EQ((*sections)[1].tables->size(), 2u);
  EXPECT_EQ(repo_->GetTables(kLicense, patio.id)->size(), 2u);
  // An empty section id means no filter, so the table without a section counts too: two in Patio,
  // one in Hall and one loose. An unknown id is still a filter and matches nothing.
  EXPECT_EQ(repo_->GetTables(kLicense, std::string())->size(), 4u);
  EXPECT_EQ(repo_->GetTables(kLicense, std::string("no-such-section"))->size(), 0u);

  // Unlike creation, an update must store false and 0 as given. A write that skipped zero values
  // would lose both.
  patio.isActive = false;
  patio.displayOrder = 0;
  patio.color = "#fff";
  ASSERT_TRUE(repo_->UpdateSection(kLicense, patio));
  auto updated = repo_->GetSectionByID(kLicense, patio.id);
  ASSERT_TRUE(updated);
  EXPECT_FALSE(updated->isActive);
  EXPECT_EQ(updated->displayOrder, 0);
  EXPECT_EQ(updated->color, "#fff");

  ASSERT_TRUE(repo_->DeleteSection(kLicense, patio.id));
  EXPECT_EQ(repo_->DeleteSection(kLicense, "no-such-section").error().message(), "Section not found");
  // A second delete gives the same error as an unknown id.
  EXPECT_EQ(repo_->DeleteSection(kLicense, patio.id).error().message(), "Section not found");
  EXPECT_EQ(errorOf(repo_->GetSectionByID(kLicense, patio.id)), "record not found");
  // Deleting a section detaches its tables and keeps them: both Patio tables lose their section,
  // h1 stays in Hall, and all four are still listed.
  EXPECT_FALSE(table(p1.id).sectionId);
  EXPECT_FALSE(table(p2.id).sectionId);
  EXPECT_EQ(table(h1.id).sectionId, hall.id);
  EXPECT_EQ(repo_->GetTables(kLicense, std::nullopt)->size(), 4u);
  // A deleted section's name stays taken.
  TableSection again{.name = "Patio"};
  EXPECT_EQ(errorOf(repo_->CreateSection(kLicense, again)),
            "UNIQUE constraint failed: table_sections.license_id, table_sections.name");
}

TEST_F(TableTest, DeletedTablesKeepTheirNumbers) {
  Table t = addTable("7");
  EXPECT_EQ(t.shape, "rectangle");
  EXPECT_TRUE(t.isActive);
  ASSERT_TRUE(repo_->DeleteTable(kLicense, t.id));
  EXPECT_EQ(repo_->DeleteTable(kLicense, "no-such-table").error().message(), "Table not found");
  EXPECT_EQ(errorOf(repo_->GetTableByID(kLicense, t.id)), "record not found");
  // The deleted row still counts for the unique number, so "7" cannot be used again in this
  // account.
  Table again{.tableNumber = "7", .capacity = 2, .status = "available"};
  EXPECT_EQ(errorOf(repo_->CreateTable(kLicense, again)),
            "UNIQUE constraint failed: tables.license_id, tables.table_number");
  // Number 8 is unused, so the capacity of 0 is the only rule broken here. Number 9 below serves
  // the missing section in the same way.
  Table bad{.tableNumber = "8", .capacity = 0, .status = "available"};
  EXPECT_EQ(errorOf(repo_->CreateTable(kLicense, bad)), "CHECK constraint failed: chk_tables_capacity");
  Table orphan{.sectionId = "no-such-section", .tableNumber = "9", .capacity = 2, .status = "available"};
  EXPECT_EQ(errorOf(repo_->CreateTable(kLicense, orphan)), "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace norvale::floor_test

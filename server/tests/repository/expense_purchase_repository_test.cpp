// The expense and purchase stores: round trips, relations, filters and soft deletion.

#include <functional>
#include <vector>

#include "model/finance.h"
#include "repository/expense_repository.h"
#include "repository/purchase_repository.h"
#include "repository/shift_repository.h"
#include "repository/vendor_repository.h"
#include "support/floor_fixture.h"

namespace norvale::floor_test {
namespace {

using model::Expense;
using model::Purchase;
using model::PurchaseItem;
using repository::ExpenseFilter;

// Gives each test two staff members, a vendor and an open shift of s1. The repositories have
// member initialisers and so exist before the constructor body uses them. The staff go in first
// because the shift refers to s1.
class StoreTest : public FloorTest {
 protected:
  StoreTest() {
    addStaff("s1");
    addStaff("s2");
    vendor_.name = "Fresh Farms";
    vendor_.phone = "+100";
    vendor_.licenseId = kLicense;
    EXPECT_TRUE(vendors_->Create(vendor_));
    shift_.staffId = "s1";
    shift_.licenseId = kLicense;
    shift_.openedAt = Time::now();
    shift_.status = "open";
    EXPECT_TRUE(shifts_->Create(shift_));
  }

  std::unique_ptr<repository::VendorRepository> vendors_ = repository::NewVendorRepository(db());
  std::unique_ptr<repository::ShiftRepository> shifts_ = repository::NewShiftRepository(db());
  std::unique_ptr<repository::ExpenseRepository> expenses_ = repository::NewExpenseRepository(db());
  std::unique_ptr<repository::PurchaseRepository> purchases_ = repository::NewPurchaseRepository(db());
  model::Supplier vendor_;
  model::Shift shift_;
};

// ---- Expenses

Expense expense(std::string category, int64_t amount, Time date) {
  Expense e;
  e.licenseId = kLicense;
  e.category = std::move(category);
  // Reads the member, since the parameter was moved from on the line above.
  e.description = "spent on " + e.category;
  e.amount = amount;
  e.expenseDate = date;
  e.paymentSource = "credit";
  e.attachments = "[]";
  return e;
}

TEST_F(StoreTest, ExpensesComeBackWithVendorShiftAndPayer) {
  Expense e = expense("rent", 50000, Time::now());
  e.shiftId = shift_.id;
  e.supplierId = vendor_.id;
  e.paidBy = "s2";
  e.paymentSource = "cash";
  e.attachments = R"(["r1.jpg"])";
  ASSERT_TRUE(expenses_->Create(e));
  // An id left empty is filled with a version 4 UUID in text form: 8-4-4-4-12 digits and four
  // hyphens make 36 characters, and the version digit follows the first 8 + 1 + 4 + 1 = 14 of
  // them, at index 14.
  EXPECT_EQ(e.id.size(), 36u);
  EXPECT_EQ(e.id[14], '4');

  auto got = expenses_->GetByID(kLicense, e.id);
  ASSERT_TRUE(got) << errorOf(got);
  EXPECT_EQ(got->amount, 50000);
  EXPECT_EQ(got->attachments, R"(["r1.jpg"])");
  ASSERT_TRUE(got->supplier);
  EXPECT_EQ(got->supplier->name, "Fresh Farms");
  ASSERT_TRUE(got->shift);
  // The shift brings its own staff member along, a second level of loading. The shift belongs to
  // s1 while s2 paid, so mixing the two up would show.
  ASSERT_TRUE(got->shift->staff);
  EXPECT_EQ(got->shift->staff->id, "s1");
  ASSERT_TRUE(got->paidByStaff);
  EXPECT_EQ(got->paidByStaff->id, "s2");
  const auto json = db::toJson(*got);
  EXPECT_EQ(json["shift"]["staff"]["id"], "s1");
  EXPECT_EQ(json["paidByStaff"]["id"], "s2");

  Expense plain = expense("cleaning", 0, Time::now());  // 0 passes the store
  plain.id = "exp-given";
  ASSERT_TRUE(expenses_->Create(plain));
  auto bare = expenses_->GetByID(kLicense, "exp-given");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->supplier);
  EXPECT_FALSE(bare->shift);
  EXPECT_FALSE(bare->paidByStaff);
  // A relation that isn't set is left out of the JSON altogether, not written as null.
  EXPECT_FALSE(db::toJson(*bare).contains("shift"));
  EXPECT_EQ(errorOf(expenses_->GetByID(kOtherLicense, "exp-given")), "record not found");

  // Deleted vendors and payers are not loaded any more; the expense keeps their ids.
  ASSERT_TRUE(vendors_->Delete(kLicense, vendor_.id));
  // Both deletions are soft, so the foreign keys still hold. Only the loading of the related
  // records changes.
  ASSERT_TRUE(db::remove<model::Staff>(db(), db::where("id = ?", "s2")));
  got = expenses_->GetByID(kLicense, e.id);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->supplier);
  EXPECT_FALSE(got->paidByStaff);
  EXPECT_EQ(got->paidBy, "s2");
  EXPECT_TRUE(got->shift);
}

TEST_F(StoreTest, TheStoreRefusesBadExpenses) {
  struct Case {
    const char* name;
    std::function<void(Expense&)> change;
    std::string error;
  };
  const std::vector<Case> cases{
      {"negative amount", [](Expense& e) { e.amount = -1; }, "CHECK constraint failed: chk_expenses_amount"},
      {"unknown payer", [](Expense& e) { e.paidBy = "ghost"; }, "FOREIGN KEY constraint failed"},
      {"unknown shift", [](Expense& e) { e.shiftId = "ghost"; }, "FOREIGN KEY constraint failed"},
      {"unknown vendor", [](Expense& e) { e.supplierId = "ghost"; }, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    // Each case starts from a valid expense and spoils one field, so the error can have only one
    // cause.
    Expense e = expense("misc", 100, Time::now());
    c.change(e);
    EXPECT_EQ(errorOf(expenses_->Create(e)), c.error) << c.name;
  }
  EXPECT_EQ(*db::count<Expense>(db()), 0);
}

TEST_F(StoreTest, ExpenseFiltersAndOrder) {
  // The seeds carry local times and the filters the same moments in UTC, so a filter that compared
  // the written form instead of the moment would fail wherever the two zones differ.
  const Time day1 = Time::fromUnix(1714550400).inLocal();  // bounds below are given in UTC
  const Time day2 = day1.addSeconds(86400), day3 = day2.addSeconds(86400);
  int64_t tick = 0;
  // Every reading of the clock is one second later than the last, which gives b and c, both dated
  // day2, distinct creation times to be ordered by.
  setClockForTests([&] { return day3.addSeconds(3600 + tick++); });
  struct Seed {
    std::string id, category;
    Time date;
    std::optional<std::string> shift, payer;
    std::string source;
  };
  const std::vector<Seed> seeds{
      {"a", "rent", day1, std::nullopt, std::nullopt, "credit"},
      {"b", "Rent", day2, shift_.id, "s1", "cash"},
      {"c", "supplies", day2, shift_.id, "s2", "cash"},  // created after b on the same day
      {"d", "rent", day3, std::nullopt, "s1", "credit"},
  };
  for (const auto& s : seeds) {
    Expense e = expense(s.category, 100, s.date);
    e.id = s.id;
    e.shiftId = s.shift;
    e.paidBy = s.payer;
    e.paymentSource = s.source;
    ASSERT_TRUE(expenses_->Create(e)) << s.id;
  }
  // Must appear in none of the lists below, though its date and category would match several of
  // the filters.
  Expense foreign = expense("rent", 100, day2);
  foreign.licenseId = kOtherLicense;
  ASSERT_TRUE(expenses_->Create(foreign));
  // The clock function refers to the local tick, so it must be taken out before the test ends.
  setClockForTests(nullptr);

  struct Case {
    const char* name;
    ExpenseFilter filter;
    std::vector<std::string> ids;
  };
  // Lists run from the latest expense date back, and on equal dates the later creation comes
  // first, so c stands before b. Both range ends are included: day1 to day2 keeps a, b and c.
  // Conditions given together all have to hold, which leaves only c in the last case.
  const std::vector<Case> cases{
      {"no filter", {}, {"d", "c", "b", "a"}},
      {"empty members set nothing",
       {.shiftId = "", .staffId = "", .category = "", .paymentSource = ""},
       {"d", "c", "b", "a"}},
      {"shift", {.shiftId = shift_.id}, {"c", "b"}},
      {"payer", {.staffId = "s1"}, {"d", "b"}},
      {"category is exact", {.category = "rent"}, {"d", "a"}},
      {"category differs in case", {.category = "RENT"}, {}},
      {"payment source", {.paymentSource = "cash"}, {"c", "b"}},
      {"from a start date", {.startDate = day2.inUTC()}, {"d", "c", "b"}},
      {"inclusive range", {.startDate = day1.inUTC(), .endDate = day2.inUTC()}, {"c", "b", "a"}},
      {"all conditions at once", {.shiftId = shift_.id, .staffId = "s2", .category = "supplies"}, {"c"}},
  };
  for (const auto& c : cases) {
    auto got = expenses_->GetAll(kLicense, c.filter);
    ASSERT_TRUE(got) << c.name << ": " << errorOf(got);
    std::vector<std::string> ids;
    for (const auto& e : *got) ids.push_back(e.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
  // Lists load the same relations as a single read. The shift filter picks b and c, the two seeds
  // that have both a shift and a payer.
  auto listed = expenses_->GetAll(kLicense, {.shiftId = shift_.id});
  ASSERT_TRUE(listed);
  for (const auto& e : *listed) {
    ASSERT_TRUE(e.shift);
    EXPECT_TRUE(e.shift->staff);
    EXPECT_TRUE(e.paidByStaff);
  }
}

// ---- Purchases

class PurchaseTest : public StoreTest {
 protected:
  // The sums fit two lines: 2.5 times 200 is 500 each, 1000 together, and 5 percent tax of 50
  // makes 1050. With another number of lines the header stays as it is, and the store accepts that
  // too, as the one-line update below shows.
  Purchase purchase(std::string id, std::string number, std::vector<std::string> products) {
    Purchase p;
    p.id = std::move(id);
    p.licenseId = kLicense;
    p.purchaseNo = std::move(number);
    p.vendorId = vendor_.id;
    p.vendorName = vendor_.name;
    p.subtotal = 1000;
    p.totalAmount = 1050;
    p.taxAmount = 50;
    p.taxRate = 5;
    p.notes = "first delivery";
    p.createdBy = "s1";
    p.items.emplace();
    for (auto& product : products) {
      PurchaseItem item;
      // Every line gets the same id, which makes it visible whether Create replaces the ids sent
      // by the client.
      item.id = "client-line-id";
      item.productId = product;
      item.productName = "Product " + product;
      item.quantity = 2.5;
      item.unitPrice = 200;
      item.total = 500;
      p.items->push_back(item);
    }
    return p;
  }

  int64_t lineCount(const std::string& purchaseId) {
    return *db::count<PurchaseItem>(db(), db::where("purchase_id = ?", purchaseId));
  }
};

TEST_F(PurchaseTest, CreateKeepsTheClientIdAndGivesLinesTheirOwn) {
  Purchase p = purchase("pur-1", "PO-1", {"p1", "p2"});
  ASSERT_TRUE(purchases_->Create(p));
  EXPECT_EQ(p.id, "pur-1");
  EXPECT_EQ(p.status, "pending");
  ASSERT_EQ(p.items->size(), 2u);
  EXPECT_NE((*p.items)[0].id, (*p.items)[1].id);
  EXPECT_NE((*p.items)[0].id, "client-line-id");

  auto got = purchases_->GetByID(kLicense, "pur-1");
  ASSERT_TRUE(got) << errorOf(got);
  ASSERT_TRUE(got->items);
  ASSERT_EQ(got->items->size(), 2u);
  EXPECT_EQ((*got->items)[0].productId, "p1");
  EXPECT_EQ((*got->items)[0].quantity, 2.5);
  EXPECT_EQ((*got->items)[1].purchaseId, "pur-1");

  Purchase twin = purchase("pur-1", "PO-2", {"p3"});
  EXPECT_EQ(errorOf(purchases_->Create(twin)), "UNIQUE constraint failed: purchases.id");
  // Still the two lines of the first purchase: the refused one left no line for p3 behind.
  EXPECT_EQ(lineCount("pur-1"), 2);
  Purchase orphan = purchase("pur-3", "PO-3", {"p1"});
  orphan.vendorId = "ghost";
  EXPECT_EQ(errorOf(purchases_->Create(orphan)), "FOREIGN KEY constraint failed");
  EXPECT_EQ(*db::count<PurchaseItem>(db()), 2);
  EXPECT_EQ(errorOf(purchases_->GetByID(kOtherLicense, "pur-1")), "record not found");
}

TEST_F(PurchaseTest, UpdateKeepsTheCreationTimeAndReplacesEveryLine) {
  Purchase p = purchase("pur-1", "PO-1", {"p1", "p2"});
  ASSERT_TRUE(purchases_->Create(p));
  // Read back from the store, so both sides of the later comparison have gone through the same
  // storage.
  const Time created = purchases_->GetByID(kLicense, "pur-1")->createdAt;
  std::vector<std::string> oldIds;
  for (const auto& i : *p.items) oldIds.push_back(i.id);

  Purchase edit = purchase("pur-1", "PO-1b", {"p9"});
  edit.createdAt = Time::fromUnix(0);
  edit.notes.reset();
  edit.status = "received";
  (*edit.items)[0].id = oldIds[0];
  ASSERT_TRUE(purchases_->Update(kLicense, edit));

  auto got = purchases_->GetByID(kLicense, "pur-1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->createdAt, created);
  EXPECT_EQ(got->purchaseNo, "PO-1b");
  EXPECT_EQ(got->status, "received");
  EXPECT_FALSE(got->notes);
  ASSERT_EQ(got->items->size(), 1u);
  EXPECT_EQ((*got->items)[0].productId, "p9");
  EXPECT_NE((*got->items)[0].id, oldIds[0]);
  // Counted over the whole table: the two old lines are gone and the single new one has an id of
  // its own.
  EXPECT_EQ(*db::count<PurchaseItem>(db()), 1);

  Purchase missing = purchase("nope", "PO-x", {"p1"});
  EXPECT_EQ(errorOf(purchases_->Update(kLicense, missing)), "record not found");
  // The list of lines is empty, so an update that replaced them in spite of the wrong account
  // would leave 0; the count of 1 shows that none were lost.
  Purchase foreign = purchase("pur-1", "PO-1", {});
  EXPECT_EQ(errorOf(purchases_->Update(kOtherLicense, foreign)), "record not found");
  EXPECT_EQ(lineCount("pur-1"), 1);
}

TEST_F(PurchaseTest, DeletionIsSoftAndTakesTheLines) {
  int64_t tick = 0;
  // The clock moves on a second with each reading, which makes pur-2 certainly newer than pur-1;
  // the expected order of the list depends on it.
  setClockForTests([&] { return Time::fromUnix(1714550400 + tick++).inLocal(); });
  Purchase first = purchase("pur-1", "PO-1", {"p1", "p2"});
  Purchase second = purchase("pur-2", "PO-2", {"p3"});
  ASSERT_TRUE(purchases_->Create(first));
  ASSERT_TRUE(purchases_->Create(second));
  setClockForTests(nullptr);

  auto all = purchases_->GetAll(kLicense);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].id, "pur-2");
  EXPECT_EQ((*all)[1].items->size(), 2u);

  EXPECT_EQ(errorOf(purchases_->Delete(kLicense, "nope")), "record not found");
  EXPECT_EQ(errorOf(purchases_->Delete(kOtherLicense, "pur-1")), "record not found");
  EXPECT_EQ(lineCount("pur-1"), 2);  // the refused deletion brought the lines back

  ASSERT_TRUE(purchases_->Delete(kLicense, "pur-1"));
  EXPECT_EQ(lineCount("pur-1"), 0);
  EXPECT_EQ(errorOf(purchases_->GetByID(kLicense, "pur-1")), "record not found");
  EXPECT_EQ(purchases_->GetAll(kLicense)->size(), 1u);
  // The last member of the query lets deleted rows through, which is how the purchase hidden from
  // the repository can still be found with its deletion time.
  auto hidden = db::find<Purchase>(db(), db::Query{db::where("id = ?", "pur-1"), "", -1, 0, true});
  ASSERT_TRUE(hidden);
  ASSERT_EQ(hidden->size(), 1u);
  EXPECT_TRUE(hidden->front().deletedAt);
  EXPECT_EQ(errorOf(purchases_->Delete(kLicense, "pur-1")), "record not found");

  // A deleted purchase still occupies its number, since the unique index on account and number
  // covers its row as well.
  Purchase reuse = purchase("pur-3", "PO-1", {});
  EXPECT_EQ(errorOf(purchases_->Create(reuse)),
            "UNIQUE constraint failed: purchases.license_id, purchases.purchase_no");
}

}  // namespace
}  // namespace norvale::floor_test

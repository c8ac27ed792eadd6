// Shifts, their drawer movements and their totals, against a real store.

#include "service/shift_service.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "repository/shift_repository.h"
#include "repository/staff_repository.h"
#include "service/sale/drawer.h"
#include "support/floor_fixture.h"

namespace norvale::floor_test {
namespace {

using model::CashMovement;
using model::Shift;
using repository::ShiftRepository;
using service::ShiftService;

// Exercises the shift service from opening to closing against a store, with errorOf turning each
// result into a text to compare. Calls under test go through service_, while helpers such as
// addMovement and addPayment put rows in the store directly, which lets a test create a state the
// service has not yet totalled. A shift's totals are derived from two sources, its drawer
// movements and its payment rows, and several tests check when those sums are stored. Reading a
// shift through the service can itself write new totals, so stored values are checked through the
// repository.
template <class T>
std::string errorOf(const Result<T>& r) {
  return r ? std::string("<no error>") : r.error().message();
}

// Gives every test two members, s1 and s2, since a shift must belong to an existing staff row and
// a member can hold only one open shift.
class ShiftTest : public FloorTest {
 protected:
  ShiftTest() {
    addStaff("s1");
    addStaff("s2");
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If opening
  // fails, the failure is recorded and an empty Shift is returned.
  Shift open(const std::string& staffId, int64_t cash = 10000) {
    auto r = service_->OpenShift(staffId, cash, std::nullopt, std::nullopt);
    EXPECT_TRUE(r) << errorOf(r);
    return r ? *r : Shift{};
  }

  // Reads through the repository on purpose: the service recomputes totals when it reads, which
  // would hide what is really stored.
  Shift stored(const std::string& id) {
    auto r = repo_->GetByID(kLicense, id);
    EXPECT_TRUE(r) << errorOf(r);
    return r ? *r : Shift{};
  }

  // Counts movements across all shifts and accounts, so an unchanged count means nothing was added
  // anywhere.
  int64_t movementCount() { return *db::count<CashMovement>(db()); }

  // Must stay above service_: members are initialised in declaration order, and the service is
  // built from both repositories.
  std::unique_ptr<ShiftRepository> repo_ = repository::NewShiftRepository(db());
  repository::StaffRepository staffRepo_{db()};
  std::unique_ptr<ShiftService> service_ = service::NewShiftService(db(), *repo_, staffRepo_);
};

TEST_F(ShiftTest, OpeningStartsWithTheOpeningCashAndNoTotals) {
  auto r = service_->OpenShift("s1", 10000, "till-1", "morning");
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_EQ(r->status, "open");
  // With no movements yet, the expected cash is just the opening cash.
  EXPECT_EQ(r->expectedCash, 10000);
  EXPECT_EQ(r->openingCash, 10000);
  EXPECT_EQ(r->deviceId, "till-1");
  EXPECT_EQ(r->openingNotes, "morning");
  EXPECT_FALSE(r->closedAt);
  for (int64_t total :
       {r->totalSales, r->totalRefunds, r->totalExpenses, r->totalCashIn, r->totalCashOut, r->totalCardPayments})
    EXPECT_EQ(total, 0);
  ASSERT_TRUE(r->staff);
  EXPECT_EQ(r->staff->id, "s1");
  // Confirms that the returned figure was also saved.
  EXPECT_EQ(stored(r->id).expectedCash, 10000);
}

TEST_F(ShiftTest, OpeningAndClosingRefuseWithTheirTexts) {
  Shift active = open("s1");
  Shift closed = open("s2");
  ASSERT_TRUE(service_->CloseShift(closed.id, 10000, std::nullopt));
  addStaff("x1", "cashier", kOtherLicense);
  // Built through the repository because OpenShift takes no account, and this shift must belong to
  // a different one.
  Shift foreign;
  foreign.staffId = "x1";
  foreign.licenseId = kOtherLicense;
  foreign.openedAt = Time::now();
  foreign.status = "open";
  ASSERT_TRUE(repo_->Create(foreign));

  struct Case {
    const char* name;
    std::function<std::string()> call;
    std::string error;
  };
  // Captures by value, since staff and cash are parameters that are gone by the time the returned
  // lambda runs.
  auto openWith = [&](std::string staff, int64_t cash) {
    return [=, this] { return errorOf(service_->OpenShift(staff, cash, std::nullopt, std::nullopt)); };
  };
  auto closeWith = [&](std::string id, int64_t cash) {
    return [=, this] { return errorOf(service_->CloseShift(id, cash, std::nullopt)); };
  };
  // Negative cash for s1 is reported although s1 also has an open shift, so the amount is checked
  // first. An unknown member is refused by the store's foreign key, whose text is passed on as it
  // is. Another account's shift gets the same answer as one that does not exist.
  const std::vector<Case> cases{
      {"open without staff", openWith("", 0), "staff ID is required"},
      {"open with negative cash", openWith("s1", -1), "opening cash cannot be negative"},
      {"second open shift", openWith("s1", 0), "staff already has an active shift"},
      {"open for unknown staff", openWith("ghost", 0), "FOREIGN KEY constraint failed"},
      {"close without id", closeWith("", 0), "shift ID is required"},
      {"close with negative cash", closeWith(active.id, -1), "closing cash cannot be negative"},
      {"close unknown shift", closeWith("nope", 0), "record not found"},
      {"close another account's shift", closeWith(foreign.id, 0), "record not found"},
      {"close twice", closeWith(closed.id, 0), "shift is already closed"},
  };
  // The calls run here, one after another, not while the table is being built.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.error) << c.name;

  EXPECT_EQ(stored(active.id).status, "open");
  // The refused openings for s1 left no extra row behind.
  EXPECT_EQ(*db::count<Shift>(db(), db::where("staff_id = ?", "s1")), 1);
}

TEST_F(ShiftTest, ConcurrentOpeningsForOneMemberGiveOneOpenShift) {
  constexpr int kThreads = 8;
  std::atomic<int> opened{0};
  // Sized in advance so that each thread writes only its own element. That needs no lock, whereas
  // growing the vector from several threads would.
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Opening cash runs from 0 to 700, all valid, so a thread can only lose because another
      // shift is already open.
      auto r = service_->OpenShift("s1", 100 * i, std::nullopt, std::nullopt);
      if (r)
        ++opened;
      else
        errors[i] = r.error().message();
    });
  }
  // The counter and the texts are read only after every thread has finished.
  for (auto& t : threads) t.join();

  EXPECT_EQ(opened.load(), 1);
  for (const auto& e : errors) {
    // An empty entry belongs to the thread that opened the shift.
    if (!e.empty()) {
      EXPECT_EQ(e, "staff already has an active shift");
    }
  }
  // Checks the store as well as the replies: a second row would break the one-open-shift rule even
  // if its caller had been told of an error.
  EXPECT_EQ(*db::count<Shift>(db(), db::where("staff_id = ? AND status = ?", "s1", "open")), 1);
}

TEST_F(ShiftTest, ManualMovementsTakeThePurposeOfTheirType) {
  Shift shift = open("s1");
  struct Case {
    std::string type, purpose, storedType, storedPurpose;
  };
  // Purposes depend on the type. A cash_out keeps "expense", but an empty purpose or "tips"
  // becomes "drawer_withdrawal"; a cash_in keeps free text and falls back to "general". Sale,
  // refund and expense take their own name whatever was sent, types are stored in lower case, and
  // an unknown type is kept with "general".
  const std::vector<Case> cases{
      {"cash_out", "", "cash_out", "drawer_withdrawal"},
      {"cash_out", "expense", "cash_out", "expense"},
      {"cash_out", "tips", "cash_out", "drawer_withdrawal"},
      {"cash_in", "", "cash_in", "general"},
      {"cash_in", "float top-up", "cash_in", "float top-up"},
      {"sale", "anything", "sale", "sale"},
      {"REFUND", "x", "refund", "refund"},
      {"expense", "", "expense", "expense"},
      {"tip_jar", "", "tip_jar", "general"},
  };
  for (const auto& c : cases) {
    CashMovement m;
    m.type = c.type;
    m.purpose = c.purpose;
    m.amount = 100;
    m.createdById = "s1";
    m.referenceId = "ref";
    // The movement is passed by reference and filled in: its id and creation time are set when the
    // call returns, and the lookup below uses that id.
    ASSERT_TRUE(service_->AddCashMovement(shift.id, m)) << c.type << "/" << c.purpose;
    EXPECT_FALSE(m.id.empty());
    EXPECT_FALSE(m.createdAt.isZero());
    auto row = db::first<CashMovement>(db(), db::where("id = ?", m.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->type, c.storedType) << c.type << "/" << c.purpose;
    EXPECT_EQ(row->purpose, c.storedPurpose) << c.type << "/" << c.purpose;
    EXPECT_EQ(row->shiftId, shift.id);
    // The caller sets no account; the service supplies it.
    EXPECT_EQ(row->licenseId, kLicense);
  }
}

TEST_F(ShiftTest, ManualMovementsAreRefusedWithTheirTexts) {
  Shift active = open("s1");
  Shift closed = open("s2");
  ASSERT_TRUE(service_->CloseShift(closed.id, 10000, std::nullopt));
  // Counted after setup, to be compared once all refusals have run.
  const int64_t before = movementCount();

  struct Case {
    const char* name;
    std::string shiftId, type, createdBy;
    int64_t amount;
    std::string error;
    // Last and defaulted, so only the rows about reserved purposes need to give one.
    std::string purpose = {};
  };
  const std::string reserved = " is booked by the server with its sale and cannot be recorded by hand";
  // A blank type or author, or an amount of zero or less, is refused. The reserved purposes are
  // refused for cash_in as well as cash_out, because by-hand entries with them would be netted
  // into cash in as if they were part of a sale.
  const std::vector<Case> cases{
      {"no shift id", "", "cash_in", "s1", 100, "shift ID is required"},
      {"zero amount", active.id, "cash_in", "s1", 0, "amount must be greater than zero"},
      {"negative amount", active.id, "cash_in", "s1", -5, "amount must be greater than zero"},
      {"no type", active.id, "", "s1", 100, "movement type is required"},
      {"no author", active.id, "cash_in", "", 100, "created by ID is required"},
      {"unknown shift", "nope", "cash_in", "s1", 100, "record not found"},
      {"closed shift", closed.id, "cash_in", "s1", 100, "cannot add cash movement to a closed shift"},
      // The server books these with the sale they belong to.
      {"change by hand", active.id, "cash_out", "s1", 100, "purpose order_change" + reserved, "order_change"},
      {"void by hand", active.id, "cash_out", "s1", 100, "purpose payment_void" + reserved, "payment_void"},
      {"void's change by hand", active.id, "cash_in", "s1", 100, "purpose payment_void" + reserved, "payment_void"},
  };
  for (const auto& c : cases) {
    CashMovement m;
    m.type = c.type;
    m.purpose = c.purpose;
    m.amount = c.amount;
    m.createdById = c.createdBy;
    auto st = service_->AddCashMovement(c.shiftId, m);
    EXPECT_EQ(errorOf(st), c.error) << c.name;
  }
  EXPECT_EQ(movementCount(), before);
  // The closed shift's total is untouched by the refused cash_in.
  EXPECT_EQ(stored(closed.id).totalCashIn, 0);
}

// One scenario of drawer movements and payment rows on a shift opened with 10000,
// and the totals the shift must show afterwards.
struct Movement {
  std::string type;
  int64_t amount;
  // "general" makes a cash_in count as ordinary money put in, with no tie to a sale.
  std::string purpose = "general";
};
struct PaymentRow {
  // The kind sets the sign: a "payment" adds, while a "refund" or "void" takes away. The method
  // decides whether the row counts as card money.
  std::string kind, method;
  int64_t amount;
};
// Sales and card totals may go negative when more is given back than received; expected cash stops
// at 0.
struct Totals {
  int64_t cashIn, cashOut, expenses, refunds, card, sales, expected;
};
struct Scenario {
  const char* name;
  int64_t openingCash;
  std::vector<Movement> movements;
  std::vector<PaymentRow> payments;
  Totals want;
};

// Drawer movements give the cash in, cash out, expenses and expected cash; payment rows give the
// sales and card totals. A card refund therefore raises the refunds without lowering the expected
// cash.
TEST_F(ShiftTest, TotalsAndExpectedCashFollowMovementsAndPayments) {
  // Movements with purpose order_change or payment_void are netted into cash in by their sign
  // instead of counting as cash out. For the edited sale that is 5000 − 800 + 300 = 4500, so 14500
  // is expected, while sales stay at the 5000 of the payment row. In the scenario with every kind,
  // the wallet counts with the cards, 1000 + 3000 − 3000 = 1000, and the tip_jar movement and
  // crypto payment enter no total.
  const std::vector<Scenario> scenarios{
      {"cash sale of 4200 with 5000 tendered, the change back with the tender",
       10000,
       {{"sale", 4200, "sale"}},
       {{"payment", "cash", 4200}},
       {4200, 0, 0, 0, 0, 4200, 14200}},
      // A store that booked the tender and paid the change out: the drawer kept the amount,
      // and the change is no cash-out.
      {"cash sale of 4200 booked with its 5000 tender and its change paid out",
       10000,
       {{"sale", 5000, "sale"}, {"cash_out", 800, "order_change"}},
       {{"payment", "cash", 4200}},
       {4200, 0, 0, 0, 0, 4200, 14200}},
      {"an edit lowered a paid 5000 to 4200: the change handed back is less kept, no cash-out",
       10000,
       {{"sale", 5000, "sale"}, {"cash_out", 800, "order_change"}, {"cash_in", 300, "order_change"}},
       {{"payment", "cash", 5000}},
       {4500, 0, 0, 0, 0, 5000, 14500}},
      {"card sale and card refund leave the drawer alone",
       10000,
       {},
       {{"payment", "card", 3000}, {"refund", "card", 1000}},
       {0, 0, 0, 1000, 2000, 2000, 10000}},
      {"cash refund of 500",
       10000,
       {{"sale", 4200, "sale"}, {"refund", 500, "refund"}},
       {{"payment", "cash", 4200}, {"refund", "cash", 500}},
       {4200, 0, 0, 500, 0, 3700, 13700}},
      {"every kind of movement",
       10000,
       {{"sale", 5000, "sale"},
        {"cash_out", 800, "order_change"},
        {"cash_in", 2000},
        {"cash_out", 1500, "drawer_withdrawal"},
        {"refund", 500, "refund"},
        {"expense", 700, "expense"},
        {"tip_jar", 999}},
       {{"payment", "cash", 4200},
        {"refund", "cash", 500},
        {"payment", "wallet", 1000},
        {"payment", "card", 3000},
        {"void", "card", 3000},
        {"payment", "crypto", 5000}},
       // cash in 5000 − 800 + 2000; out 1500; expected 10000 + 7000 − 2300 − 500 − 700
       {6200, 1500, 700, 500, 1000, 4700, 13500}},
      {"a voided cash payment (its tender taken in, its change paid out) leaves the cash in and out",
       10000,
       {{"sale", 5000, "sale"},
        {"cash_out", 800, "order_change"},
        {"cash_out", 5000, "payment_void"},
        {"cash_in", 800, "payment_void"}},
       {{"payment", "cash", 4200}, {"void", "cash", 4200}},
       {0, 0, 0, 0, 0, 0, 10000}},
      {"a voided cash payment that kept its amount leaves the cash in and out",
       10000,
       {{"sale", 4200, "sale"}, {"cash_out", 4200, "payment_void"}},
       {{"payment", "cash", 4200}, {"void", "cash", 4200}},
       {0, 0, 0, 0, 0, 0, 10000}},
      // The drawer cannot hold less than nothing; what the shift received can be less.
      {"refunds beyond the drawer floor the expected cash at 0, not the sales",
       100,
       {{"refund", 500, "refund"}},
       {{"refund", "cash", 500}, {"payment", "card", 200}, {"refund", "card", 900}},
       {0, 0, 0, 1400, 200 - 900, -500 + 200 - 900, 0}},
  };
  // Numbers the members, since each scenario's shift stays open and one member cannot open a
  // second.
  int n = 0;
  for (const auto& sc : scenarios) {
    const std::string staffId = "sc" + std::to_string(++n);
    addStaff(staffId);
    Shift shift = open(staffId, sc.openingCash);
    // The payment rows need an order to hang on, so it is added before them.
    addOrder("order-" + staffId, staffId);
    for (const auto& m : sc.movements) addMovement(shift.id, m.type, m.amount, m.purpose);
    for (const auto& p : sc.payments) addPayment("order-" + staffId, shift.id, p.kind, p.method, p.amount);
    // Rows of another shift or another account never count.
    addPayment("order-" + staffId, "other-shift", "payment", "cash", 999);
    // Right shift, wrong account: the sums must filter by both, or this 999 would show up in the
    // sales.
    addPayment("order-" + staffId, shift.id, "payment", "cash", 999, kOtherLicense);

    // The rows were added directly, so the stored totals are still those of opening until this
    // call.
    ASSERT_TRUE(service::syncShiftAggregates(db(), kLicense, shift.id)) << sc.name;
    // Read from the store before the service read below, so these figures can only come from the
    // sync.
    Shift s = stored(shift.id);
    EXPECT_EQ(s.totalCashIn, sc.want.cashIn) << sc.name;
    EXPECT_EQ(s.totalCashOut, sc.want.cashOut) << sc.name;
    EXPECT_EQ(s.totalExpenses, sc.want.expenses) << sc.name;
    EXPECT_EQ(s.totalRefunds, sc.want.refunds) << sc.name;
    EXPECT_EQ(s.totalCardPayments, sc.want.card) << sc.name;
    EXPECT_EQ(s.totalSales, sc.want.sales) << sc.name;
    EXPECT_EQ(s.expectedCash, sc.want.expected) << sc.name;
    // A read computes the totals itself from the same sums: it agrees, so it writes nothing.
    auto read = service_->GetShiftByID(shift.id);
    ASSERT_TRUE(read) << errorOf(read);
    EXPECT_EQ(read->totalSales, sc.want.sales) << sc.name;
    EXPECT_EQ(read->totalCardPayments, sc.want.card) << sc.name;
    EXPECT_EQ(read->expectedCash, sc.want.expected) << sc.name;
    // An unchanged update time shows that the read stored nothing.
    EXPECT_EQ(stored(shift.id).updatedAt, s.updatedAt) << sc.name;
  }
  EXPECT_EQ(errorOf<void>(service::syncShiftAggregates(db(), kLicense, "nope")), "record not found");
  // The shift exists but under another account, and it is reported exactly like an unknown id.
  EXPECT_EQ(errorOf<void>(service::syncShiftAggregates(db(), kOtherLicense, open("s1").id)), "record not found");
}

TEST_F(ShiftTest, ClosingStoresTheCountedCashAndTheDifference) {
  Shift shift = open("s1");
  addOrder("o1", "s1");
  addMovement(shift.id, "sale", 5000, "sale");
  addMovement(shift.id, "cash_out", 800, "order_change");
  // Feeds the sales total only. The drawer side comes from the two movements: 10000 + 5000 − 800 =
  // 14200.
  addPayment("o1", shift.id, "payment", "cash", 4200);

  // Closing recomputes the totals first; the rows above were added without the service and have
  // not been summed yet.
  auto closed = service_->CloseShift(shift.id, 14000, "short by two");
  ASSERT_TRUE(closed) << errorOf(closed);
  EXPECT_EQ(closed->status, "closed");
  EXPECT_TRUE(closed->closedAt);
  EXPECT_EQ(closed->closingNotes, "short by two");
  // Given without its movements, which a reader takes a page at a time.
  EXPECT_FALSE(closed->cashMovements);
  ASSERT_TRUE(closed->staff);
  EXPECT_EQ(closed->staff->id, "s1");

  Shift s = stored(shift.id);
  EXPECT_EQ(s.status, "closed");
  EXPECT_EQ(s.closingCash, 14000);
  EXPECT_EQ(s.expectedCash, 14200);
  // Counted less expected, 14000 − 14200 = −200, so a negative difference means the drawer is
  // short.
  EXPECT_EQ(s.difference, -200);
  EXPECT_EQ(s.totalSales, 4200);
  EXPECT_EQ(errorOf(service_->CloseShift(shift.id, 14000, std::nullopt)), "shift is already closed");

  // A drawer emptied by refunds expects 0: the counted cash is all difference.
  Shift drained = open("s2", 100);
  // There is no payment row for this refund, so the expected cash must follow the movement itself.
  addMovement(drained.id, "refund", 500, "refund");
  auto r = service_->CloseShift(drained.id, 300, std::nullopt);
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_EQ(r->expectedCash, 0);
  // 100 − 500 is floored at 0 before the comparison, giving 300 − 0 = 300. Using the unfloored
  // −400 would give 700.
  EXPECT_EQ(r->difference, 300);
}

TEST_F(ShiftTest, ManualMovementsUpdateTheTotalsAtOnce) {
  Shift shift = open("s1");
  // No purpose is given; the service fills it in from the type. The movement has to be a named
  // variable because the call writes back into it.
  CashMovement in{.type = "cash_in", .amount = 2500, .createdById = "s1"};
  ASSERT_TRUE(service_->AddCashMovement(shift.id, in));
  CashMovement out{.type = "cash_out", .amount = 1000, .createdById = "s1"};
  ASSERT_TRUE(service_->AddCashMovement(shift.id, out));
  // Read from the repository, which does not recompute, so the totals must have been stored by
  // AddCashMovement itself.
  Shift s = stored(shift.id);
  EXPECT_EQ(s.totalCashIn, 2500);
  EXPECT_EQ(s.totalCashOut, 1000);
  // 10000 + 2500 − 1000.
  EXPECT_EQ(s.expectedCash, 11500);
}

TEST_F(ShiftTest, DrawerStepsOfMoneyOperations) {
  Shift active = open("s1");
  Shift closed = open("s2");
  // The counted cash does not matter here; the shift only has to be closed.
  ASSERT_TRUE(service_->CloseShift(closed.id, 0, std::nullopt));

  // These steps accept either a repository or a database handle, and both forms are tried. An
  // empty id or the wrong account reads as a missing shift, not as a closed one.
  EXPECT_TRUE(service::ensureShiftOpen(*repo_, kLicense, active.id));
  EXPECT_EQ(errorOf(service::ensureShiftOpen(*repo_, kLicense, closed.id)), "shift is not open");
  EXPECT_EQ(errorOf(service::ensureShiftOpen(*repo_, kLicense, "")), "record not found");
  EXPECT_EQ(errorOf(service::ensureShiftOpen(*repo_, kOtherLicense, active.id)), "record not found");
  EXPECT_EQ(errorOf(service::ensureShiftOpen(db(), kLicense, closed.id)), "shift is not open");

  // The author is given but empty, so the fallback "s2" is stored. Unlike a movement entered by
  // hand, the purpose is kept as sent, "Sale", and only the type is put in lower case.
  ASSERT_TRUE(service::recordShiftMovement(*repo_, active.id, kLicense, "SALE", "Sale", 700, "", std::string(), "s2",
                                           std::nullopt));
  // An author that is given wins over the fallback, so this row belongs to s1 and not to s2.
  ASSERT_TRUE(service::recordShiftMovement(db(), active.id, kLicense, "cash_out", "order_change", 50, "o1",
                                           std::string("s1"), "s2", std::string("change")));
  // The indexes below rely on movements being listed in the order they were recorded.
  auto moves = *repo_->GetCashMovements(active.id);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].type, "sale");
  EXPECT_EQ(moves[0].purpose, "Sale");
  EXPECT_EQ(moves[0].referenceId, "");  // stored, not absent
  EXPECT_EQ(moves[0].createdById, "s2");
  EXPECT_EQ(moves[1].createdById, "s1");
  EXPECT_EQ(moves[1].note, "change");

  // Counted after the two successful movements, so both the refusal and the rollback must leave it
  // unchanged.
  const int64_t before = movementCount();
  // With no author and an empty fallback nobody can be named, and the movement is refused.
  EXPECT_EQ(errorOf(service::recordShiftMovement(*repo_, active.id, kLicense, "sale", "sale", 1, "r", std::nullopt, "",
                                                 std::nullopt)),
            "created by ID is required for cash movement");
  // Inside a caller's transaction that fails later, the movement goes with it.
  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(service::ensureShiftOpen(tx, kLicense, active.id));
    NV_TRY(service::recordShiftMovement(tx, active.id, kLicense, "sale", "sale", 300, "p1", std::nullopt, "s1",
                                        std::nullopt));
    // Writes the totals inside the transaction too, so the rollback has both a movement and a
    // changed shift to undo.
    NV_TRY(service::syncShiftAggregates(tx, kLicense, active.id));
    // Returning a failure from the callback is what rolls the transaction back, and its text is
    // what the caller receives.
    return fail("payment refused");
  });
  EXPECT_EQ(errorOf(st), "payment refused");
  EXPECT_EQ(movementCount(), before);
  // Still 0 although the 700 sale above was kept: recording a movement does not refresh the
  // totals, and the one sync that would have was rolled back.
  EXPECT_EQ(stored(active.id).totalCashIn, 0);
}

TEST_F(ShiftTest, ReadsStoreRecomputedTotals) {
  Shift active = open("s1");
  Shift closed = open("s2");
  ASSERT_TRUE(service_->CloseShift(closed.id, 10000, std::nullopt));
  // Added directly to the store, so the shift's saved totals are out of date until something reads
  // it through the service.
  addMovement(active.id, "cash_in", 400);
  addMovement(closed.id, "cash_in", 900);  // written behind the service's back

  auto byId = service_->GetShiftByID(active.id);
  ASSERT_TRUE(byId) << errorOf(byId);
  EXPECT_EQ(byId->totalCashIn, 400);
  // The read saved what it computed: 10000 + 400.
  EXPECT_EQ(stored(active.id).expectedCash, 10400);
  // Totals that already agree are only read: nothing is written, not even updated_at.
  const Time written = stored(active.id).updatedAt;
  ASSERT_TRUE(service_->GetShiftByID(active.id));
  EXPECT_EQ(stored(active.id).updatedAt, written);

  addMovement(active.id, "cash_in", 100);
  // No status is given, so the open and the closed shift are both listed.
  auto all = service_->GetAllShifts(std::nullopt);
  ASSERT_TRUE(all) << errorOf(all);
  ASSERT_EQ(all->size(), 2u);
  for (const auto& s : *all) {
    ASSERT_TRUE(s.staff);
    if (s.id == active.id) {
      // 400 + 100: open shifts are recomputed for the list and carry their two movements.
      EXPECT_EQ(s.totalCashIn, 500);
      ASSERT_TRUE(s.cashMovements);
      EXPECT_EQ(s.cashMovements->size(), 2u);
    } else {
      EXPECT_EQ(s.totalCashIn, 0);  // closed shifts are listed as stored
      EXPECT_FALSE(s.cashMovements);
    }
  }
  // Checked before the read by id below, which does recompute a closed shift.
  EXPECT_EQ(stored(closed.id).totalCashIn, 0);
  // Reading a closed shift by id recomputes it too.
  EXPECT_EQ(service_->GetShiftByID(closed.id)->totalCashIn, 900);

  addMovement(active.id, "expense", 200, "expense");
  auto mine = service_->GetActiveShift("s1");
  ASSERT_TRUE(mine) << errorOf(mine);
  // GetActiveShift finds the shift by member, without being given its id.
  EXPECT_EQ(mine->id, active.id);
  EXPECT_EQ(mine->totalExpenses, 200);
  // 10000 + 500 − 200. The lookup by member stores the new totals as a read by id does.
  EXPECT_EQ(stored(active.id).expectedCash, 10300);

  // s2 has a shift, but it is closed, so there is no active one to find.
  EXPECT_EQ(errorOf(service_->GetActiveShift("s2")), "record not found");
  EXPECT_EQ(errorOf(service_->GetActiveShift("")), "staff ID is required");
  EXPECT_EQ(errorOf(service_->GetShiftByID("")), "shift ID is required");
  EXPECT_EQ(errorOf(service_->GetShiftByID("nope")), "record not found");
}

TEST_F(ShiftTest, MovementListsAndTheirScopes) {
  // Four instants a minute apart, used below as t0 to t3.
  std::vector<int64_t> seconds{1714550400, 1714550460, 1714550520, 1714550580};
  size_t tick = 0;
  // The clock reads tick by reference, so assigning tick moves the time. std::min keeps the index
  // inside the list.
  setClockForTests([&] { return Time::fromUnix(seconds[std::min(tick, seconds.size() - 1)]).inLocal(); });
  Shift shift = open("s1");
  addStaff("x1", "cashier", kOtherLicense);
  addMovement(shift.id, "cash_in", 10);  // t0
  tick = 1;
  addMovement(shift.id, "cash_out", 20, "drawer_withdrawal");  // t1
  tick = 2;
  addMovement(shift.id, "cash_in", 30);  // t2
  tick = 3;
  // Created at t3 under the other account, to show that neither its rows nor its id reach this
  // account's lists.
  Shift foreign{.staffId = "x1", .licenseId = kOtherLicense, .openedAt = Time::now(), .status = "open"};
  ASSERT_TRUE(repo_->Create(foreign));
  addMovement(foreign.id, "cash_in", 40, "general", kOtherLicense);
  // The test clock refers to the local variables above, so it must not stay installed after they
  // are gone.
  setClockForTests(nullptr);

  // The rows were written with local times, so matching them against these bounds needs a
  // comparison of instants, not of clock text.
  auto at = [&](size_t i) { return Time::fromUnix(seconds[i]); };  // bounds given in UTC
  // Reduces movements to their amounts, which are all different, so one comparison checks both
  // selection and order.
  auto amounts = [](const std::vector<CashMovement>& v) {
    std::vector<int64_t> a;
    for (const auto& m : v) a.push_back(m.amount);
    return a;
  };
  // The account's withdrawals (the one cash_out) within inclusive bounds.
  auto withdrawals = [&](const repository::WithdrawalFilter& f) {
    return amounts(repo_->ListWithdrawalPage(kLicense, f, db::Window{})->rows);
  };
  EXPECT_EQ(withdrawals({}), (std::vector<int64_t>{20}));
  // Both bounds sit exactly on the movement's time; if either were exclusive, the result would be
  // empty.
  EXPECT_EQ(withdrawals({.from = at(1), .to = at(1)}), (std::vector<int64_t>{20}));
  EXPECT_EQ(withdrawals({.from = at(2)}), (std::vector<int64_t>{}));
  // A shift id from another account matches nothing instead of opening up that account's rows.
  EXPECT_EQ(withdrawals({.shiftId = foreign.id}), (std::vector<int64_t>{}));
  EXPECT_EQ(amounts(*repo_->GetCashMovements(shift.id)), (std::vector<int64_t>{10, 20, 30}));
  // 10 + 30: the cash_out of 20 is left out.
  EXPECT_EQ(*repo_->SumCashMovementsByType(shift.id, "cash_in"), 40);
  // A type without movements sums to 0 and is not an error.
  EXPECT_EQ(*repo_->SumCashMovementsByType(shift.id, "expense"), 0);
  EXPECT_EQ(errorOf(service_->GetCashMovements("")), "shift ID is required");
  EXPECT_EQ(amounts(*service_->GetCashMovements(shift.id)), (std::vector<int64_t>{10, 20, 30}));
}

TEST_F(ShiftTest, ShiftListsByStatusNewestFirst) {
  std::vector<std::string> closedIds;
  for (const char* staff : {"s1", "s2"}) {
    Shift s = open(staff);
    addMovement(s.id, "cash_in", 5);
    ASSERT_TRUE(service_->CloseShift(s.id, 0, std::nullopt));
    // Inserted at the front so the expected list ends up newest first, with s2's shift before
    // s1's.
    closedIds.insert(closedIds.begin(), s.id);
  }
  // Allowed because s1's earlier shift has been closed.
  Shift current = open("s1");

  auto closed = repo_->GetAll(kLicense, std::string("closed"));
  ASSERT_TRUE(closed);
  ASSERT_EQ(closed->size(), 2u);
  for (size_t i = 0; i < closed->size(); ++i) {
    EXPECT_EQ((*closed)[i].id, closedIds[i]);
    EXPECT_TRUE((*closed)[i].staff);
    // Listed shifts come with their staff, but closed ones come without their movements.
    EXPECT_FALSE((*closed)[i].cashMovements);
  }
  EXPECT_EQ(service_->GetAllShifts(std::string("open"))->size(), 1u);
  // With no status filter the open shift, opened last, leads the list.
  EXPECT_EQ(repo_->GetAll(kLicense, std::nullopt)->front().id, current.id);
  // Another account gets an empty list, not an error.
  EXPECT_EQ(repo_->GetAll(kOtherLicense, std::nullopt)->size(), 0u);
}

TEST_F(ShiftTest, DeliveryPersonnelAreTheAccountsDeliveryStaff) {
  addStaff("d1", "delivery_person");
  model::Staff away = addStaff("d2", "delivery_person");
  // An inactive member must still be listed; the role and the account decide, not the status.
  away.status = "inactive";
  ASSERT_TRUE(staffRepo_.Upsert(away));
  // Has the right role but belongs to another account, so it must be missing from the result.
  addStaff("d3", "delivery_person", kOtherLicense);
  auto r = service_->GetDeliveryPersonnel();
  ASSERT_TRUE(r) << errorOf(r);
  std::vector<std::string> ids;
  for (const auto& s : *r) ids.push_back(s.id);
  // The exact list is compared, so s1 and s2 from the fixture must be absent and d1 must come
  // before d2.
  EXPECT_EQ(ids, (std::vector<std::string>{"d1", "d2"}));
}

}  // namespace
}  // namespace norvale::floor_test

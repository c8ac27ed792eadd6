// The expense service: checks and defaults, the drawer movement of a cash expense, the
// shift totals it brings up to date, and that a failure leaves nothing stored.

#include "service/expense_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/finance.h"
#include "model/shift.h"
#include "repository/expense_repository.h"
#include "repository/shift_repository.h"
#include "support/auth_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace norvale::testing {
namespace {

using model::CashMovement;
using model::Expense;
using model::Shift;

// The account the fixture's rows are stored under and the configuration names. Tests use kLicense
// + 1, here 8, as a foreign account.
constexpr int64_t kLicense = 7;

// A shift repository whose movement inserts fail, also when bound to a transaction.
class FailingMovements final : public repository::ShiftRepository {
 public:
  // Takes ownership of the wrapped repository, so the wrapper can stand in for it wherever a
  // ShiftRepository reference is wanted.
  explicit FailingMovements(std::unique_ptr<repository::ShiftRepository> inner) : inner_(std::move(inner)) {}
  Status Create(Shift& s) override { return inner_->Create(s); }
  Result<Shift> GetByID(int64_t l, const std::string& id) override { return inner_->GetByID(l, id); }
  Result<Shift> GetRowByID(int64_t l, const std::string& id) override { return inner_->GetRowByID(l, id); }
  Result<model::ShiftStatus> GetStatusByID(int64_t l, const std::string& id) override {
    return inner_->GetStatusByID(l, id);
  }
  Result<Shift> GetActiveShift(int64_t l, const std::string& s) override { return inner_->GetActiveShift(l, s); }
  Result<std::vector<Shift>> GetAll(int64_t l, const std::optional<std::string>& s) override {
    return inner_->GetAll(l, s);
  }
  Status UpdateTotals(int64_t l, Shift& s) override { return inner_->UpdateTotals(l, s); }
  Status Update(int64_t l, Shift& s) override { return inner_->Update(l, s); }
  // The one override that does not forward. The movement is never stored, and the error text is
  // distinctive so that a test can recognise it when the service hands it back.
  Status AddCashMovement(CashMovement&) override { return fail("disk full"); }
  Result<std::vector<CashMovement>> GetCashMovements(const std::string& s) override {
    return inner_->GetCashMovements(s);
  }
  Result<db::Page<CashMovement>> ListWithdrawalPage(int64_t l, const repository::WithdrawalFilter& f,
                                                    const db::Window& w) override {
    return inner_->ListWithdrawalPage(l, f, w);
  }
  Result<int64_t> SumCashMovementsByType(const std::string& s, const std::string& t) override {
    return inner_->SumCashMovementsByType(s, t);
  }
  // Wraps the bound repository again. Returning inner_->WithTx(tx) by itself would hand out a
  // repository whose movement inserts succeed, and the simulated failure would vanish inside a
  // transaction.
  std::unique_ptr<repository::ShiftRepository> WithTx(db::Db tx) const override {
    return std::make_unique<FailingMovements>(inner_->WithTx(tx));
  }

 private:
  std::unique_ptr<repository::ShiftRepository> inner_;
};

// Fixture with a fresh store per test, two staff members, and one open and one closed shift.
// Members are initialised before the constructor body runs, so the repositories already exist when
// addShift needs them.
class ExpenseServiceTest : public ::testing::Test {
 protected:
  ExpenseServiceTest() {
    config::resetForTests();
    config::Init(db());
    // The expense helper sets no account; the service takes it from this setting, which is why it
    // must be stored before the first call.
    EXPECT_TRUE(config::UpdateConfig(db(), config::kLicenseID, std::to_string(kLicense)));
    // Staff rows go in before the shifts, because addShift names s1 as the shift's staff member.
    // The second person lets a test tell the payer from the shift's owner.
    seedStaff(db(), {.id = "s1", .licenseId = kLicense});
    seedStaff(db(), {.id = "s2", .licenseId = kLicense});
    openShift_ = addShift("open");
    closedShift_ = addShift("closed");
  }
  ~ExpenseServiceTest() override { config::resetForTests(); }

  db::Db db() { return store_.db(); }

  // Returns the id that Create writes into the passed shift; none is set here. Uses EXPECT rather
  // than ASSERT because ASSERT needs a function returning void.
  std::string addShift(const std::string& status) {
    Shift s;
    s.staffId = "s1";
    s.licenseId = kLicense;
    s.openedAt = Time::now();
    // Opening and expected cash start equal, so a difference seen later comes from the expenses
    // booked by the test.
    s.openingCash = 10000;
    s.expectedCash = 10000;
    s.status = status;
    EXPECT_TRUE(shifts_->Create(s));
    return s.id;
  }

  // Builds a request that passes the field checks, so a test only has to alter what it is about.
  // Account, expense date and payment time are left for the service to fill in.
  static Expense expense(std::optional<std::string> shiftId, std::string source, std::optional<std::string> paidBy) {
    Expense e;
    e.shiftId = std::move(shiftId);
    e.category = "cleaning";
    e.description = "window cleaner";
    e.amount = 2500;
    e.paymentSource = std::move(source);
    e.paidBy = std::move(paidBy);
    e.attachments = "[]";
    return e;
  }

  // Starts at -1 so that a query whose callback never ran cannot be mistaken for an empty table.
  int64_t count(const std::string& table) {
    int64_t n = -1;
    EXPECT_TRUE(db().query("SELECT COUNT(*) FROM " + table, {}, [&](db::Row& r) -> Status {
      n = r.getInt(0);
      return ok();
    }));
    return n;
  }

  ScopedEnv key_{"POS_LOCAL_SECRET_KEY", "expense-test-key"};
  // The first test compares a stored expense date with clock_.now() read after the call, so both
  // must give the same time.
  ScopedClock clock_;
  TestStore store_;
  // Declaration order matters from here: the repositories need store_, and the service needs both
  // repositories. Destruction runs in reverse, so the service goes first.
  std::unique_ptr<repository::ExpenseRepository> expenses_ = repository::NewExpenseRepository(db());
  std::unique_ptr<repository::ShiftRepository> shifts_ = repository::NewShiftRepository(db());
  std::unique_ptr<service::ExpenseService> service_ = service::NewExpenseService(db(), *expenses_, *shifts_);
  std::string openShift_, closedShift_;
};

// A blank source turns into cash on a shift and credit off one. A movement needs all three of
// cash, a shift and a non-empty payer, while the payment time depends on the stored source alone:
// cash without a shift is stamped as paid but moves no drawer.
TEST_F(ExpenseServiceTest, PaymentSourceAndPayerDecideTheDrawerMovement) {
  struct Case {
    const char* name;
    bool onShift;
    std::string source;
    std::optional<std::string> paidBy;
    std::string storedSource;
    bool movement;
    bool paidAtSet;
  };
  const std::vector<Case> cases = {
      {"no source, on a shift", true, "", "s1", "cash", true, true},
      {"no source, no shift", false, "", "s1", "credit", false, false},
      {"cash without a payer", true, "cash", std::nullopt, "cash", false, true},
      {"cash with an empty payer", true, "cash", "", "cash", false, true},
      {"credit on a shift", true, "credit", "s1", "credit", false, false},
      {"cash without a shift", false, "cash", "s1", "cash", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and earlier rows stay, so the movement is measured as a difference
    // and not as a total.
    const int64_t movementsBefore = count("cash_movements");
    auto stored = service_->Create(expense(c.onShift ? std::optional(openShift_) : std::nullopt, c.source, c.paidBy));
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->paymentSource, c.storedSource);
    EXPECT_EQ(stored->licenseId, kLicense);
    EXPECT_EQ(stored->paidAt.has_value(), c.paidAtSet);
    EXPECT_EQ(stored->expenseDate, clock_.now());
    EXPECT_EQ(count("cash_movements") - movementsBefore, c.movement ? 1 : 0);
    if (c.onShift) {
      ASSERT_TRUE(stored->shift);
      EXPECT_EQ(stored->shift->id, openShift_);
      ASSERT_TRUE(stored->shift->staff);  // read back with its relations
    }
  }
}

// The payer is s2 while the shift belongs to s1, so the checks below show that the movement is
// attributed to the payer and not to the shift's staff member.
TEST_F(ExpenseServiceTest, CashExpenseOnAShiftBooksTheDrawerAndItsTotals) {
  auto stored = service_->Create(expense(openShift_, "cash", "s2"));
  ASSERT_TRUE(stored) << stored.error().message();
  ASSERT_TRUE(stored->paidByStaff);
  EXPECT_EQ(stored->paidByStaff->id, "s2");

  auto shift = shifts_->GetByID(kLicense, openShift_);
  ASSERT_TRUE(shift);
  ASSERT_TRUE(shift->cashMovements);
  ASSERT_EQ(shift->cashMovements->size(), 1u);
  const CashMovement& m = shift->cashMovements->front();
  EXPECT_EQ(m.type, "expense");
  EXPECT_EQ(m.purpose, "expense");
  // The amount is stored positive; the type is what marks it as money leaving the drawer.
  EXPECT_EQ(m.amount, 2500);
  EXPECT_EQ(m.referenceId, stored->id);
  EXPECT_EQ(m.note, "window cleaner");
  EXPECT_EQ(m.createdById, "s2");
  EXPECT_EQ(m.licenseId, kLicense);
  // The drawer's figures follow at once.
  EXPECT_EQ(shift->totalExpenses, 2500);
  // 10000 opening cash less the 2500 expense.
  EXPECT_EQ(shift->expectedCash, 7500);
}

// Each case starts from a request that would be accepted and spoils it. Since none may succeed,
// the tables can be compared with zero instead of with a count taken before.
TEST_F(ExpenseServiceTest, RefusalsStoreNothing) {
  struct Case {
    const char* name;
    std::function<void(Expense&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"description before category",
       [](Expense& e) {
         // Both fields are emptied at once, so the message shows which check comes first.
         e.description.clear();
         e.category.clear();
       },
       "expense description is required"},
      {"category", [](Expense& e) { e.category.clear(); }, "expense category is required"},
      {"zero amount", [](Expense& e) { e.amount = 0; }, "expense amount must be greater than zero"},
      {"negative amount", [](Expense& e) { e.amount = -1; }, "expense amount must be greater than zero"},
      {"unknown source", [](Expense& e) { e.paymentSource = "Credit"; }, "invalid expense payment source"},
      {"closed shift", [this](Expense& e) { e.shiftId = closedShift_; }, "cannot record expense on a closed shift"},
      {"unknown shift", [](Expense& e) { e.shiftId = "no-such-shift"; }, "record not found"},
      {"unknown payer", [](Expense& e) { e.paidBy = "nobody"; }, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Expense e = expense(openShift_, "cash", "s1");
    c.change(e);
    auto stored = service_->Create(e);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), c.message);
    EXPECT_EQ(count("expenses"), 0);
    EXPECT_EQ(count("cash_movements"), 0);
  }
}

// The shift is open and its staff member exists, so the account is the only thing that can make
// the lookup fail.
TEST_F(ExpenseServiceTest, AShiftOfAnotherAccountIsNotFound) {
  Shift other;
  other.staffId = "s1";
  other.licenseId = kLicense + 1;
  other.openedAt = Time::now();
  other.status = "open";
  // Stored through the repository, which keeps the account given on the record.
  ASSERT_TRUE(shifts_->Create(other));
  auto stored = service_->Create(expense(other.id, "cash", "s1"));
  ASSERT_FALSE(stored);
  // The same words as for an id that does not exist, so the caller cannot tell the two apart.
  EXPECT_EQ(stored.error().message(), "record not found");
  EXPECT_EQ(count("expenses"), 0);
}

TEST_F(ExpenseServiceTest, AFailedDrawerMovementLeavesNoExpenseBehind) {
  // Declared before the service that is given it, so it is destroyed after that service. The
  // expense repository is the real one, so only the movement can fail.
  FailingMovements failing(repository::NewShiftRepository(db()));
  auto service = service::NewExpenseService(db(), *expenses_, failing);
  auto stored = service->Create(expense(openShift_, "cash", "s1"));
  ASSERT_FALSE(stored);
  // The repository's message reaches the caller unchanged.
  EXPECT_EQ(stored.error().message(), "disk full");
  EXPECT_EQ(count("expenses"), 0);
  EXPECT_EQ(count("cash_movements"), 0);
}

TEST_F(ExpenseServiceTest, ReadsStayWithinTheAccount) {
  auto stored = service_->Create(expense(std::nullopt, "credit", "s1"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(service_->GetByID(stored->id));
  // An empty id is refused with its own message instead of being looked up and reported as not
  // found.
  EXPECT_EQ(service_->GetByID("").error().message(), "expense ID is required");

  // The same service object is used after the switch, so this also shows that the account is read
  // at each call and not kept from construction.
  ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, std::to_string(kLicense + 1)));
  EXPECT_EQ(service_->GetByID(stored->id).error().message(), "record not found");
  // For a list, a foreign account is no error: the call succeeds with no rows.
  auto all = service_->GetAll({});
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
}

}  // namespace
}  // namespace norvale::testing

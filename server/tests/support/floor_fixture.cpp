/*
 * Prepares the configuration for each floor test and writes single rows for it, filling the fields
 * a test doesn't choose with fixed values. The helpers don't update each other's rows, and a
 * failed write is reported as a test failure without stopping the test.
 */
#include "support/floor_fixture.h"

#include "config/config_store.h"
#include "repository/staff_repository.h"

namespace norvale::floor_test {

FloorTest::FloorTest() {
  // The configuration outlives a single fixture, so it is cleared before it is loaded from this
  // test's store. key_ and store_ are already built when this body runs.
  config::resetForTests();
  config::Init(store_.db());
  EXPECT_TRUE(config::UpdateConfig(store_.db(), config::kLicenseID, std::to_string(kLicense)));
}

// Runs before store_ is destroyed, so the configuration is reset while its store still exists.
FloorTest::~FloorTest() { config::resetForTests(); }

model::Staff FloorTest::addStaff(const std::string& id, const std::string& role, int64_t license) {
  model::Staff s;
  s.id = id;
  s.licenseId = license;
  s.name = "Member " + id;
  s.role = role;
  s.status = "active";
  EXPECT_TRUE(repository::StaffRepository(db()).Upsert(s));
  return s;
}

model::Order FloorTest::addOrder(const std::string& id, const std::string& staffId, const std::string& type,
                                 const std::string& status, std::optional<std::string> tableId) {
  model::Order o;
  o.id = id;
  o.orderNumber = nextOrderNumber_;
  // Both numbers take the same value and the counter moves on once: the first order gets 1 and 1,
  // the second 2 and 2.
  o.tokenNumber = nextOrderNumber_++;
  o.businessDate = "2024-05-01";
  o.orderType = type;
  o.orderChannel = "pos";
  o.orderContext = "table";
  o.tableId = std::move(tableId);
  o.status = status;
  o.paymentStatus = "unpaid";
  o.startTime = Time::now();
  o.licenseId = kLicense;
  o.shiftId = "none";
  o.openedByUserId = staffId;
  auto st = db::insert(db(), o);
  EXPECT_TRUE(st) << st.error().message();
  return o;
}

// Writes only the payment row; the order keeps its "unpaid" status and its totals.
void FloorTest::addPayment(const std::string& orderId, const std::string& shiftId, const std::string& kind,
                           const std::string& method, int64_t amount, int64_t license) {
  model::Payment p;
  p.orderId = orderId;
  p.amount = amount;
  p.paymentMethod = method;
  p.status = model::PaymentStatusCompleted;
  p.kind = kind;
  p.paidAt = Time::now();
  p.licenseId = license;
  p.shiftId = shiftId;
  auto st = db::insert(db(), p);
  EXPECT_TRUE(st) << st.error().message();
}

void FloorTest::addMovement(const std::string& shiftId, const std::string& type, int64_t amount,
                            const std::string& purpose, int64_t license) {
  model::CashMovement m;
  m.shiftId = shiftId;
  m.licenseId = license;
  m.type = type;
  m.purpose = purpose;
  m.amount = amount;
  m.createdById = "s1";
  auto st = db::insert(db(), m);
  EXPECT_TRUE(st) << st.error().message();
}

}  // namespace norvale::floor_test

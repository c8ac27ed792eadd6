#pragma once
// A migrated store whose configuration names account 7, with helpers that write the
// rows the floor tests start from (staff members, orders, payment rows, movements)
// straight into the store.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"
#include "model/orders.h"
#include "model/shift.h"
#include "model/staff.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace norvale::floor_test {

// The message of a failed result; empty for a success.
template <class T>
std::string errorOf(const Result<T>& r) {
  return r ? std::string() : r.error().message();
}

inline constexpr int64_t kLicense = 7;
inline constexpr int64_t kOtherLicense = 8;

class FloorTest : public ::testing::Test {
 protected:
  FloorTest();
  ~FloorTest() override;

  db::Db db() { return store_.db(); }

  model::Staff addStaff(const std::string& id, const std::string& role = "cashier", int64_t license = kLicense);
  // An order of the account, opened by `staffId`, with the given type, status and table.
  model::Order addOrder(const std::string& id, const std::string& staffId, const std::string& type = "in_shop",
                        const std::string& status = "open", std::optional<std::string> tableId = {});
  // A completed payment row of the order on the shift.
  void addPayment(const std::string& orderId, const std::string& shiftId, const std::string& kind,
                  const std::string& method, int64_t amount, int64_t license = kLicense);
  void addMovement(const std::string& shiftId, const std::string& type, int64_t amount,
                   const std::string& purpose = "general", int64_t license = kLicense);

  testing::ScopedEnv key_{"POS_LOCAL_SECRET_KEY", "floor-test-key"};
  testing::TestStore store_;

 private:
  int64_t nextOrderNumber_ = 1;
};

}  // namespace norvale::floor_test

/*
 * Exercises the staff repository on a test store and checks what its writes leave in the rows.
 * Each test builds its members with one helper, stores them through Upsert, and then reads them
 * back with the finders or inspects the returned error. The fixture's store is declared before the
 * repository because the repository is built from that store's database.
 */
#include "repository/staff_repository.h"

#include <gtest/gtest.h>

#include "db/orm.h"
#include "support/test_store.h"

namespace norvale::repository {
namespace {

using model::Staff;

Staff member(std::string id, int64_t license, std::optional<std::string> phone = {}) {
  Staff s;
  s.id = std::move(id);
  s.licenseId = license;
  s.name = "Sam";
  s.role = "cashier";
  s.status = "active";
  s.phone = std::move(phone);
  s.pin = "$2b$10$hash";
  return s;
}

class StaffRepositoryTest : public ::testing::Test {
 protected:
  testing::TestStore store_;
  StaffRepository repo_{store_.db()};
};

TEST_F(StaffRepositoryTest, PhonesAreUniquePerAccount) {
  // Members a and c share licence 1 and phone "+1", while b has the same phone under licence 2. So
  // b is accepted and only c breaks the rule.
  Staff a = member("a", 1, "+1"), b = member("b", 2, "+1"), c = member("c", 1, "+1");
  ASSERT_TRUE(repo_.Upsert(a));
  ASSERT_TRUE(repo_.Upsert(b));
  EXPECT_EQ(repo_.Upsert(c).error().message(), "UNIQUE constraint failed: staffs.license_id, staffs.phone");
}

TEST_F(StaffRepositoryTest, UpsertChangesOnlyItsColumnsAndCanClearThePin) {
  Staff s = member("s1", 1, "+9");
  s.vehicleType = "bike";
  ASSERT_TRUE(repo_.Upsert(s));
  EXPECT_EQ(s.permissions, "[]");
  auto before = *repo_.FindByIDAndLicense(1, "s1");

  // Same id, but licence 7 and no phone or vehicle type. The later read under licence 1 still
  // finds the row, so an update cannot move a member to another account.
  Staff again = member("s1", 7);
  again.name = "Samira";
  again.role = "manager";
  again.status = "inactive";
  again.pin.reset();
  ASSERT_TRUE(repo_.Upsert(again));
  auto after = *repo_.FindByIDAndLicense(1, "s1");
  EXPECT_EQ(after.name, "Samira");
  EXPECT_EQ(after.role, "manager");
  EXPECT_EQ(after.status, "inactive");
  EXPECT_FALSE(after.pin);
  EXPECT_EQ(after.licenseId, 1);
  EXPECT_EQ(after.phone, "+9");
  EXPECT_EQ(after.vehicleType, "bike");
  EXPECT_EQ(after.createdAt, before.createdAt);
  // Equality is allowed because both writes may get the same timestamp.
  EXPECT_GE(after.updatedAt, before.updatedAt);
}

TEST_F(StaffRepositoryTest, ReadsAreScopedAndSkipDeletedMembers) {
  Staff a = member("a", 1), d = member("d", 1);
  d.role = "delivery_person";
  ASSERT_TRUE(repo_.Upsert(a));
  ASSERT_TRUE(repo_.Upsert(d));
  EXPECT_TRUE(repo_.FindByIDAndLicense(2, "a").error().isNotFound());
  EXPECT_EQ(repo_.FindAllByRole(1, "delivery_person")->size(), 1u);
  ASSERT_TRUE(db::remove<Staff>(store_.db(), db::where("id = ?", "a")));
  EXPECT_EQ(repo_.FindAllByLicense(1)->size(), 1u);
  ASSERT_TRUE(repo_.Upsert(a));  // an upsert leaves the deletion stamp alone
  EXPECT_TRUE(repo_.FindByID("a").error().isNotFound());
}

TEST_F(StaffRepositoryTest, JsonNeverCarriesSecrets) {
  Staff s = member("j", 1);
  ASSERT_TRUE(repo_.Upsert(s));
  auto j = db::toJson(*repo_.FindByID("j"));
  for (const char* key : {"pin", "password", "deletedAt"}) EXPECT_FALSE(j.contains(key)) << key;
}

}  // namespace
}  // namespace norvale::repository

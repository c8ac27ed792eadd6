// Permission decisions: override, role policy, built-in default, deny; and the
// replacement of a subject's entries.

#include "service/permission_service.h"

#include <gtest/gtest.h>

#include "support/auth_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using testing::seedStaff;

// Builds a store, two repositories and the service on top of them. GoogleTest constructs the
// fixture anew for each test, so policies stored by one test are not seen by the next.
class PermissionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seedStaff(db(), {.id = "cashier-1", .role = "cashier", .pin = std::nullopt});
    seedStaff(db(), {.id = "cashier-2", .role = "cashier", .pin = std::nullopt});
    seedStaff(db(), {.id = "owner-1", .role = "owner", .pin = std::nullopt});
    // "barista" is outside the built-in roles, so this member has no defaults and shows what the
    // last level decides.
    seedStaff(db(), {.id = "odd-1", .role = "barista", .pin = std::nullopt});
    // An owner by role, so a refusal for this member comes from the inactive status and not from
    // missing rights.
    seedStaff(db(), {.id = "gone-1", .role = "owner", .pin = std::nullopt, .status = "inactive"});
  }
  db::Db db() { return store_.db(); }

  // A row written straight to the table, as an older store or a faulty sync could hold it.
  void storeRaw(const std::string& type, const std::string& subject, const std::string& key,
                const std::string& effect) {
    // Inserted without going through the service, so the effect and key reach the table exactly as
    // given, including values that a replacement would refuse.
    model::PermissionPolicy p;
    p.licenseId = 1;
    p.subjectType = type;
    p.subjectId = subject;
    p.permissionKey = key;
    p.effect = effect;
    ASSERT_TRUE(db::insert(db(), p));
  }
  // A failed call is recorded as a test failure before false is returned, so an error cannot pass
  // for a denial in EXPECT_FALSE(allowed(...)).
  bool allowed(const std::string& staffId, const std::string& key) {
    auto r = service_->HasPermission(1, staffId, key);
    EXPECT_TRUE(r) << r.error().message();
    return r.value_or(false);
  }
  EffectivePermission effective(const std::string& staffId, const std::string& key) {
    auto all = service_->GetEffectivePermissions(1, staffId);
    EXPECT_TRUE(all);
    for (const auto& p : *all)
      if (p.permissionKey == key) return p;
    // A key missing from the list yields an empty value, which differs from the filled ones the
    // tests expect.
    return {};
  }

  // Members are initialised in declaration order: the repositories need the store, and the service
  // needs both repositories. Moving one up would hand it something not yet built.
  testing::TestStore store_;
  std::unique_ptr<repository::StaffRepository> staffRepo_ = repository::NewStaffRepository(store_.db());
  std::unique_ptr<repository::PermissionRepository> repo_ = repository::NewPermissionRepository(store_.db());
  std::unique_ptr<PermissionService> service_ = NewPermissionService(*repo_, *staffRepo_);
};

TEST_F(PermissionServiceTest, BuiltInDefaultsDecideWhenNothingIsStored) {
  // The source reads "role" for a built-in default as well as for a stored role policy. "default"
  // is reserved for the case where no level had an answer.
  EXPECT_EQ(effective("cashier-1", "orders.refund"), (EffectivePermission{"orders.refund", "deny", "role"}));
  EXPECT_EQ(effective("cashier-1", "orders.write"), (EffectivePermission{"orders.write", "allow", "role"}));
  EXPECT_FALSE(allowed("cashier-1", "orders.refund"));
  EXPECT_TRUE(allowed("cashier-1", "orders.write"));
  // A role without built-in defaults is denied everything, from the last level.
  EXPECT_EQ(effective("odd-1", "orders.read"), (EffectivePermission{"orders.read", "deny", "default"}));
  EXPECT_FALSE(allowed("odd-1", "orders.read"));

  auto all = service_->GetEffectivePermissions(1, "owner-1");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 41u);
  EXPECT_EQ(all->front().permissionKey, "orders.read");
  EXPECT_EQ(all->back().permissionKey, "cash_movement.manage");
  // Effect and source are joined so that one comparison covers both and a failure shows the pair.
  for (const auto& p : *all) EXPECT_EQ(p.effect + "/" + p.source, "allow/role") << p.permissionKey;
}

// The stored values are chosen against the level below them, so each expected result shows which
// level won.
TEST_F(PermissionServiceTest, AnOverrideBeatsTheRolePolicyWhichBeatsTheDefault) {
  ASSERT_TRUE(
      service_->ReplaceRolePolicies(1, "cashier", {{"orders.refund", "allow", ""}, {"orders.write", "deny", ""}}));
  ASSERT_TRUE(service_->ReplaceStaffOverrides(1, "cashier-2", {{"orders.refund", "deny", ""}}));
  ASSERT_TRUE(service_->ReplaceRolePolicies(1, "owner", {{"reports.daily.read", "deny", ""}}));

  EXPECT_EQ(effective("cashier-1", "orders.refund"), (EffectivePermission{"orders.refund", "allow", "role"}));
  // Three levels disagree here: the built-in default denies, the role policy allows, the override
  // denies. The override decides, and the source becomes "staff".
  EXPECT_EQ(effective("cashier-2", "orders.refund"), (EffectivePermission{"orders.refund", "deny", "staff"}));
  EXPECT_EQ(effective("cashier-1", "orders.write"), (EffectivePermission{"orders.write", "deny", "role"}));
  EXPECT_TRUE(allowed("cashier-1", "orders.refund"));
  EXPECT_FALSE(allowed("cashier-2", "orders.refund"));
  // The owner has no privilege of its own: a stored policy denies it like any role.
  EXPECT_FALSE(allowed("owner-1", "reports.daily.read"));
  // Storing a policy for one key leaves the role's other keys on their built-in defaults.
  EXPECT_TRUE(allowed("owner-1", "reports.monthly.read"));
}

TEST_F(PermissionServiceTest, OnlyAnEffectReadingAllowGrants) {
  struct Case {
    std::string stored;
    std::string effect;  // as decided
  };
  const Case cases[] = {{"allow", "allow"}, {"Allow", "allow"}, {" allow ", "allow"}, {"ALLOW\t", "allow"},
                        {"deny", "deny"},   {"DENY", "deny"},   {" Deny", "deny"},    {"grant", "deny"},
                        {"", "deny"},       {"allowed", "deny"}};
  for (const auto& c : cases) {
    // Clears the rows of the previous case, so that the two stored below are the only policies
    // deciding this one.
    ASSERT_TRUE(repo_->ReplaceLicensePolicies(1, {}));
    // A cashier is denied orders.refund by default, allowed orders.write.
    storeRaw("staff", "cashier-1", "orders.refund", c.stored);
    storeRaw("staff", "cashier-1", "orders.write", c.stored);
    // The two keys have opposite defaults, which shows that the stored row decides in both
    // directions. With "grant" stored, orders.write is still denied: an unreadable effect does not
    // fall back to the default that allows it.
    for (const char* key : {"orders.refund", "orders.write"}) {
      EXPECT_EQ(effective("cashier-1", key), (EffectivePermission{key, c.effect, "staff"})) << "[" << c.stored << "]";
      EXPECT_EQ(allowed("cashier-1", key), c.effect == "allow") << "[" << c.stored << "] " << key;
    }
  }
}

TEST_F(PermissionServiceTest, EffectsAreStoredTrimmedAndLowerCasedBySync) {
  // Leaves licenseId unset, since the licence is given to the sync call itself.
  auto policy = [](std::string type, std::string subject, std::string key, std::string effect) {
    model::PermissionPolicy p;
    p.subjectType = std::move(type);
    p.subjectId = std::move(subject);
    p.permissionKey = std::move(key);
    p.effect = std::move(effect);
    return p;
  };
  ASSERT_TRUE(service_->SyncLicensePolicies(
      1, {policy("role", "cashier", "orders.refund", " Allow "), policy("role", "cashier", "orders.write", "DENY"),
          policy("staff", "cashier-1", "orders.read", "Maybe")}));
  auto stored = repo_->ListByLicense(1);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  EXPECT_EQ((*stored)[0].permissionKey + "=" + (*stored)[0].effect, "orders.refund=allow");
  EXPECT_EQ((*stored)[1].permissionKey + "=" + (*stored)[1].effect, "orders.write=deny");
  // Sync keeps a word it does not know, merely lower-cased, whereas the replace calls refuse it.
  // The denial happens later, when the permission is decided.
  EXPECT_EQ((*stored)[2].permissionKey + "=" + (*stored)[2].effect, "orders.read=maybe");
  EXPECT_TRUE(allowed("cashier-1", "orders.refund"));
  EXPECT_FALSE(allowed("cashier-1", "orders.write"));
  EXPECT_FALSE(allowed("cashier-1", "orders.read"));  // an unknown effect denies

  // A key twice for one subject fails the whole replacement; the earlier policies stay.
  auto st = service_->SyncLicensePolicies(
      1, {policy("role", "waiter", "kds.read", "allow"), policy("role", "waiter", "kds.read", "deny")});
  ASSERT_FALSE(st);
  // Still the three rows of the first sync. Had the old rows been removed before the duplicate was
  // noticed, the count would have dropped.
  EXPECT_EQ(repo_->ListByLicense(1)->size(), 3u);
}

TEST_F(PermissionServiceTest, AKeyOutsideTheCatalogueIsDenied) {
  ASSERT_TRUE(service_->ReplaceRolePolicies(1, "owner", {}));
  // The row says "allow" for the owner and still has no effect, so a stored policy cannot bring a
  // permission into being that the catalogue does not list.
  storeRaw("role", "owner", "orders.teleport", "allow");
  EXPECT_FALSE(allowed("owner-1", "orders.teleport"));
  EXPECT_FALSE(allowed("owner-1", "Orders.Read"));  // letter case counts
}

// These refusals are errors and not a plain false, which is why the test calls the service
// directly and not through allowed().
TEST_F(PermissionServiceTest, HasPermissionRefusesWithoutAnActiveMember) {
  EXPECT_EQ(service_->HasPermission(1, "", "orders.read").error().message(), "staff ID is required");
  EXPECT_EQ(service_->HasPermission(1, "nobody", "orders.read").error().message(), "record not found");
  // The member exists, but under another licence. The answer is the same as for an unknown ID, so
  // it does not reveal that the ID is in use elsewhere.
  EXPECT_EQ(service_->HasPermission(2, "owner-1", "orders.read").error().message(), "record not found");
  // Overrides can be stored for an inactive member, yet an explicit "allow" does not get past the
  // status check.
  ASSERT_TRUE(service_->ReplaceStaffOverrides(1, "gone-1", {{"orders.read", "allow", ""}}));
  EXPECT_EQ(service_->HasPermission(1, "gone-1", "orders.read").error().message(), "staff is inactive");
}

TEST_F(PermissionServiceTest, ReplacingNormalisesTheListOrRefusesItWhole) {
  // Five entries shrink to two: the second orders.refund is dropped as a repeat, and "inherit" and
  // the empty effect mean that nothing is stored. The result lists orders.refund before
  // orders.void although they were given the other way round, and the source is "staff" whatever
  // the caller wrote.
  ASSERT_TRUE(service_->ReplaceStaffOverrides(1, "cashier-1",
                                              {{"orders.void", "allow", "ignored"},
                                               {"orders.refund", "deny", ""},
                                               {"orders.refund", "allow", ""},  // the first entry of a key wins
                                               {"orders.read", "inherit", ""},
                                               {"orders.write", "", ""}}));
  auto overrides = service_->GetStaffOverrides(1, "cashier-1");
  ASSERT_TRUE(overrides);
  EXPECT_EQ(*overrides,
            (std::vector<PermissionAssignment>{{"orders.refund", "deny", "staff"}, {"orders.void", "allow", "staff"}}));

  struct Bad {
    PermissionAssignment entry;
    std::string error;
  };
  for (const auto& bad : {Bad{{"orders.read", "Allow", ""}, "invalid permission effect: Allow"},
                          Bad{{"orders.read", " allow", ""}, "invalid permission effect:  allow"},
                          Bad{{"orders.nothing", "allow", ""}, "unknown permission key: orders.nothing"}}) {
    // The valid kds.read entry comes first, so a replacement that wrote entries while still
    // checking them would leave it behind.
    auto st = service_->ReplaceStaffOverrides(1, "cashier-1", {{"kds.read", "allow", ""}, bad.entry});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), bad.error);
    EXPECT_EQ(*service_->GetStaffOverrides(1, "cashier-1"), *overrides) << "the earlier overrides stay";
  }

  // An empty list is a valid replacement and removes the overrides the member had.
  ASSERT_TRUE(service_->ReplaceStaffOverrides(1, "cashier-1", {}));
  EXPECT_TRUE(service_->GetStaffOverrides(1, "cashier-1")->empty());
  // The member must exist even when there is nothing to store.
  EXPECT_EQ(service_->ReplaceStaffOverrides(1, "nobody", {}).error().message(), "record not found");
}

TEST_F(PermissionServiceTest, RolePoliciesListEveryKeyForAnyRoleText) {
  // A role is accepted as free text here, unlike a staff ID, which has to belong to a known
  // member.
  ASSERT_TRUE(service_->ReplaceRolePolicies(1, "barista", {{"kds.read", "allow", ""}}));
  auto barista = service_->GetRolePolicies(1, "barista");
  ASSERT_TRUE(barista);
  ASSERT_EQ(barista->size(), 41u);
  for (const auto& p : *barista) {
    // One key comes from the stored policy and the other 40 fall through to the final deny, so the
    // list is complete even for a role without defaults.
    const std::string expected = p.permissionKey == "kds.read" ? "allow/role" : "deny/default";
    EXPECT_EQ(p.effect + "/" + p.source, expected) << p.permissionKey;
  }
  // Another account's policies are not this account's.
  EXPECT_EQ(service_->GetRolePolicies(2, "barista")->front().source, "default");
}

}  // namespace
}  // namespace norvale::service

/*
 * Checks the customer and vendor repositories on a real store, each through its own fixture that
 * builds valid records for a test to alter. The customer tests dwell on lookups and on rules the
 * table itself enforces, whose SQLite messages come back through the repository. The vendor tests
 * cover listing, updating and deleting, where the account number is passed beside the record or
 * its id and a row of another account is treated as absent.
 */
#include <gtest/gtest.h>

#include "db/orm.h"
#include "repository/customer_repository.h"
#include "repository/vendor_repository.h"
#include "support/test_store.h"

namespace norvale::repository {
namespace {

using model::Customer;
using model::Supplier;

class CustomerRepositoryTest : public ::testing::Test {
 protected:
  // A phone or email left out stays null, which matters for their unique indexes.
  Customer customer(std::string name, std::optional<std::string> phone = {}, std::optional<std::string> email = {}) {
    Customer c;
    c.licenseId = 1;
    c.name = std::move(name);
    c.phone = std::move(phone);
    c.email = std::move(email);
    return c;
  }
  testing::TestStore store_;
  std::unique_ptr<CustomerRepository> repo_ = NewCustomerRepository(store_.db());
};

TEST_F(CustomerRepositoryTest, CreateFillsDefaultsAndListsNewestFirst) {
  EXPECT_TRUE(repo_->GetAll(1)->empty());
  Customer a = customer("Ann"), b = customer("Bob");
  ASSERT_TRUE(repo_->Create(a));
  ASSERT_TRUE(repo_->Create(b));
  // Create writes the defaults back into the caller's object; these two reads don't touch the
  // store.
  EXPECT_EQ(a.customerType, "regular");
  EXPECT_EQ(a.balance, 0);
  auto all = *repo_->GetAll(1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Bob");
  EXPECT_TRUE(repo_->GetAll(2)->empty());
}

TEST_F(CustomerRepositoryTest, PhoneAndEmailAreUniqueAcrossAccountsAndDeletedRows) {
  Customer a = customer("Ann", "+971500", "ann@example.com");
  ASSERT_TRUE(repo_->Create(a));
  // This deletion only marks the row: the lookups below miss it, yet its phone and email still
  // block new customers.
  ASSERT_TRUE(db::remove<Customer>(store_.db(), db::where("id = ?", a.id)));
  EXPECT_TRUE(repo_->GetByID(a.id).error().isNotFound());
  EXPECT_TRUE(repo_->SearchByPhone("+971500").error().isNotFound());
  EXPECT_TRUE(repo_->SearchByEmail("ann@example.com").error().isNotFound());

  // Licence 2 meets the phone held by licence 1, which shows that the index covers the phone
  // alone.
  Customer again = customer("Other", "+971500");
  again.licenseId = 2;
  EXPECT_EQ(repo_->Create(again).error().message(), "UNIQUE constraint failed: customers.phone");
  Customer sameMail = customer("Other", std::nullopt, "ann@example.com");
  EXPECT_EQ(repo_->Create(sameMail).error().message(), "UNIQUE constraint failed: customers.email");

  Customer noPhone1 = customer("N1"), noPhone2 = customer("N2");  // nulls never collide
  EXPECT_TRUE(repo_->Create(noPhone1));
  EXPECT_TRUE(repo_->Create(noPhone2));
  Customer empty1 = customer("E1", ""), empty2 = customer("E2", "");  // the empty text does
  EXPECT_TRUE(repo_->Create(empty1));
  EXPECT_FALSE(repo_->Create(empty2));
}

TEST_F(CustomerRepositoryTest, SearchesAreExactAndNegativeBalancesRefused) {
  Customer a = customer("Ann", "+971500", "Ann@Example.com");
  ASSERT_TRUE(repo_->Create(a));
  EXPECT_EQ(repo_->SearchByPhone("+971500")->id, a.id);
  EXPECT_TRUE(repo_->SearchByPhone("971500").error().isNotFound());
  EXPECT_TRUE(repo_->SearchByEmail("ann@example.com").error().isNotFound());
  // The check sits in the table, so it also holds for an update of a row that was valid.
  a.balance = -1;
  EXPECT_EQ(repo_->Update(a).error().message(), "CHECK constraint failed: chk_customers_balance");
}

class VendorRepositoryTest : public ::testing::Test {
 protected:
  Supplier vendor(std::string name, int64_t license = 1) {
    Supplier v;
    v.licenseId = license;
    v.name = std::move(name);
    v.paymentTerms = "net 30";
    return v;
  }
  testing::TestStore store_;
  std::unique_ptr<VendorRepository> repo_ = NewVendorRepository(store_.db());
};

TEST_F(VendorRepositoryTest, CreateStoresActiveVendorsListedByName) {
  Supplier b = vendor("beta"), a = vendor("Alpha"), z = vendor("zeta");
  b.id = "client-made-id";
  // The records go in out of name order, so the sorted list can't come from the order of
  // insertion. The loop goes over pointers because Create writes to the records.
  for (auto* v : {&b, &a, &z}) ASSERT_TRUE(repo_->Create(*v));
  EXPECT_EQ(b.id, "client-made-id");
  EXPECT_TRUE(b.isActive);
  z.isActive = false;
  ASSERT_TRUE(repo_->Update(1, z));
  std::vector<std::string> names;
  // The result is kept in a variable because a temporary dereferenced in the loop header could be
  // destroyed before the first pass.
  const auto all = repo_->GetAll(1);
  ASSERT_TRUE(all);
  for (const auto& v : *all) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));  // byte order, inactive included
}

TEST_F(VendorRepositoryTest, UpdateKeepsCreationTimeAndWritesNulls) {
  Supplier v = vendor("acme");
  ASSERT_TRUE(repo_->Create(v));
  const Time created = v.createdAt;
  Supplier changed = v;
  // The emptied creation time must be ignored, while the emptied payment terms must be written. An
  // update that skipped empty fields would pass the first and fail the second.
  changed.createdAt = Time();
  changed.paymentTerms.reset();
  changed.name = "ACME";
  ASSERT_TRUE(repo_->Update(1, changed));
  auto back = *repo_->GetByID(1, v.id);
  EXPECT_EQ(back.createdAt, created);
  EXPECT_FALSE(back.paymentTerms);
  EXPECT_EQ(back.name, "ACME");
}

TEST_F(VendorRepositoryTest, MissingRowsGiveRecordNotFound) {
  Supplier v = vendor("acme");
  ASSERT_TRUE(repo_->Create(v));
  struct Case {
    const char* what;
    int64_t license;
    std::string id;
  };
  // The vendor is still stored while these run, so the first case fails only because of the
  // account number.
  for (const auto& c : std::vector<Case>{{"other account", 2, v.id}, {"unknown id", 1, "nope"}}) {
    EXPECT_EQ(repo_->Delete(c.license, c.id).error().message(), "record not found") << c.what;
    Supplier u = v;
    u.id = c.id;
    EXPECT_EQ(repo_->Update(c.license, u).error().message(), "record not found") << c.what;
    EXPECT_TRUE(repo_->GetByID(c.license, c.id).error().isNotFound()) << c.what;
  }
  ASSERT_TRUE(repo_->Delete(1, v.id));
  EXPECT_EQ(repo_->Delete(1, v.id).error().message(), "record not found");
  EXPECT_EQ(repo_->Update(1, v).error().message(), "record not found");
  EXPECT_TRUE(repo_->GetAll(1)->empty());
}

}  // namespace
}  // namespace norvale::repository

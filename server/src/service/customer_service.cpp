/*
 * Checks a customer's required fields, then hands the work to the repository, which does the
 * storing and searching. Create and Update clean the caller's record in place before saving it, so
 * the caller sees those changes even when the save fails. The service keeps only a reference to
 * the repository.
 */
#include "service/customer_service.h"

#include "db/orm.h"

namespace norvale::service {
namespace {

// An absent value stays absent; only a present but empty text is reset.
void noneWhenEmpty(model::Customer& customer) {
  if (customer.phone && customer.phone->empty()) customer.phone.reset();
  if (customer.email && customer.email->empty()) customer.email.reset();
}

class customerService final : public CustomerService {
 public:
  explicit customerService(repository::CustomerRepository& repo) : repo_(repo) {}

  Status Create(model::Customer& customer) override {
    if (customer.name.empty()) return fail("customer name is required");
    noneWhenEmpty(customer);
    // An id the caller supplies is kept as sent.
    if (customer.id.empty()) customer.id = db::newUuid();
    return repo_.Create(customer);
  }

  Result<std::vector<model::Customer>> GetAll(int64_t licenseId) override { return repo_.GetAll(licenseId); }

  Result<db::Page<model::Customer>> ListPage(int64_t licenseId, const std::string& search,
                                             const db::Window& window) override {
    return repo_.ListPage(licenseId, search, window);
  }

  Result<model::Customer> GetByID(const std::string& id) override {
    if (id.empty()) return fail("customer ID is required");
    return repo_.GetByID(id);
  }

  Result<model::Customer> SearchByEmail(const std::string& email) override {
    if (email.empty()) return fail("email is required");
    return repo_.SearchByEmail(email);
  }

  Result<model::Customer> SearchByPhone(const std::string& phone) override {
    if (phone.empty()) return fail("phone number is required");
    return repo_.SearchByPhone(phone);
  }

  Status Update(model::Customer& customer, int64_t creditAdjustment) override {
    if (customer.id.empty()) return fail("customer ID is required");
    if (customer.name.empty()) return fail("customer name is required");
    noneWhenEmpty(customer);
    // The save can overwrite the balance in the caller's record, so the sent figure is kept for
    // the refusal below.
    const int64_t asSent = customer.balance;
    auto st = repo_.UpdateAddingToBalance(customer, creditAdjustment);
    // A failed save that leaves a negative balance is answered as overdrawn credit, with the sent
    // balance put back; other failures pass through unchanged.
    if (!st && customer.balance < 0) {
      customer.balance = asSent;
      return fail("credit balance cannot go below zero");
    }
    return st;
  }

 private:
  repository::CustomerRepository& repo_;
};

}  // namespace

std::unique_ptr<CustomerService> NewCustomerService(repository::CustomerRepository& repo) {
  return std::make_unique<customerService>(repo);
}

}  // namespace norvale::service

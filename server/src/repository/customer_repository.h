#pragma once

#include <memory>
#include <vector>

#include "core/error.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/customer.h"

namespace norvale::repository {

class CustomerRepository {
 public:
  virtual ~CustomerRepository() = default;
  virtual Status Create(model::Customer& customer) = 0;
  // The account's customers, newest first.
  virtual Result<std::vector<model::Customer>> GetAll(int64_t licenseId) = 0;
  // A page of the account's customers, newest first (customerListOrder), only those whose
  // name, phone or e-mail contains `search` (any case) when it is not empty.
  virtual Result<db::Page<model::Customer>> ListPage(int64_t licenseId, const std::string& search,
                                                     const db::Window& window) = 0;
  virtual Result<model::Customer> GetByID(const std::string& id) = 0;
  virtual Result<model::Customer> SearchByEmail(const std::string& email) = 0;
  virtual Result<model::Customer> SearchByPhone(const std::string& phone) = 0;
  // Saves the whole record by its id.
  virtual Status Update(model::Customer& customer) = 0;
  // Saves the record by its id with the stored balance plus `balanceDelta`, read and written
  // in one transaction, so a balance changed meanwhile is never overwritten; the customer
  // receives the stored balance.
  virtual Status UpdateAddingToBalance(model::Customer& customer, int64_t balanceDelta) = 0;
};

std::unique_ptr<CustomerRepository> NewCustomerRepository(db::Db db);

// The order of the customer list: newest first, ties by id.
const db::KeysetOrder& customerListOrder();

}  // namespace norvale::repository

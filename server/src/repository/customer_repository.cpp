#include "repository/customer_repository.h"

#include "db/keyset.h"
#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Customer;

class customerRepository final : public CustomerRepository {
 public:
  explicit customerRepository(db::Db db) : db_(db) {}

  Status Create(Customer& c) override { return db::insert(db_, c); }

  Result<std::vector<Customer>> GetAll(int64_t licenseId) override {
    return db::find<Customer>(db_, db::where("license_id = ?", licenseId), "created_at DESC");
  }

  Result<db::Page<Customer>> ListPage(int64_t licenseId, const std::string& search, const db::Window& window) override {
    db::Where w = db::where("license_id = ?", licenseId);
    if (!search.empty()) {
      const std::string pattern = "%" + db::likeEscaped(search) + "%";
      w.and_(db::where("name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\'", pattern,
                       pattern, pattern));
    }
    return db::findPage<Customer>(db_, w, customerListOrder(), window);
  }

  Result<Customer> GetByID(const std::string& id) override { return db::first<Customer>(db_, db::where("id = ?", id)); }

  Result<Customer> SearchByEmail(const std::string& email) override {
    return db::first<Customer>(db_, db::where("email = ?", email));
  }

  Result<Customer> SearchByPhone(const std::string& phone) override {
    return db::first<Customer>(db_, db::where("phone = ?", phone));
  }

  Status Update(Customer& c) override { return db::save(db_, c); }

  Status UpdateAddingToBalance(Customer& c, int64_t balanceDelta) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      NV_ASSIGN_OR_RETURN(const Customer stored, db::first<Customer>(tx, db::where("id = ?", c.id)));
      c.balance = stored.balance + balanceDelta;
      return db::save(tx, c);
    });
  }

 private:
  db::Db db_;
};

}  // namespace

const db::KeysetOrder& customerListOrder() {
  static const db::KeysetOrder o{.list = "customers", .table = "customers", .columns = {"created_at", "id"}};
  return o;
}

std::unique_ptr<CustomerRepository> NewCustomerRepository(db::Db db) {
  return std::make_unique<customerRepository>(db);
}

}  // namespace norvale::repository

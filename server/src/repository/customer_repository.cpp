#include "repository/customer_repository.h"

#include "db/keyset.h"
#include "db/orm.h"
#include "model/kept_table.h"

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

  // A search matches by LIKE, whose letter case is ASCII's. A text of three characters or
  // more held by few customers is looked up in the store's trigram index of their texts (which
  // folds every letter's case, so it finds each row LIKE matches and maybe more, which LIKE
  // then leaves out), and only those rows are read; a shorter text, or one that many customers
  // hold, is matched along the list's own order, which soon finds a page of them.
  Result<db::Page<Customer>> ListPage(int64_t licenseId, const std::string& search, const db::Window& window) override {
    db::Where w = db::where("license_id = ?", licenseId);
    if (!search.empty()) {
      NV_ASSIGN_OR_RETURN(const bool few, fewHold(search));
      // "+" keeps the account's index of the list out of the search: the rows of the index
      // are read by their row ids instead.
      if (few) w = db::where("+license_id = ?", licenseId);
      const std::string pattern = "%" + db::likeEscaped(search) + "%";
      w.and_(db::where("name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\'", pattern,
                       pattern, pattern));
      if (few)
        w.and_(db::where(std::string("rowid IN (SELECT rowid FROM `") + model::kCustomerSearchTable + "` WHERE `" +
                             model::kCustomerSearchTable + "` MATCH ?)",
                         trigramPhrase(search)));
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
  // Customers read by their row ids at most, for a text the index finds.
  static constexpr int64_t kFewRows = 2000;

  // The text as one phrase of the index's query language.
  static std::string trigramPhrase(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  // Whether the index finds the text (three characters or more: the index knows no shorter
  // one) in the texts of fewer than kFewRows customers, counted no further.
  Result<bool> fewHold(const std::string& text) {
    int64_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    if (characters < 3) return false;
    int64_t rows = 0;
    NV_TRY(db_.query(std::string("SELECT COUNT(*) FROM (SELECT 1 FROM `") + model::kCustomerSearchTable + "` WHERE `" +
                         model::kCustomerSearchTable + "` MATCH ? LIMIT ?)",
                     db::params(trigramPhrase(text), kFewRows), [&](db::Row& r) -> Status {
                       rows = r.getInt(0);
                       return ok();
                     }));
    return rows < kFewRows;
  }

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

/*
 * Keeps the suppliers of an account, each read, update and delete being conditioned on the account
 * id as well as any record id. Update and Delete judge by the number of rows touched, so an id
 * that belongs to another account is reported as not found.
 */
#include "repository/vendor_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Supplier;

class vendorRepository final : public VendorRepository {
 public:
  explicit vendorRepository(db::Db db) : db_(db) {}

  Status Create(Supplier& v) override { return db::insert(db_, v); }

  Status Delete(int64_t licenseId, const std::string& id) override {
    NV_ASSIGN_OR_RETURN(int64_t n, db::remove<Supplier>(db_, db::where("license_id = ? AND id = ?", licenseId, id)));
    if (n == 0) return fail(Error::notFound());
    return ok();
  }

  Result<db::Page<Supplier>> ListPage(int64_t licenseId, const db::Window& window) override {
    return db::findPage<Supplier>(db_, db::where("license_id = ?", licenseId), vendorListOrder(), window);
  }

  // Equal names have no set order here, unlike in ListPage, which breaks ties by id.
  Result<std::vector<Supplier>> GetAll(int64_t licenseId) override {
    return db::find<Supplier>(db_, db::where("license_id = ?", licenseId), "name ASC");
  }

  Result<Supplier> GetByID(int64_t licenseId, const std::string& id) override {
    return db::first<Supplier>(db_, db::where("license_id = ? AND id = ?", licenseId, id));
  }

  // Every column but created_at is taken from the record, so pass a fully loaded one: a field left
  // empty overwrites the stored value.
  Status Update(int64_t licenseId, Supplier& v) override {
    NV_ASSIGN_OR_RETURN(int64_t n, db::update(db_, v, db::Columns::except({"created_at"}),
                                              db::where("license_id = ? AND id = ?", licenseId, v.id)));
    if (n == 0) return fail(Error::notFound());
    return ok();
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<VendorRepository> NewVendorRepository(db::Db db) { return std::make_unique<vendorRepository>(db); }

const db::KeysetOrder& vendorListOrder() {
  // The id makes each position unique: with two vendors named "Bakery", ids "a" and "b", a page
  // ending at "a" resumes at "b".
  static const db::KeysetOrder o{
      .list = "vendors", .table = "suppliers", .columns = {"name", "id"}, .descending = false};
  return o;
}

}  // namespace norvale::repository

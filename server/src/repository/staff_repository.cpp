/*
 * Reads and upserts staff rows through the ORM helpers. Only the lookup by account and id goes
 * through the kept reads; the others query the store on each call.
 */
#include "repository/staff_repository.h"

#include "db/orm.h"

namespace norvale::repository {

using model::Staff;

Result<std::vector<Staff>> StaffRepository::FindAllByLicense(int64_t licenseId) {
  return db::find<Staff>(db_, db::where("license_id = ?", licenseId));
}

// The role is always a condition: an empty one matches only rows whose role is empty, not every
// member.
Result<std::vector<Staff>> StaffRepository::FindAllByRole(int64_t licenseId, const std::string& role) {
  return db::find<Staff>(db_, db::where("license_id = ? AND role = ?", licenseId, role));
}

StaffRepository::StaffRepository(db::Db db) : db_(db), kept_(db::keptReads<Staff>(db, {"staffs"}, 1024)) {}

Result<Staff> StaffRepository::FindByIDAndLicense(int64_t licenseId, const std::string& id) {
  // The key joins account and id, matching both conditions of the query, so an entry kept for one
  // account never answers for another.
  return kept_->get(db_, db::keptKey(licenseId, id),
                    [&] { return db::first<Staff>(db_, db::where("id = ? AND license_id = ?", id, licenseId)); });
}

Result<Staff> StaffRepository::FindByID(const std::string& id) {
  return db::first<Staff>(db_, db::where("id = ?", id));
}

Status StaffRepository::Upsert(Staff& staff) { return db::upsert(db_, staff, {"name", "role", "status", "pin"}); }

std::unique_ptr<StaffRepository> NewStaffRepository(db::Db db) { return std::make_unique<StaffRepository>(db); }

}  // namespace norvale::repository

#pragma once
// The one door to the staff table. Rows come from the cloud back office; the server
// never creates, edits or deletes a member through its API.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/kept.h"
#include "db/store.h"
#include "model/staff.h"

namespace norvale::repository {

class StaffRepository {
 public:
  explicit StaffRepository(db::Db db);

  Result<std::vector<model::Staff>> FindAllByLicense(int64_t licenseId);
  Result<std::vector<model::Staff>> FindAllByRole(int64_t licenseId, const std::string& role);
  // Every request looks its member up (sign-in check, permissions): kept in memory until
  // the staff table changes.
  Result<model::Staff> FindByIDAndLicense(int64_t licenseId, const std::string& id);
  Result<model::Staff> FindByID(const std::string& id);
  // Inserts the member; for an existing id writes only name, role, status, pin (even
  // when empty: that clears the PIN) and updated_at.
  Status Upsert(model::Staff& staff);

 private:
  db::Db db_;
  std::shared_ptr<db::KeptReads<model::Staff>> kept_;
};

std::unique_ptr<StaffRepository> NewStaffRepository(db::Db db);

}  // namespace norvale::repository

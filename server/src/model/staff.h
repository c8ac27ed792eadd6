#pragma once
// Staff members: the people who sign in at the till.

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// A staff member as the cloud back office sends it. The PIN is kept as a bcrypt hash
// ("$2..."); a value without that mark is a plain PIN from an older store.
struct Staff {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string password;  // always empty; never serialised
  std::string role;
  std::string status;
  std::optional<std::string> vehicleType;
  std::optional<std::string> vehicleNo;
  std::optional<std::string> pin;
  std::string permissions;  // JSON text as stored, "[]" by default
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Staff>& describe(db::Tag<Staff>);

}  // namespace norvale::model

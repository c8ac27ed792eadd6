#pragma once

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// A person or business a sale can be booked to.
struct Customer {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> taxNumber;
  int64_t balance = 0;  // minor units
  std::optional<std::string> customerType;
  int64_t loyaltyPoints = 0;
  std::string tags;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Customer>& describe(db::Tag<Customer>);

}  // namespace norvale::model

#pragma once
// Vendors, purchases and expenses.

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// A vendor: a supplier the store buys stock from and books expenses to.
struct Supplier {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> contactName;
  std::string phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> taxNumber;
  std::optional<std::string> paymentTerms;
  std::optional<std::string> notes;
  bool isActive = false;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Supplier>& describe(db::Tag<Supplier>);

}  // namespace norvale::model

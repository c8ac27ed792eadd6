#pragma once
// The counts of wrong PINs, per staff member and per client address (see PinThrottle).

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/store.h"
#include "model/auth.h"

namespace norvale::repository {

class PinLockoutRepository {
 public:
  virtual ~PinLockoutRepository() = default;

  // The record of the key; none when nothing is counted against it.
  virtual Result<std::optional<model::PinLockout>> Find(const std::string& key) = 0;
  // Writes the whole record, inserting it when the key has none.
  virtual Status Save(model::PinLockout& lockout) = 0;
  virtual Status Delete(const std::string& key) = 0;

  // The same repository bound to a transaction handle.
  virtual std::unique_ptr<PinLockoutRepository> WithTx(db::Db tx) = 0;
};

std::unique_ptr<PinLockoutRepository> NewPinLockoutRepository(db::Db db);

}  // namespace norvale::repository

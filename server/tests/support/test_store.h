#pragma once
// A store in a temporary folder, migrated to the current schema.

#include <memory>

#include "db/store.h"
#include "support/temp_dir.h"

namespace norvale::testing {

class TestStore {
 public:
  // Opens a fresh store; with `migrate`, runs the full migration first.
  explicit TestStore(bool migrate = true);
  db::Db db() { return store_->handle(); }
  db::Store& store() { return *store_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<db::Store> store_;
};

}  // namespace norvale::testing

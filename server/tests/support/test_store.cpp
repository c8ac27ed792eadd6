/*
 * Opens a SQLite store in the object's own temporary folder and, if asked, migrates it with a
 * machine key set just for that step; failures throw.
 */
#include "support/test_store.h"

#include <stdexcept>

#include "app/store_upgrade.h"
#include "db/database.h"

namespace norvale::testing {

TestStore::TestStore(bool migrate) {
  auto s = db::NewSQLite(dir_.file("pos.db"));
  if (!s) throw std::runtime_error(s.error().message());
  store_ = std::move(*s);
  store_->setSqlLog(db::SqlLog::Off);
  if (migrate) {
    ScopedEnv key("POS_LOCAL_SECRET_KEY", "test-machine-key");
    if (auto st = app::CheckVersionAndMigrate(store_->handle()); !st) throw std::runtime_error(st.error().message());
  }
}

}  // namespace norvale::testing

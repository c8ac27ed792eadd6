#pragma once
// Write shapes shared by the catalogue repositories.

#include <string>
#include <vector>

#include "core/error.h"
#include "db/orm.h"

namespace norvale::repository::detail {

// Saves a record the way a full save does: the live row with the record's key gets
// every column but the key, the creation stamp and the `keep` columns, with the values
// the record holds (false, 0 and "" included); when there is no live row, the record is
// inserted as a new row, with the defaults on insert. A deleted row with the same key is
// not brought back: the insert then fails on the primary key.
template <class R>
Status overwriteOrInsert(db::Db db, R& r, std::vector<std::string> keep = {}) {
  const auto& t = db::tableOf<R>();
  if (!t.pk().isZero(r)) {
    keep.push_back("created_at");
    NV_ASSIGN_OR_RETURN(int64_t n, db::update(db, r, db::Columns::except(std::move(keep)),
                                              db::Where{"`" + t.primaryKey + "` = ?", {t.pk().get(r)}}));
    if (n > 0) return ok();
  }
  return db::insert(db, r);
}

}  // namespace norvale::repository::detail

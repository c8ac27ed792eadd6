/*
 * Stores permission policies and reads them back, with whole-account reads answered from memory.
 * Both replace methods normalise the effects and stamp the owner on the given rows, then purge the
 * old rows and insert the new ones in one transaction. The insert prepares rows one at a time but
 * sends them together, as a single JSON array that SQLite unpacks with json_each.
 */
#include "repository/permission_repository.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "db/kept.h"
#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::PermissionPolicy;

// The stored form of an effect: trimmed and lower-cased. A decision grants a key
// only for "allow"; whatever else a policy holds counts as "deny".
std::string storedEffect(std::string_view effect) { return text::lower(text::trim(effect)); }

// A value that holds none of these four types becomes JSON null, which json_extract hands to the
// INSERT as SQL NULL.
db::Json cellJson(const db::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<db::Blob>(&v)) return b->bytes;
  return nullptr;
}

// One INSERT for any number of rows: the rows travel as one bound JSON array of
// arrays, so the statement text never changes and is prepared once.
const std::string& batchInsertSql() {
  static const std::string sql = [] {
    const auto& t = db::tableOf<PermissionPolicy>();
    std::string select;
    for (size_t i = 0; i < t.cols().size(); ++i) {
      if (i) select += ',';
      // Array position i feeds column i: for three columns this gives '$[0]', '$[1]', '$[2]'. The
      // order of selectList() here and of values() in insertAll must therefore match cols().
      select += "json_extract(value, '$[" + std::to_string(i) + "]')";
    }
    return "INSERT INTO `" + t.name + "` (" + t.selectList() + ") SELECT " + select + " FROM json_each(?)";
  }();
  return sql;
}

// Must run inside the caller's transaction: an error from a hook or from the INSERT is returned,
// and the caller's purge is then rolled back with it. An empty list is a success without a
// statement, so replacing with nothing simply clears the policies.
Status insertAll(db::Db tx, std::vector<PermissionPolicy>& policies) {
  if (policies.empty()) return ok();
  const auto& t = db::tableOf<PermissionPolicy>();
  const Time now = Time::now();
  db::Json rows = db::Json::array();
  for (auto& p : policies) {
    // The hook runs before the values are read, so whatever it changes in the row still reaches
    // the JSON.
    NV_TRY(t.hooks.beforeCreate(tx, p));
    t.prepareInsert(p, now);
    db::Json row = db::Json::array();
    for (const auto& v : t.values(p)) row.push_back(cellJson(v));
    rows.push_back(std::move(row));
  }
  NV_TRY(tx.exec(batchInsertSql(), {rows.dump()}));
  return ok();
}

class permissionRepository final : public PermissionRepository {
 public:
  explicit permissionRepository(db::Db db)
      : db_(db), kept_(db::keptReads<std::vector<PermissionPolicy>>(db, {"permission_policies"}, 64)) {}

  // Every request's permission check reads them: kept in memory until they change.
  Result<std::vector<PermissionPolicy>> ListByLicense(int64_t licenseId) override {
    // The account id alone is the key; the query runs only when no list is held for it.
    return kept_->get(db_, std::to_string(licenseId), [&] {
      return db::find<PermissionPolicy>(db_, db::where("license_id = ?", licenseId),
                                        "subject_type ASC, subject_id ASC, permission_key ASC");
    });
  }

  Result<std::vector<PermissionPolicy>> ListBySubject(int64_t licenseId, const std::string& subjectType,
                                                      const std::string& subjectId) override {
    return db::find<PermissionPolicy>(
        db_, db::where("license_id = ? AND subject_type = ? AND subject_id = ?", licenseId, subjectType, subjectId),
        "permission_key ASC");
  }

  Status ReplaceLicensePolicies(int64_t licenseId, std::vector<PermissionPolicy> policies) override {
    for (auto& p : policies) {
      // The list was taken by value, so stamping the rows leaves the caller's own copy as it was.
      p.licenseId = licenseId;
      p.effect = storedEffect(p.effect);
    }
    return db_.Transaction([&](db::Db tx) -> Status {
      // The old rows must go first: a key present in both the old and the new set would otherwise
      // clash with its stored row.
      NV_TRY(db::purge<PermissionPolicy>(tx, db::where("license_id = ?", licenseId)));
      return insertAll(tx, policies);
    });
  }

  Status ReplaceSubjectPolicies(int64_t licenseId, const std::string& subjectType, const std::string& subjectId,
                                std::vector<PermissionPolicy> policies) override {
    for (auto& p : policies) {
      p.licenseId = licenseId;
      // Overwrites whatever subject the rows came with, so that no row lands outside the subject
      // purged below.
      p.subjectType = subjectType;
      p.subjectId = subjectId;
      p.effect = storedEffect(p.effect);
    }
    return db_.Transaction([&](db::Db tx) -> Status {
      NV_TRY(db::purge<PermissionPolicy>(
          tx, db::where("license_id = ? AND subject_type = ? AND subject_id = ?", licenseId, subjectType, subjectId)));
      return insertAll(tx, policies);
    });
  }

 private:
  db::Db db_;
  std::shared_ptr<db::KeptReads<std::vector<PermissionPolicy>>> kept_;
};

}  // namespace

std::unique_ptr<PermissionRepository> NewPermissionRepository(db::Db db) {
  return std::make_unique<permissionRepository>(db);
}

}  // namespace norvale::repository

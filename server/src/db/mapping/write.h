#pragma once
// Record mapping, writes. The verbs differ in meaning, and in what they do to rows
// deleted softly (records with a deletion stamp; others have no deleted rows):
//
//   verb          writes                                             a deleted row
//   insert        a new row (hooks: before-create, after-create)     -
//   insertWith    a new row and its named child rows, all or none    -
//   update        the chosen columns of the row with the record's    is left alone
//                 key, or of the rows a condition matches
//   updateFields  the given columns (values or expressions) of the   is left alone
//                 rows a condition matches
//   save          insert when the key is empty; else every column    with the same key is
//                 of the live row with that key; else insert         overwritten: it lives again
//   upsert        insert, or on a key conflict the named columns     keeps its stamp (unless the
//                                                                    stamp is named)
//   remove        stamps the rows a condition matches (or the        is left alone
//                 record's row) as deleted; rows without a stamp
//                 column are deleted
//   purge         deletes the rows a condition matches               is deleted too
//
// created_at and updated_at are stamped on insert when empty, updated_at on every
// update. Hooks run in one transaction with their write (a savepoint inside an open one).

#include <algorithm>
#include <string>
#include <vector>

#include "db/mapping/query.h"

namespace norvale::db {

namespace detail {
template <class R>
Status insertRow(Db db, R& r) {
  const auto& t = tableOf<R>();
  if (t.hooks.beforeCreate) NV_TRY(t.hooks.beforeCreate(db, r));
  t.prepareInsert(r, Time::now());
  NV_TRY(db.exec(t.insertSql(), t.values(r)));
  return ok();
}
}  // namespace detail

// Inserts the record. With an after-create hook, the row and the hook's work are one
// transaction (a savepoint inside an open one): a failing hook undoes the insert.
template <class R>
Status insert(Db db, R& r) {
  const auto& t = tableOf<R>();
  if (!t.hooks.afterCreate) return detail::insertRow(db, r);
  return db.Transaction([&](Db tx) -> Status {
    NV_TRY(detail::insertRow(tx, r));
    return t.hooks.afterCreate(tx, r);
  });
}

// Inserts the record and then the child rows of the named has-many / has-one relations
// ("Items", "Items.Addons"), each child given its parent's key; all rows or none.
template <class R>
Status insertWith(Db db, R& r, std::initializer_list<Preload> relations) {
  const auto& t = tableOf<R>();
  PreloadNode tree = buildPreloadTree(relations);
  return db.Transaction([&](Db tx) -> Status {
    NV_TRY(insert(tx, r));
    for (const auto& [relName, node] : tree.children) {
      const Relation<R>* rl = t.rel(relName);
      if (!rl || !rl->canInsertChildren())
        return fail(Error::internal(t.recordName + ": no child relation " + relName));
      NV_TRY(rl->insertChildren(tx, r, node));
    }
    return ok();
  });
}

enum class ColumnsKind { All, AllExcept, Only };
struct Columns {
  ColumnsKind kind = ColumnsKind::All;
  std::vector<std::string> names;
  static Columns all() { return {}; }
  static Columns except(std::vector<std::string> n) { return {ColumnsKind::AllExcept, std::move(n)}; }
  static Columns only(std::vector<std::string> n) { return {ColumnsKind::Only, std::move(n)}; }
  bool includes(const std::string& c) const {
    bool listed = std::find(names.begin(), names.end(), c) != names.end();
    switch (kind) {
      case ColumnsKind::All:
        return true;
      case ColumnsKind::AllExcept:
        return !listed;
      case ColumnsKind::Only:
        return listed;
    }
    return false;
  }
};

namespace detail {
template <class R>
Result<int64_t> updateRows(Db db, R& r, const Columns& which, const Where& w) {
  const auto& t = tableOf<R>();
  t.stampUpdate(r, Time::now());
  std::string sql = "UPDATE `" + t.name + "` SET ";
  Params p;
  bool firstCol = true;
  for (const auto& c : t.cols()) {
    if (c.primaryKey || c.role == ColumnRole::DeletedAt) continue;
    if (c.role != ColumnRole::UpdatedAt && !which.includes(c.name)) continue;
    if (!firstCol) sql += ',';
    firstCol = false;
    sql += "`" + c.name + "`=?";
    p.push_back(c.get(r));
  }
  sql += whereClause(w.sql, t.scope());
  p.insert(p.end(), w.params.begin(), w.params.end());
  return db.exec(sql, p);
}
}  // namespace detail

// Writes the chosen columns of `r` (and a fresh updated_at) to the matching rows that
// are not deleted; gives the number of rows written. The primary key is never written.
// A before-update hook runs first, in one transaction with the update.
template <class R>
Result<int64_t> update(Db db, R& r, const Columns& which, const Where& w) {
  const auto& t = tableOf<R>();
  if (!t.hooks.beforeUpdate) return detail::updateRows(db, r, which, w);
  int64_t n = 0;
  NV_TRY(db.Transaction([&](Db tx) -> Status {
    NV_TRY(t.hooks.beforeUpdate(tx, r));
    NV_ASSIGN_OR_RETURN(n, detail::updateRows(tx, r, which, w));
    return ok();
  }));
  return n;
}

// Writes the chosen columns (every one by default) of the row with the record's key.
template <class R>
Result<int64_t> update(Db db, R& r, const Columns& which = Columns::all()) {
  const auto& t = tableOf<R>();
  return update(db, r, which, Where{"`" + t.primaryKey + "` = ?", {t.pk().get(r)}});
}

// An assignment of an update by columns: a value, or an SQL expression with its own parameters.
struct Set {
  std::string column;
  Value value;
  std::string expr;  // when set, used instead of the value ("products_count + ?")
  Params exprParams;
};
inline Set setValue(std::string column, Value v) { return Set{std::move(column), std::move(v), {}, {}}; }
template <class T>
Set set(std::string column, const T& v) {
  return Set{std::move(column), toValue(v), {}, {}};
}
template <class... Args>
Set setExpr(std::string column, std::string expr, Args&&... args) {
  return Set{std::move(column), Null{}, std::move(expr), params(std::forward<Args>(args)...)};
}

enum class Stamp { Yes, No };

namespace detail {
// The statement that writes the given columns of the rows a condition matches, and whether
// it stamps updated_at (its one parameter after the columns' own, before the condition's).
struct FieldsStatement {
  std::string sql;
  bool stamped = false;
};

template <class R>
FieldsStatement fieldsUpdateStatement(const std::vector<Set>& sets, const std::string& where, Stamp stamp) {
  const auto& t = tableOf<R>();
  std::string sql = "UPDATE `" + t.name + "` SET ";
  bool firstCol = true;
  for (const auto& s : sets) {
    if (!firstCol) sql += ',';
    firstCol = false;
    sql += "`" + s.column + "`=" + (s.expr.empty() ? std::string("?") : s.expr);
  }
  bool stamped = false;
  if (stamp == Stamp::Yes) {
    if (const auto* u = t.updatedAtColumn()) {
      stamped = std::none_of(sets.begin(), sets.end(), [&](const Set& s) { return s.column == u->name; });
      if (stamped) sql += std::string(firstCol ? "" : ",") + "`" + u->name + "`=?";
    }
  }
  return {sql + whereClause(where, t.scope()), stamped};
}

inline Params fieldsUpdateParams(const std::vector<Set>& sets, bool stamped, const Params& whereParams) {
  Params p;
  for (const auto& s : sets) {
    if (s.expr.empty())
      p.push_back(s.value);
    else
      p.insert(p.end(), s.exprParams.begin(), s.exprParams.end());
  }
  if (stamped) p.push_back(toValue(Time::now()));
  p.insert(p.end(), whereParams.begin(), whereParams.end());
  return p;
}
}  // namespace detail

// Writes the given columns (values or expressions) of the rows a condition matches that are
// not deleted, with a fresh updated_at unless told not to; gives the number of rows written.
template <class R>
Result<int64_t> updateFields(Db db, const std::vector<Set>& sets, const Where& w, Stamp stamp = Stamp::Yes) {
  const detail::FieldsStatement st = detail::fieldsUpdateStatement<R>(sets, w.sql, stamp);
  return db.exec(st.sql, detail::fieldsUpdateParams(sets, st.stamped, w.params));
}

// The same with its statement built once, for columns and a condition whose text never
// change: only the condition's parameters come with each run.
template <class R>
class FieldsUpdate {
 public:
  FieldsUpdate(std::vector<Set> sets, const std::string& where, Stamp stamp = Stamp::Yes)
      : sets_(std::move(sets)), statement_(detail::fieldsUpdateStatement<R>(sets_, where, stamp)) {}

  Result<int64_t> run(Db db, const Params& whereParams) const {
    return db.exec(statement_.sql, detail::fieldsUpdateParams(sets_, statement_.stamped, whereParams));
  }

 private:
  std::vector<Set> sets_;
  detail::FieldsStatement statement_;  // built from sets_, which is declared before it
};

// Insert, or overwrite every column of the row with the same key (deleted or not) —
// which makes a deleted row visible again.
namespace detail {
template <class R>
Status insertOrOverwrite(Db db, R& r) {
  const auto& t = tableOf<R>();
  if (t.hooks.beforeCreate) NV_TRY(t.hooks.beforeCreate(db, r));
  t.prepareInsert(r, Time::now());
  std::string sql = t.insertSql() + " ON CONFLICT(`" + t.primaryKey + "`) DO UPDATE SET ";
  bool firstCol = true;
  for (const auto& c : t.cols()) {
    if (c.primaryKey) continue;
    if (!firstCol) sql += ',';
    firstCol = false;
    sql += "`" + c.name + "`=excluded.`" + c.name + "`";
  }
  NV_TRY(db.exec(sql, t.values(r)));
  return ok();
}
}  // namespace detail

// Insert with an empty key; otherwise write every column of the undeleted row with that
// key, and when there is none, insert (overwriting a deleted row with that key).
template <class R>
Status save(Db db, R& r) {
  const auto& t = tableOf<R>();
  if (t.pk().isZero(r)) return insert(db, r);
  NV_ASSIGN_OR_RETURN(int64_t n, update(db, r));
  if (n > 0) return ok();
  return detail::insertOrOverwrite(db, r);
}

// Insert, or on a conflict of the primary key write only the named columns (and updated_at).
template <class R>
Status upsert(Db db, R& r, const std::vector<std::string>& updateColumns) {
  const auto& t = tableOf<R>();
  if (t.hooks.beforeCreate) NV_TRY(t.hooks.beforeCreate(db, r));
  t.prepareInsert(r, Time::now());
  std::string sql = t.insertSql() + " ON CONFLICT(`" + t.primaryKey + "`) DO UPDATE SET ";
  bool firstCol = true;
  auto add = [&](const std::string& c) {
    if (!firstCol) sql += ',';
    firstCol = false;
    sql += "`" + c + "`=excluded.`" + c + "`";
  };
  for (const auto& c : updateColumns) add(c);
  if (const auto* u = t.updatedAtColumn();
      u && std::find(updateColumns.begin(), updateColumns.end(), u->name) == updateColumns.end())
    add(u->name);
  NV_TRY(db.exec(sql, t.values(r)));
  return ok();
}

// Deletes the matching rows: softly for records with a deletion stamp (rows already
// deleted are left alone), physically otherwise. Gives the number of rows changed.
template <class R>
Result<int64_t> remove(Db db, const Where& w) {
  const auto& t = tableOf<R>();
  if (t.softDeletes()) {
    std::string sql =
        "UPDATE `" + t.name + "` SET `" + t.softDeleteColumn + "`=?" + detail::whereClause(w.sql, t.scope());
    Params p{toValue(Time::now())};
    p.insert(p.end(), w.params.begin(), w.params.end());
    return db.exec(sql, p);
  }
  return db.exec("DELETE FROM `" + t.name + "`" + detail::whereClause(w.sql, {}), w.params);
}

// Removes the matching rows physically, soft-deletable or not.
template <class R>
Result<int64_t> purge(Db db, const Where& w) {
  const auto& t = tableOf<R>();
  return db.exec("DELETE FROM `" + t.name + "`" + detail::whereClause(w.sql, {}), w.params);
}

// Deletes one record by its key. The after-delete hook runs only when a row was
// deleted (a live one, for soft deletion), in one transaction with the delete.
template <class R>
requires(!std::is_same_v<R, Where>) Result<int64_t> remove(Db db, R& r) {
  const auto& t = tableOf<R>();
  const Where byKey{"`" + t.primaryKey + "` = ?", {t.pk().get(r)}};
  if (!t.hooks.afterDelete) return remove<R>(db, byKey);
  int64_t n = 0;
  NV_TRY(db.Transaction([&](Db tx) -> Status {
    NV_ASSIGN_OR_RETURN(n, remove<R>(tx, byKey));
    if (n == 0) return ok();
    return t.hooks.afterDelete(tx, r);
  }));
  return n;
}

}  // namespace norvale::db

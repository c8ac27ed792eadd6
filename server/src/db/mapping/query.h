#pragma once
// Record mapping, reads: conditions with bound parameters, and the queries of a
// declared record (find, first, take, count, findRaw). Rows deleted softly are left
// out unless a query asks for them.

#include <string>
#include <vector>

#include "db/mapping/table.h"

namespace norvale::db {

struct Where {
  std::string sql;
  Params params;

  bool empty() const { return sql.empty(); }
  Where& and_(const Where& o) {
    if (o.empty()) return *this;
    sql = sql.empty() ? o.sql : "(" + sql + ") AND (" + o.sql + ")";
    params.insert(params.end(), o.params.begin(), o.params.end());
    return *this;
  }
};

template <class... Args>
Where where(std::string sql, Args&&... args) {
  return Where{std::move(sql), params(std::forward<Args>(args)...)};
}

// A JSON array of the values, for "col IN (SELECT value FROM json_each(?))".
Value jsonList(const std::vector<std::string>& values);
Value jsonList(const std::vector<Value>& values);

// `column` (as written in SQL) equal to one of `keys`. One key, the usual case when a
// single record's rows are read, is compared directly: a list is matched through a
// temporary table that SQLite builds again at every run of the statement.
Where whereIn(const std::string& column, const std::vector<Value>& keys);
Where whereIn(const std::string& column, const std::vector<std::string>& keys);

struct Query {
  Where where;
  std::string order;  // "created_at DESC"
  int64_t limit = -1;
  int64_t offset = 0;
  bool withDeleted = false;
};

namespace detail {

std::string whereClause(const std::string& userWhere, const std::string& scope);

template <class R>
std::string selectSql(const Table<R>& t, const Query& q) {
  std::string sql = "SELECT " + t.selectList() + " FROM `" + t.name + "`";
  sql += whereClause(q.where.sql, q.withDeleted ? std::string() : t.scope());
  if (!q.order.empty()) sql += " ORDER BY " + q.order;
  if (q.limit >= 0) sql += " LIMIT " + std::to_string(q.limit);
  if (q.offset > 0) sql += " OFFSET " + std::to_string(q.offset);
  return sql;
}

}  // namespace detail

// Every matching row, in the order asked for; an empty list when none.
template <class R>
Result<std::vector<R>> find(Db db, const Query& q = {}) {
  const auto& t = tableOf<R>();
  std::vector<R> out;
  NV_TRY(db.query(detail::selectSql(t, q), q.where.params, [&](Row& row) -> Status {
    R r{};
    NV_TRY(t.readRow(row, r));
    out.push_back(std::move(r));
    return ok();
  }));
  return out;
}

template <class R>
Result<std::vector<R>> find(Db db, const Where& w, std::string order = {}) {
  return find<R>(db, Query{w, std::move(order)});
}

// The first matching row in ascending primary-key order; "record not found" when none.
template <class R>
Result<R> first(Db db, const Where& w = {}, bool withDeleted = false) {
  const auto& t = tableOf<R>();
  Query q{w, "`" + t.name + "`.`" + t.primaryKey + "`", 1, 0, withDeleted};
  NV_ASSIGN_OR_RETURN(auto rows, find<R>(db, q));
  if (rows.empty()) return fail(Error::notFound());
  return std::move(rows.front());
}

// The first matching row in the store's own order; "record not found" when none.
template <class R>
Result<R> take(Db db, const Query& query) {
  Query q = query;
  q.limit = 1;
  NV_ASSIGN_OR_RETURN(auto rows, find<R>(db, q));
  if (rows.empty()) return fail(Error::notFound());
  return std::move(rows.front());
}

template <class R>
Result<int64_t> count(Db db, const Where& w = {}) {
  const auto& t = tableOf<R>();
  std::string sql = "SELECT COUNT(*) FROM `" + t.name + "`" + detail::whereClause(w.sql, t.scope());
  int64_t n = 0;
  NV_TRY(db.query(sql, w.params, [&](Row& row) -> Status {
    n = row.getInt(0);
    return ok();
  }));
  return n;
}

// Runs a raw query and reads each row into a record by column name.
template <class R>
Result<std::vector<R>> findRaw(Db db, std::string_view sql, const Params& p = {}) {
  const auto& t = tableOf<R>();
  std::vector<R> out;
  NV_TRY(db.query(sql, p, [&](Row& row) -> Status {
    R r{};
    NV_TRY(t.readRowByName(row, r));
    out.push_back(std::move(r));
    return ok();
  }));
  return out;
}

}  // namespace norvale::db

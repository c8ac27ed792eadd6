#pragma once
// Record mapping, JSON: the JSON form of a declared record (its columns and relations
// marked for JSON, in declaration order), and the shapes of request and answer records
// that have no table: their fields in order.

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "db/mapping/table.h"

namespace norvale::db {

template <class R>
Json toJson(const R& r) {
  return tableOf<R>().toJson(r);
}
template <class R>
Json toJson(const std::vector<R>& rows) {
  Json a = Json::array();
  for (const auto& r : rows) a.push_back(toJson(r));
  return a;
}
template <class R>
Status fromJson(const Json& j, R& r) {
  return tableOf<R>().fromJson(j, r);
}

template <class R>
requires Described<R> Json FieldTraits<R>::toJson(const R& v) { return tableOf<R>().toJson(v); }
template <class R>
requires Described<R> Status FieldTraits<R>::fromJson(const Json& j, std::string_view, R& out) {
  if (j.is_null()) return ok();
  return tableOf<R>().fromJson(j, out);
}

// A field of a request or response record: a JSON key and its member.
template <class R, class M>
ColumnBuilder<R, M> field(std::string key, M R::*member, JsonMode mode = JsonMode::Always) {
  ColumnBuilder<R, M> b(key, member);
  b.json(std::move(key), mode);
  return b;
}

// The JSON shape of a request or response record: its fields in order, no table.
template <class R>
using Shape = Table<R>;

// How a view writes times: RFC 3339 with the fraction only when not zero, or with
// exactly three digits of milliseconds.
enum class TimeForm { Rfc3339, Millis };
// How a view treats null: as null; as the empty text both ways for texts (a null or
// absent text reads as "" and a null one is written as ""); or, when reading, as if the
// key were absent (the field keeps its value).
enum class Nulls { Kept, AsEmptyText, LeaveField };

// One column of a view: its name in the record's table and, where the wire shape names
// it otherwise, its key (empty: the column's own key).
struct ViewColumn {
  std::string column;
  std::string key;
  ViewColumn(const char* c) : column(c) {}
  ViewColumn(std::string c, std::string k) : column(std::move(c)), key(std::move(k)) {}
};

// A wire shape that is a subset of a record: columns picked from the record's table, in
// the view's order, each key always written, with the view's forms of times and nulls.
// Reading sets only the view's columns.
template <class R>
class View {
 public:
  View(std::string name, std::vector<ViewColumn> columns, Nulls nulls = Nulls::Kept, TimeForm times = TimeForm::Rfc3339)
      : name_(std::move(name)), nulls_(nulls), times_(times) {
    const auto& t = tableOf<R>();
    for (auto& c : columns) {
      const Column<R>* col = t.col(c.column);
      if (!col) std::abort();  // a view names a column its record does not have: a programming error
      entries_.push_back({col, c.key.empty() ? col->jsonKey : std::move(c.key)});
    }
  }

  Json toJson(const R& r) const {
    Json j = Json::object();
    for (const auto& e : entries_) {
      Json v = e.column->toJson(r);
      if (times_ == TimeForm::Millis)
        if (auto t = e.column->access->timeOf(r)) v = t->rfc3339Millis();
      if (v.is_null() && nulls_ == Nulls::AsEmptyText && isText(*e.column)) v = "";
      j[e.key] = std::move(v);
    }
    return j;
  }

  Status fromJson(const Json& j, R& r) const {
    if (!j.is_object()) return fail(jsonTypeError(j, name_, "object"));
    for (const auto& e : entries_) {
      if (auto it = j.find(e.key); it != j.end() && !(nulls_ == Nulls::LeaveField && it->is_null()))
        NV_TRY(e.column->access->fromJson(*it, e.key, r));
      if (nulls_ == Nulls::AsEmptyText && isText(*e.column) && std::holds_alternative<Null>(e.column->get(r)))
        e.column->assign(r, Value(std::string()));
    }
    return ok();
  }

  // {"type": "object", "properties": {...}} for the API document.
  Json definition() const {
    Json properties = Json::object();
    for (const auto& e : entries_) {
      Json p = {{"type", e.column->jsonType}};
      if (e.column->sqlType == "datetime" && times_ == TimeForm::Rfc3339) p["format"] = "date-time";
      properties[e.key] = std::move(p);
    }
    return {{"type", "object"}, {"properties", std::move(properties)}};
  }

 private:
  struct Entry {
    const Column<R>* column;
    std::string key;
  };
  static bool isText(const Column<R>& c) { return c.jsonType == "string" && c.sqlType != "datetime"; }

  std::string name_;
  Nulls nulls_;
  TimeForm times_;
  std::vector<Entry> entries_;
};

}  // namespace norvale::db

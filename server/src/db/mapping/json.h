#pragma once
// Record mapping, JSON: the JSON form of a declared record (its columns and relations
// marked for JSON, in declaration order), and the shapes of request and answer records
// that have no table: their fields in order.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/time.h"
#include "db/mapping/json_schema.h"
#include "db/mapping/table.h"

namespace norvale::db {

template <class R>
Json toJson(const R& r) {
  return tableOf<R>().toJson(r);
}
// The text of toJson(r), appended to `out` without building the JSON tree.
template <class R>
void appendJson(std::string& out, const R& r) {
  tableOf<R>().writeJson(r, out);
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

// How a view carries a column besides its plain JSON form.
enum class Form {
  Plain,
  // A time read from a text: a text that is no RFC 3339 time with its zone leaves the
  // field as it is (absent), where the plain form refuses the body.
  LooseTime,
  // A text column holding a JSON array of texts, carried as that array: an absent or
  // null list reads as "[]".
  TextList,
  // A JSON object column stored with its keys sorted at every depth, whatever order they
  // were sent in: an absent or null object leaves the field as it is, and a value that is
  // no object makes the body unreadable.
  SortedObject,
};

// One column of a view: its name in the record's table and, where the wire shape names
// it otherwise, its key (empty: the column's own key); its own treatment of null where
// it differs from the view's, and its form.
struct ViewColumn {
  std::string column;
  std::string key;
  std::optional<Nulls> nulls;
  Form form = Form::Plain;
  ViewColumn(const char* c) : column(c) {}
  ViewColumn(std::string c, std::string k) : column(std::move(c)), key(std::move(k)) {}
  ViewColumn(std::string c, Nulls n) : column(std::move(c)), nulls(n) {}
  ViewColumn(std::string c, Form f) : column(std::move(c)), form(f) {}
};

template <class R>
class View;

// A list of child records inside a view (a has-many relation's member), each child
// through a view of its own record. The list is always written ([] when not loaded);
// an absent or null list reads as empty.
template <class R>
struct ViewList {
  std::string key;
  std::function<Json(const R&)> write;
  std::function<Status(const Json&, R&)> read;
  const ViewSchema* children;  // the children's view, for the API document
};

// A JSON list read through a view of its records: a null list reads as empty, and a
// null element as an empty record.
template <class C>
Status readListThrough(const View<C>& view, const Json& j, std::string_view key, std::vector<C>& out) {
  std::vector<C> rows;
  if (!j.is_null()) {
    if (!j.is_array()) return fail(jsonTypeError(j, key, "array"));
    rows.reserve(j.size());
    for (const auto& e : j) {
      C row{};
      if (!e.is_null()) NV_TRY(view.fromJson(e, row));
      rows.push_back(std::move(row));
    }
  }
  out = std::move(rows);
  return ok();
}

template <class R, class C>
ViewList<R> listOf(std::string key, std::optional<std::vector<C>> R::*member, const View<C>& view) {
  return {key,
          [member, &view](const R& r) {
            Json a = Json::array();
            if (r.*member)
              for (const auto& c : *(r.*member)) a.push_back(view.toJson(c));
            return a;
          },
          [member, &view, key](const Json& j, R& r) -> Status {
            std::vector<C> children;
            NV_TRY(readListThrough(view, j, key, children));
            r.*member = std::move(children);
            return ok();
          },
          &view};
}

// An entry of a view: a column of the record or a list of children.
template <class R>
struct ViewEntry {
  std::variant<ViewColumn, ViewList<R>> v;
  ViewEntry(const char* c) : v(ViewColumn(c)) {}
  ViewEntry(ViewColumn c) : v(std::move(c)) {}
  ViewEntry(ViewList<R> l) : v(std::move(l)) {}
};

// A wire shape that is a subset of a record: columns picked from the record's table, in
// the view's order, each key always written, with the view's forms of times and nulls.
// Reading sets only the view's columns.
template <class R>
class View : public ViewSchema {
 public:
  View(std::string name, std::vector<ViewEntry<R>> entries, Nulls nulls = Nulls::Kept,
       TimeForm times = TimeForm::Rfc3339)
      : name_(std::move(name)), times_(times) {
    const auto& t = tableOf<R>();
    for (auto& e : entries) {
      if (auto* l = std::get_if<ViewList<R>>(&e.v)) {
        entries_.push_back({nullptr, l->key, nulls, Form::Plain, std::move(*l)});
        continue;
      }
      auto& c = std::get<ViewColumn>(e.v);
      const Column<R>* col = t.col(c.column);
      if (!col) std::abort();  // a view names a column its record does not have: a programming error
      entries_.push_back({col, c.key.empty() ? col->jsonKey : std::move(c.key), c.nulls.value_or(nulls), c.form, {}});
    }
  }

  Json toJson(const R& r) const {
    Json j = Json::object();
    for (const auto& e : entries_) {
      if (!e.column) {
        j[e.key] = e.list.write(r);
        continue;
      }
      Json v = e.column->toJson(r);
      if (times_ == TimeForm::Millis)
        if (auto t = e.column->access->timeOf(r)) v = t->rfc3339Millis();
      if (e.form == Form::TextList) v = textList(v);
      if (v.is_null() && e.nulls == Nulls::AsEmptyText && isText(*e.column)) v = "";
      j[e.key] = std::move(v);
    }
    return j;
  }

  Status fromJson(const Json& j, R& r) const {
    if (!j.is_object()) return fail(jsonTypeError(j, name_, "object"));
    for (const auto& e : entries_) {
      const auto it = j.find(e.key);
      const bool sent = it != j.end() && !it->is_null();
      if (!e.column) {
        NV_TRY(e.list.read(sent ? *it : Json(), r));
        continue;
      }
      if (e.form == Form::LooseTime) {
        if (it != j.end() && !it->is_null()) {
          if (!it->is_string()) return fail(jsonTypeError(*it, e.key, "string"));
          const auto& text = it->template get_ref<const std::string&>();
          if (auto t = text.empty() ? std::nullopt : Time::parseRFC3339(text)) e.column->setTime(r, *t);
        }
        continue;
      }
      if (e.form == Form::TextList) {
        NV_TRY(readTextList(sent ? *it : Json(), e, r));
        continue;
      }
      if (e.form == Form::SortedObject) {
        if (!sent) continue;
        if (!it->is_object()) return fail(jsonTypeError(*it, e.key, "object"));
        // Through the sorted JSON type and back: the keys come out in its order.
        NV_TRY(e.column->access->fromJson(Json(nlohmann::json(*it)), e.key, r));
        continue;
      }
      if (it != j.end() && !(e.nulls == Nulls::LeaveField && it->is_null()))
        NV_TRY(e.column->access->fromJson(*it, e.key, r));
      if (e.nulls == Nulls::AsEmptyText && isText(*e.column) && std::holds_alternative<Null>(e.column->get(r)))
        e.column->assign(r, Value(std::string()));
    }
    return ok();
  }

  // True when the body carries a value (not null) for the column.
  bool sends(const Json& j, std::string_view column) const {
    for (const auto& e : entries_)
      if (e.column && e.column->name == column) {
        const auto it = j.find(e.key);
        return it != j.end() && !it->is_null();
      }
    return false;
  }

  const std::string& name() const override { return name_; }

  // The view's definition in the API document. Every key is written, so each is required
  // in an answer; a value is nullable where the column's can be null and the view does not
  // write it as "" (a list of texts, and the children, are always lists).
  Json definition(SchemaUse use, SchemaRefs& refs) const override {
    Json properties = Json::object();
    std::vector<std::string> required;
    for (const auto& e : entries_) {
      if (use == SchemaUse::Answer) required.push_back(e.key);
      if (!e.column) {
        properties[e.key] = {{"type", "array"}, {"items", {{"$ref", refs.refTo(*e.list.children, use)}}}};
        continue;
      }
      if (e.form == Form::TextList) {
        properties[e.key] = {{"type", "array"}, {"items", {{"type", "string"}}}};
        continue;
      }
      const JsonShape& shape = *e.column->shape;
      const bool nullable = shape.nullable && !(e.nulls == Nulls::AsEmptyText && isText(*e.column));
      properties[e.key] = valueSchema(shape, nullable, use, refs);
    }
    return objectSchema(std::move(properties), required);
  }

 private:
  struct Entry {
    const Column<R>* column;  // null for a list of children
    std::string key;
    Nulls nulls;
    Form form;
    ViewList<R> list;
  };
  static bool isText(const Column<R>& c) { return c.jsonType == "string" && c.sqlType != "datetime"; }

  // The stored text of a list of texts as its array; a text that is no such array reads as [].
  static Json textList(const Json& stored) {
    if (!stored.is_string()) return Json::array();
    Json a = Json::parse(stored.template get_ref<const std::string&>(), nullptr, false);
    if (!a.is_array()) return Json::array();
    Json out = Json::array();
    for (const auto& e : a)
      if (e.is_string()) out.push_back(e);
    return out;
  }
  static Status readTextList(const Json& j, const Entry& e, R& r) {
    Json a = Json::array();
    if (!j.is_null()) {
      if (!j.is_array()) return fail(jsonTypeError(j, e.key, "array"));
      for (const auto& item : j) {
        if (item.is_null()) {
          a.push_back("");
          continue;
        }
        if (!item.is_string()) return fail(jsonTypeError(item, e.key, "string"));
        a.push_back(item);
      }
    }
    return e.column->access->fromJson(Json(a.dump()), e.key, r);
  }

  std::string name_;
  TimeForm times_;
  std::vector<Entry> entries_;
};

// A list of records inside a request or answer shape, each carried through a view of
// its record rather than the record's whole JSON form (`view` gives the view); read as
// `readListThrough` reads.
template <class R, const View<R>& (*view)()>
struct ViewedList {
  std::vector<R> rows;
};

template <class R, const View<R>& (*view)()>
const ViewSchema& viewSchemaOf() {
  return view();
}
template <class R, const View<R>& (*view)()>
struct ShapeOf<ViewedList<R, view>> {
  static const JsonShape& get() {
    static const JsonShape row{.type = "object", .view = &viewSchemaOf<R, view>};
    static const JsonShape s{.type = "array", .items = &row};
    return s;
  }
};

template <class R, const View<R>& (*view)()>
struct FieldTraits<ViewedList<R, view>> {
  using L = ViewedList<R, view>;
  static constexpr std::string_view kSqlType = "text";
  static constexpr std::string_view kJsonType = "array";
  static Value toValue(const L& v) { return toJson(v).dump(); }
  static Status read(const Row&, int, L&) { return fail(Error::internal("a list is no column")); }
  static bool isZero(const L& v) { return v.rows.empty(); }
  static Json toJson(const L& v) {
    Json a = Json::array();
    for (const auto& r : v.rows) a.push_back(view().toJson(r));
    return a;
  }
  static Status fromJson(const Json& j, std::string_view key, L& out) {
    return readListThrough(view(), j, key, out.rows);
  }
  static std::string literal(const L&) { return "NULL"; }
};

}  // namespace norvale::db

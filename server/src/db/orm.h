#pragma once
// Record mapping: every record declares its table once, and the DDL, the migration,
// row reading and writing, the generic operations, preloading of relations and the
// JSON form all come from that one declaration.
//
// A declaration, in the record's own namespace:
//
//   const db::Table<Supplier>& describe(db::Tag<Supplier>) {
//     static const db::Table<Supplier> t{"suppliers", "Supplier", {
//         db::col("id", &Supplier::id).primaryKey().json("id"),
//         db::col("license_id", &Supplier::licenseId).notNull().index().json("licenseId"),
//         db::col("is_active", &Supplier::isActive).defaultValue(true).index().json("isActive"),
//         db::createdAt(&Supplier::createdAt), db::updatedAt(&Supplier::updatedAt),
//         db::softDelete(&Supplier::deletedAt)},
//       {.beforeCreate = db::assignUuidIfEmpty(&Supplier::id)}};
//     return t;
//   }
//
// Conventions kept by every operation:
//  - Rows with a deletion stamp are deleted softly and are invisible to every read,
//    update, delete and preload (unless a query asks for deleted rows).
//  - On insert, a field left at its zero value takes the column's declared default
//    (also in the record in memory) — unless the column carries a check, in which case
//    the value is stored as given so that the check can refuse it.
//  - created_at and updated_at are stamped on insert when empty; updated_at on every update.
//  - Every value reaches SQL as a bound parameter.
//  - Hooks beyond before-create (after-create, before-update, after-delete) run on the
//    handle of the write, in one transaction with it (a savepoint inside an open one).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/box.h"
#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "db/value.h"

namespace norvale::db {

using Json = nlohmann::ordered_json;

template <class T>
struct Tag {};

// Finds a record's table through its `describe(Tag<R>)` declaration.
template <class R>
const auto& tableOf() {
  return describe(Tag<R>{});
}

enum class JsonMode {
  Always,     // always written; an empty optional is written as null
  OmitEmpty,  // left out when empty: "", 0, false, an empty optional, an empty list (a time is always written)
  Never,      // never part of the JSON
};

enum class ColumnRole { Plain, CreatedAt, UpdatedAt, DeletedAt };

// ------------------------------------------------------------------------------------
// Field traits: how a C++ type maps to a column, a bound value and JSON.

std::string sqlQuote(std::string_view text);
std::string jsonTypeName(const Json& j);
Error jsonTypeError(const Json& j, std::string_view key, std::string_view type);

template <class T, class Enable = void>
struct FieldTraits;

template <>
struct FieldTraits<std::string> {
  static constexpr std::string_view sqlType = "text";
  static constexpr std::string_view jsonType = "string";
  static Value toValue(const std::string& v) { return v; }
  static Status read(const Row& r, int i, std::string& out) {
    out = r.isNull(i) ? std::string() : r.getText(i);
    return ok();
  }
  static bool isZero(const std::string& v) { return v.empty(); }
  static Json toJson(const std::string& v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, std::string& out) {
    if (j.is_null()) return ok();
    if (!j.is_string()) return fail(jsonTypeError(j, key, "string"));
    out = j.get<std::string>();
    return ok();
  }
  static std::string literal(const std::string& v) { return sqlQuote(v); }
};

template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static constexpr std::string_view sqlType = "integer";
  static constexpr std::string_view jsonType = "integer";
  static Value toValue(I v) { return static_cast<int64_t>(v); }
  static Status read(const Row& r, int i, I& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = 0;
        return ok();
      case CellType::Integer:
        out = static_cast<I>(r.getInt(i));
        return ok();
      case CellType::Real:
        out = static_cast<I>(r.getDouble(i));
        return ok();
      default: {
        std::string t = r.getText(i);
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        if (t.empty() || *end != '\0') return fail(Error::store("converting \"" + t + "\" to integer is unsupported"));
        out = static_cast<I>(v);
        return ok();
      }
    }
  }
  static bool isZero(I v) { return v == 0; }
  static Json toJson(I v) { return static_cast<int64_t>(v); }
  static Status fromJson(const Json& j, std::string_view key, I& out) {
    if (j.is_null()) return ok();
    if (!j.is_number_integer()) return fail(jsonTypeError(j, key, "integer"));
    out = static_cast<I>(j.get<int64_t>());
    return ok();
  }
  static std::string literal(I v) { return std::to_string(static_cast<int64_t>(v)); }
};

template <>
struct FieldTraits<bool> {
  static constexpr std::string_view sqlType = "numeric";
  static constexpr std::string_view jsonType = "boolean";
  static Value toValue(bool v) { return static_cast<int64_t>(v ? 1 : 0); }
  static Status read(const Row& r, int i, bool& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = false;
        return ok();
      case CellType::Integer:
        out = r.getInt(i) != 0;
        return ok();
      case CellType::Real:
        out = r.getDouble(i) != 0;
        return ok();
      default: {
        std::string t = r.getText(i);
        out = (t == "1" || t == "true" || t == "TRUE" || t == "t");
        return ok();
      }
    }
  }
  static bool isZero(bool v) { return !v; }
  static Json toJson(bool v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, bool& out) {
    if (j.is_null()) return ok();
    if (!j.is_boolean()) return fail(jsonTypeError(j, key, "bool"));
    out = j.get<bool>();
    return ok();
  }
  static std::string literal(bool v) { return v ? "true" : "false"; }
};

template <>
struct FieldTraits<double> {
  static constexpr std::string_view sqlType = "real";
  static constexpr std::string_view jsonType = "number";
  static Value toValue(double v) { return v; }
  static Status read(const Row& r, int i, double& out) {
    switch (r.type(i)) {
      case CellType::Null:
        out = 0;
        return ok();
      case CellType::Integer:
        out = static_cast<double>(r.getInt(i));
        return ok();
      default:
        out = r.getDouble(i);
        return ok();
    }
  }
  static bool isZero(double v) { return v == 0; }
  static Json toJson(double v) { return v; }
  static Status fromJson(const Json& j, std::string_view key, double& out) {
    if (j.is_null()) return ok();
    if (!j.is_number()) return fail(jsonTypeError(j, key, "float64"));
    out = j.get<double>();
    return ok();
  }
  static std::string literal(double v);
};

template <>
struct FieldTraits<Time> {
  static constexpr std::string_view sqlType = "datetime";
  static constexpr std::string_view jsonType = "string";
  static Value toValue(const Time& v) { return v.storeText(); }
  static Status read(const Row& r, int i, Time& out);
  static bool isZero(const Time& v) { return v.isZero(); }
  static Json toJson(const Time& v) { return v.rfc3339(); }
  static Status fromJson(const Json& j, std::string_view key, Time& out);
  static std::string literal(const Time& v) { return sqlQuote(v.storeText()); }
};

template <class T>
struct FieldTraits<std::optional<T>> {
  using Inner = FieldTraits<T>;
  static constexpr std::string_view sqlType = Inner::sqlType;
  static constexpr std::string_view jsonType = Inner::jsonType;
  static Value toValue(const std::optional<T>& v) { return v ? Inner::toValue(*v) : Value(Null{}); }
  static Status read(const Row& r, int i, std::optional<T>& out) {
    if (r.isNull(i)) {
      out.reset();
      return ok();
    }
    T v{};
    NV_TRY(Inner::read(r, i, v));
    out = std::move(v);
    return ok();
  }
  static bool isZero(const std::optional<T>& v) { return !v.has_value(); }
  static Json toJson(const std::optional<T>& v) { return v ? Inner::toJson(*v) : Json(nullptr); }
  static Status fromJson(const Json& j, std::string_view key, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return ok();
    }
    T v{};
    NV_TRY(Inner::fromJson(j, key, v));
    out = std::move(v);
    return ok();
  }
  static std::string literal(const std::optional<T>& v) { return v ? Inner::literal(*v) : "NULL"; }
};

// A raw JSON value kept as it is (request fields of free form).
template <>
struct FieldTraits<Json> {
  static constexpr std::string_view sqlType = "text";
  static constexpr std::string_view jsonType = "object";
  static Value toValue(const Json& v) { return v.dump(); }
  static Status read(const Row& r, int i, Json& out);
  static bool isZero(const Json& v) { return v.is_null(); }
  static Json toJson(const Json& v) { return v; }
  static Status fromJson(const Json& j, std::string_view, Json& out) {
    out = j;
    return ok();
  }
  static std::string literal(const Json& v) { return sqlQuote(v.dump()); }
};

template <class R>
concept Described = requires {
  describe(Tag<R>{});
};

// A record described for JSON (a request or response record), nested in another.
template <class R>
requires Described<R>
struct FieldTraits<R> {
  static constexpr std::string_view sqlType = "text";
  static constexpr std::string_view jsonType = "object";
  static Value toValue(const R& v) { return toJsonText(v); }
  static Status read(const Row&, int, R&) { return fail(Error::internal("a nested record is no column")); }
  static bool isZero(const R&) { return false; }
  static Json toJson(const R& v);
  static Status fromJson(const Json& j, std::string_view key, R& out);
  static std::string literal(const R&) { return "NULL"; }
  static std::string toJsonText(const R& v) { return toJson(v).dump(); }
};

// A list of values or of described records (request and response records only).
template <class T>
struct FieldTraits<std::vector<T>> {
  using Inner = FieldTraits<T>;
  static constexpr std::string_view sqlType = "text";
  static constexpr std::string_view jsonType = "array";
  static Value toValue(const std::vector<T>& v) { return toJson(v).dump(); }
  static Status read(const Row&, int, std::vector<T>&) { return fail(Error::internal("a list is no column")); }
  static bool isZero(const std::vector<T>& v) { return v.empty(); }
  static Json toJson(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(Inner::toJson(e));
    return a;
  }
  static Status fromJson(const Json& j, std::string_view key, std::vector<T>& out) {
    if (j.is_null()) {
      out.clear();
      return ok();
    }
    if (!j.is_array()) return fail(jsonTypeError(j, key, "array"));
    std::vector<T> items;
    items.reserve(j.size());
    for (const auto& e : j) {
      T item{};
      NV_TRY(Inner::fromJson(e, key, item));
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return ok();
  }
  static std::string literal(const std::vector<T>&) { return "NULL"; }
};

// ------------------------------------------------------------------------------------
// Declarations

struct IndexDecl {
  std::string name;  // empty: "idx_<table>_<column>"
  bool unique = false;
  int priority = 0;  // place of the column in a composite index; equal priorities keep field order
};

struct ColumnSchema {
  std::string name;
  std::string sqlType;
  bool primaryKey = false;
  bool notNull = false;
  std::string defaultSql;  // DEFAULT clause text, empty when none
  std::string check;       // CHECK expression, empty when none
  std::string checkName;   // resolved by the table: "chk_<table>_<column>"
  std::vector<IndexDecl> indexes;
  ColumnRole role = ColumnRole::Plain;
  std::string jsonKey;
  JsonMode jsonMode = JsonMode::Never;
  std::string jsonType;        // for the API document
  bool alwaysWritten = false;  // a plain time is written even when zero, like any value of a struct type
};

enum class RelationKind { BelongsTo, HasOne, HasMany };

struct TableSchema;

struct RelationSchema {
  std::string name;  // "Items"
  RelationKind kind = RelationKind::HasMany;
  std::string foreignKey;         // BelongsTo: column of this table; HasOne/HasMany: column of the target
  std::string references = "id";  // BelongsTo: column of the target; HasOne/HasMany: column of this table
  const TableSchema& (*target)() = nullptr;
  bool constraint = true;
  std::string constraintName;  // resolved by the table: "fk_<table>_<relation in snake case>"
  std::string orderBy;         // order of a preloaded has-many relation
  std::string jsonKey;
  JsonMode jsonMode = JsonMode::Never;
};

struct IndexSchema {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;
};

struct ForeignKeySchema {
  std::string name;
  std::string column;
  std::string targetTable;
  std::string targetColumn;
};

// The type-free view of a table, used by the migration and the API document.
struct TableSchema {
  std::string name;
  std::string recordName;
  std::vector<ColumnSchema> columns;
  std::vector<RelationSchema> relations;
  std::vector<IndexSchema> indexes;
  std::string primaryKey;
  std::string softDeleteColumn;  // empty when rows are removed physically

  const ColumnSchema* column(std::string_view n) const;
  // "CREATE TABLE `t` (...)" with the given foreign keys.
  std::string createSql(const std::vector<ForeignKeySchema>& foreignKeys) const;
};

// Tree of relation paths to preload ("Items.Addons.Addon"), with an order per relation.
struct PreloadNode {
  std::string order;
  std::map<std::string, PreloadNode, std::less<>> children;
};

struct Preload {
  std::string path;
  std::string order;  // overrides the relation's declared order
  Preload(const char* p) : path(p) {}
  Preload(std::string p, std::string o = {}) : path(std::move(p)), order(std::move(o)) {}
};

PreloadNode buildPreloadTree(std::initializer_list<Preload> paths);
PreloadNode buildPreloadTree(const std::vector<Preload>& paths);

// Where a column or relation lives in its record: a data member pointer of any type,
// kept as bytes (all data member pointers of one class have the same size).
template <class R>
struct MemberSlot {
  alignas(std::max_align_t) unsigned char bytes[sizeof(int R::*)];
  template <class M>
  void set(M R::*m) {
    static_assert(sizeof(m) == sizeof(bytes));
    std::memcpy(bytes, &m, sizeof m);
  }
  template <class M>
  M R::*as() const {
    M R::*m;
    std::memcpy(&m, bytes, sizeof m);
    return m;
  }
};

template <class R>
struct Column;
template <class R>
struct Relation;

// The operations of a column, one static table per record and member type.
template <class R>
struct ColumnOps {
  Value (*get)(const R&, const MemberSlot<R>&);
  Status (*read)(const Row&, int, R&, const MemberSlot<R>&);
  bool (*isZero)(const R&, const MemberSlot<R>&);
  Json (*toJson)(const R&, const MemberSlot<R>&);
  Status (*fromJson)(const Json&, std::string_view, R&, const MemberSlot<R>&);
  void (*setTime)(R&, const Time&, const MemberSlot<R>&);       // null unless the member is a time
  void (*assign)(R&, const Value&, const MemberSlot<R>&);       // null unless the member can hold a key
  void (*applyDefault)(R&, const MemberSlot<R>&, const void*);  // copies the default value in
};

template <class R>
struct Column : ColumnSchema {
  MemberSlot<R> slot{};
  const ColumnOps<R>* ops = nullptr;
  std::shared_ptr<const void> defaultValue;  // of the member's type; null when the column has no default

  Value get(const R& r) const { return ops->get(r, slot); }
  Status read(const Row& row, int i, R& r) const { return ops->read(row, i, r, slot); }
  bool isZero(const R& r) const { return ops->isZero(r, slot); }
  Json toJson(const R& r) const { return ops->toJson(r, slot); }
  Status fromJson(const Json& j, R& r) const { return ops->fromJson(j, jsonKey, r, slot); }
  void setTime(R& r, const Time& t) const { ops->setTime(r, t, slot); }  // stamps only
  void assign(R& r, const Value& v) const { ops->assign(r, v, slot); }   // key columns only
  bool hasDefault() const { return defaultValue != nullptr; }
  void applyDefault(R& r) const { ops->applyDefault(r, slot, defaultValue.get()); }
};

// The operations of a relation, one static table per record and target.
template <class R>
struct RelationOps {
  Status (*preload)(const Relation<R>&, Db, std::span<R* const>, const PreloadNode&);
  std::optional<Json> (*toJson)(const Relation<R>&, const R&);  // nullopt: leave the key out
  Status (*fromJson)(const Relation<R>&, const Json&, R&);
  Status (*insertChildren)(const Relation<R>&, Db, R&, const PreloadNode&);  // null for belongs-to
};

template <class R>
struct Relation : RelationSchema {
  MemberSlot<R> slot{};
  const RelationOps<R>* ops = nullptr;

  Status preload(Db db, std::span<R* const> rows, const PreloadNode& node) const {
    return ops->preload(*this, db, rows, node);
  }
  std::optional<Json> toJson(const R& r) const { return ops->toJson(*this, r); }
  Status fromJson(const Json& j, R& r) const { return ops->fromJson(*this, j, r); }
  bool canInsertChildren() const { return ops->insertChildren != nullptr; }
  Status insertChildren(Db db, R& r, const PreloadNode& node) const { return ops->insertChildren(*this, db, r, node); }
};

template <class R>
struct Hooks {
  std::function<Status(Db, R&)> beforeCreate;
  std::function<Status(Db, R&)> afterCreate;
  std::function<Status(Db, R&)> beforeUpdate;
  std::function<Status(Db, R&)> afterDelete;
};

template <class R>
struct Entry {
  std::variant<Column<R>, Relation<R>> v;
  template <class B>
  Entry(B&& builder) : v(builder.build()) {}
};

// A hook that gives an empty text primary key a new random version-4 UUID.
std::string newUuid();
template <class R>
std::function<Status(Db, R&)> assignUuidIfEmpty(std::string R::*member) {
  return [member](Db, R& r) -> Status {
    if ((r.*member).empty()) r.*member = newUuid();
    return ok();
  };
}

std::string snakeCase(std::string_view name);

template <class R>
class Table : public TableSchema {
 public:
  Table(std::string tableName, std::string record, std::initializer_list<Entry<R>> entries, Hooks<R> h = {})
      : hooks(std::move(h)) {
    name = std::move(tableName);
    recordName = std::move(record);
    for (const auto& e : entries) {
      if (std::holds_alternative<Column<R>>(e.v)) {
        jsonOrder_.push_back({false, cols_.size()});
        cols_.push_back(std::get<Column<R>>(e.v));
      } else {
        jsonOrder_.push_back({true, rels_.size()});
        rels_.push_back(std::get<Relation<R>>(e.v));
      }
    }
    resolve();
  }

  Hooks<R> hooks;

  const std::vector<Column<R>>& cols() const { return cols_; }
  const std::vector<Relation<R>>& rels() const { return rels_; }
  const Column<R>* col(std::string_view n) const {
    for (const auto& c : cols_)
      if (c.name == n) return &c;
    return nullptr;
  }
  const Column<R>& pk() const { return cols_[pkIndex_]; }
  const Relation<R>* rel(std::string_view n) const {
    for (const auto& r : rels_)
      if (r.name == n) return &r;
    return nullptr;
  }
  bool softDeletes() const { return !softDeleteColumn.empty(); }

  // "`c1`,`c2`,..." or, with a qualifier, "`q`.`c1`,...".
  const std::string& selectList() const { return selectList_; }
  std::string selectList(std::string_view qualifier) const {
    std::string s;
    for (size_t i = 0; i < cols_.size(); ++i) {
      if (i) s += ',';
      s += "`" + std::string(qualifier) + "`.`" + cols_[i].name + "`";
    }
    return s;
  }
  const std::string& insertSql() const { return insertSql_; }

  // Reads the row's columns, in declaration order, starting at `first`.
  Status readRow(const Row& row, R& r, int first = 0) const {
    for (size_t i = 0; i < cols_.size(); ++i) NV_TRY(cols_[i].read(row, first + static_cast<int>(i), r));
    return ok();
  }
  // Reads the row's columns by name (for raw queries); unknown columns are ignored.
  Status readRowByName(const Row& row, R& r) const {
    const int n = row.columnCount();
    for (int i = 0; i < n; ++i)
      if (const Column<R>* c = col(row.columnName(i))) NV_TRY(c->read(row, i, r));
    return ok();
  }
  Params values(const R& r) const {
    Params p;
    p.reserve(cols_.size());
    for (const auto& c : cols_) p.push_back(c.get(r));
    return p;
  }

  Json toJson(const R& r) const {
    Json j = Json::object();
    for (const auto& [isRel, idx] : jsonOrder_) {
      if (isRel) {
        const auto& rl = rels_[idx];
        if (rl.jsonMode == JsonMode::Never) continue;
        if (auto v = rl.toJson(r)) j[rl.jsonKey] = std::move(*v);
      } else {
        const auto& c = cols_[idx];
        if (c.jsonMode == JsonMode::Never) continue;
        if (c.jsonMode == JsonMode::OmitEmpty && !c.alwaysWritten && c.isZero(r)) continue;
        j[c.jsonKey] = c.toJson(r);
      }
    }
    return j;
  }

  Status fromJson(const Json& j, R& r) const {
    if (!j.is_object()) return fail(jsonTypeError(j, recordName, "object"));
    for (const auto& c : cols_) {
      if (c.jsonMode == JsonMode::Never) continue;
      if (auto it = j.find(c.jsonKey); it != j.end()) NV_TRY(c.fromJson(*it, r));
    }
    for (const auto& rl : rels_) {
      if (rl.jsonMode == JsonMode::Never) continue;
      if (auto it = j.find(rl.jsonKey); it != j.end()) NV_TRY(rl.fromJson(*it, r));
    }
    return ok();
  }

  // Fills defaults of zero fields and the creation stamps, as an insert does.
  void prepareInsert(R& r, const Time& now) const {
    for (const auto& c : cols_) {
      if (c.role == ColumnRole::CreatedAt || c.role == ColumnRole::UpdatedAt) {
        if (c.isZero(r)) c.setTime(r, now);
      } else if (c.hasDefault() && c.check.empty() && c.isZero(r)) {
        c.applyDefault(r);
      }
    }
  }
  void stampUpdate(R& r, const Time& now) const {
    for (const auto& c : cols_)
      if (c.role == ColumnRole::UpdatedAt) c.setTime(r, now);
  }
  const Column<R>* updatedAtColumn() const {
    for (const auto& c : cols_)
      if (c.role == ColumnRole::UpdatedAt) return &c;
    return nullptr;
  }

  Status preloadTree(Db db, std::span<R* const> rows, const PreloadNode& tree) const {
    if (rows.empty()) return ok();
    for (const auto& [relName, node] : tree.children) {
      const Relation<R>* r = rel(relName);
      if (!r) return fail(Error::internal(recordName + ": unsupported relations for preload: " + relName));
      NV_TRY(r->preload(db, rows, node));
    }
    return ok();
  }

  // " AND `deleted_at` IS NULL" (qualified when asked), or "" for tables without soft deletion.
  std::string scope(std::string_view qualifier = {}) const {
    if (!softDeletes()) return {};
    if (qualifier.empty()) return "`" + softDeleteColumn + "` IS NULL";
    return "`" + std::string(qualifier) + "`.`" + softDeleteColumn + "` IS NULL";
  }

 private:
  void resolve() {
    columns.clear();
    std::vector<std::vector<int>> priorities;  // per index, the priority of each of its columns
    for (size_t i = 0; i < cols_.size(); ++i) {
      auto& c = cols_[i];
      if (c.primaryKey) {
        pkIndex_ = i;
        primaryKey = c.name;
      }
      if (c.role == ColumnRole::DeletedAt) softDeleteColumn = c.name;
      if (!c.check.empty()) c.checkName = "chk_" + name + "_" + c.name;
      for (auto& ix : c.indexes) {
        if (ix.name.empty()) ix.name = "idx_" + name + "_" + c.name;
        auto it = std::find_if(indexes.begin(), indexes.end(), [&](const IndexSchema& s) { return s.name == ix.name; });
        if (it == indexes.end()) {
          indexes.push_back({ix.name, ix.unique, {c.name}});
          priorities.push_back({ix.priority});
        } else {
          it->columns.push_back(c.name);
          it->unique = it->unique || ix.unique;
          priorities[static_cast<size_t>(it - indexes.begin())].push_back(ix.priority);
        }
      }
      columns.push_back(static_cast<const ColumnSchema&>(c));
    }
    // Columns of a composite index in the order of their priorities (stable: field order).
    for (size_t i = 0; i < indexes.size(); ++i) {
      std::vector<size_t> order(indexes[i].columns.size());
      for (size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return priorities[i][a] < priorities[i][b]; });
      std::vector<std::string> sorted;
      for (size_t k : order) sorted.push_back(indexes[i].columns[k]);
      indexes[i].columns = std::move(sorted);
    }
    relations.clear();
    for (auto& r : rels_) {
      if (r.constraintName.empty()) r.constraintName = "fk_" + name + "_" + snakeCase(r.name);
      relations.push_back(static_cast<const RelationSchema&>(r));
    }
    selectList_.clear();
    std::string placeholders;
    for (size_t i = 0; i < cols_.size(); ++i) {
      if (i) {
        selectList_ += ',';
        placeholders += ',';
      }
      selectList_ += "`" + cols_[i].name + "`";
      placeholders += '?';
    }
    insertSql_ = "INSERT INTO `" + name + "` (" + selectList_ + ") VALUES (" + placeholders + ")";
  }

  std::vector<Column<R>> cols_;
  std::vector<Relation<R>> rels_;
  std::vector<std::pair<bool, size_t>> jsonOrder_;
  size_t pkIndex_ = 0;
  std::string selectList_;
  std::string insertSql_;
};

// ------------------------------------------------------------------------------------
// Column builders

// Sets a key field from a bound value (used to give child rows their parent's key).
inline void assignFromValue(std::string& out, const Value& v) { out = keyText(v); }
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) void assignFromValue(I& out, const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) out = static_cast<I>(*i);
}
template <class T>
requires requires(T& x, const Value& v) { assignFromValue(x, v); }
void assignFromValue(std::optional<T>& out, const Value& v) {
  if (std::holds_alternative<Null>(v)) {
    out.reset();
    return;
  }
  T t{};
  assignFromValue(t, v);
  out = std::move(t);
}

namespace detail {

// The column operations of member type M of record R.
template <class R, class M>
struct ColumnImpl {
  using Traits = FieldTraits<M>;
  static Value get(const R& r, const MemberSlot<R>& s) { return Traits::toValue(r.*(s.template as<M>())); }
  static Status read(const Row& row, int i, R& r, const MemberSlot<R>& s) {
    return Traits::read(row, i, r.*(s.template as<M>()));
  }
  static bool isZero(const R& r, const MemberSlot<R>& s) { return Traits::isZero(r.*(s.template as<M>())); }
  static Json toJson(const R& r, const MemberSlot<R>& s) { return Traits::toJson(r.*(s.template as<M>())); }
  static Status fromJson(const Json& j, std::string_view key, R& r, const MemberSlot<R>& s) {
    return Traits::fromJson(j, key, r.*(s.template as<M>()));
  }
  static void setTime(R& r, const Time& t, const MemberSlot<R>& s) { r.*(s.template as<M>()) = t; }
  static void assign(R& r, const Value& v, const MemberSlot<R>& s) { assignFromValue(r.*(s.template as<M>()), v); }
  static void applyDefault(R& r, const MemberSlot<R>& s, const void* value) {
    r.*(s.template as<M>()) = *static_cast<const M*>(value);
  }

  static constexpr bool kTime = std::is_same_v<M, Time> || std::is_same_v<M, std::optional<Time>>;
  static constexpr bool kKey = requires(M & x, const Value& v) { assignFromValue(x, v); };
  static constexpr void (*setTimeOp())(R&, const Time&, const MemberSlot<R>&) {
    if constexpr (kTime) return &setTime;
    return nullptr;
  }
  static constexpr void (*assignOp())(R&, const Value&, const MemberSlot<R>&) {
    if constexpr (kKey) return &assign;
    return nullptr;
  }
  static constexpr ColumnOps<R> ops{&get, &read, &isZero, &toJson, &fromJson, setTimeOp(), assignOp(), &applyDefault};
};

}  // namespace detail

template <class R, class M>
class ColumnBuilder {
 public:
  using Traits = FieldTraits<M>;
  ColumnBuilder(std::string name, M R::*member) {
    c_.name = std::move(name);
    c_.sqlType = std::string(Traits::sqlType);
    c_.jsonType = std::string(Traits::jsonType);
    c_.slot.set(member);
    c_.ops = &detail::ColumnImpl<R, M>::ops;
    c_.alwaysWritten = std::is_same_v<M, Time>;
  }

  ColumnBuilder& primaryKey() {
    c_.primaryKey = true;
    return *this;
  }
  ColumnBuilder& notNull() {
    c_.notNull = true;
    return *this;
  }
  ColumnBuilder& type(std::string t) {
    c_.sqlType = std::move(t);
    return *this;
  }
  template <class V>
  ColumnBuilder& defaultValue(V v) {
    auto m = std::make_shared<const M>(M(std::move(v)));
    c_.defaultSql = Traits::literal(*m);
    c_.defaultValue = std::move(m);
    return *this;
  }
  ColumnBuilder& check(std::string expr) {
    c_.check = std::move(expr);
    return *this;
  }
  ColumnBuilder& index(std::string name = {}, int priority = 0) {
    c_.indexes.push_back({std::move(name), false, priority});
    return *this;
  }
  ColumnBuilder& unique(std::string name = {}, int priority = 0) {
    c_.indexes.push_back({std::move(name), true, priority});
    return *this;
  }
  ColumnBuilder& json(std::string key, JsonMode mode = JsonMode::Always) {
    c_.jsonKey = std::move(key);
    c_.jsonMode = mode;
    return *this;
  }
  ColumnBuilder& role(ColumnRole r) {
    c_.role = r;
    return *this;
  }

  Column<R> build() { return std::move(c_); }

 private:
  Column<R> c_;
};

template <class R, class M>
ColumnBuilder<R, M> col(std::string name, M R::*member) {
  return ColumnBuilder<R, M>(std::move(name), member);
}

template <class R>
ColumnBuilder<R, Time> createdAt(Time R::*member) {
  auto b = ColumnBuilder<R, Time>("created_at", member);
  b.role(ColumnRole::CreatedAt).json("createdAt");
  return b;
}
template <class R>
ColumnBuilder<R, Time> updatedAt(Time R::*member) {
  auto b = ColumnBuilder<R, Time>("updated_at", member);
  b.role(ColumnRole::UpdatedAt).json("updatedAt");
  return b;
}
template <class R>
ColumnBuilder<R, std::optional<Time>> softDelete(std::optional<Time> R::*member) {
  auto b = ColumnBuilder<R, std::optional<Time>>("deleted_at", member);
  b.role(ColumnRole::DeletedAt).index();
  return b;
}

// ------------------------------------------------------------------------------------
// Queries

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

// ------------------------------------------------------------------------------------
// Writes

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

template <class R>
Status insertMany(Db db, std::vector<R>& rows) {
  for (auto& r : rows) NV_TRY(insert(db, r));
  return ok();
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

// Writes every column of the row with the record's key.
template <class R>
Result<int64_t> updateByKey(Db db, R& r, const Columns& which = Columns::all()) {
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

// Writes the given columns of the matching rows that are not deleted (with a fresh
// updated_at unless told not to); gives the number of rows written.
template <class R>
Result<int64_t> updateFields(Db db, const std::vector<Set>& sets, const Where& w, Stamp stamp = Stamp::Yes) {
  const auto& t = tableOf<R>();
  std::string sql = "UPDATE `" + t.name + "` SET ";
  Params p;
  bool firstCol = true;
  for (const auto& s : sets) {
    if (!firstCol) sql += ',';
    firstCol = false;
    if (s.expr.empty()) {
      sql += "`" + s.column + "`=?";
      p.push_back(s.value);
    } else {
      sql += "`" + s.column + "`=" + s.expr;
      p.insert(p.end(), s.exprParams.begin(), s.exprParams.end());
    }
  }
  if (stamp == Stamp::Yes) {
    if (const auto* u = t.updatedAtColumn()) {
      bool given = std::any_of(sets.begin(), sets.end(), [&](const Set& s) { return s.column == u->name; });
      if (!given) {
        sql += std::string(firstCol ? "" : ",") + "`" + u->name + "`=?";
        p.push_back(toValue(Time::now()));
      }
    }
  }
  sql += detail::whereClause(w.sql, t.scope());
  p.insert(p.end(), w.params.begin(), w.params.end());
  return db.exec(sql, p);
}

// Insert, or overwrite every column of the row with the same key (deleted or not) —
// which makes a deleted row visible again.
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

// Insert with an empty key; otherwise write every column of the undeleted row with that
// key, and when there is none, insert (overwriting a deleted row with that key).
template <class R>
Status save(Db db, R& r) {
  const auto& t = tableOf<R>();
  if (t.pk().isZero(r)) return insert(db, r);
  NV_ASSIGN_OR_RETURN(int64_t n, updateByKey(db, r));
  if (n > 0) return ok();
  return insertOrOverwrite(db, r);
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
Result<int64_t> removeRecord(Db db, R& r) {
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

// ------------------------------------------------------------------------------------
// Preloading and JSON

template <class R>
Status preload(Db db, std::vector<R>& rows, const PreloadNode& tree) {
  std::vector<R*> ptrs;
  ptrs.reserve(rows.size());
  for (auto& r : rows) ptrs.push_back(&r);
  return tableOf<R>().preloadTree(db, ptrs, tree);
}
template <class R>
Status preload(Db db, std::vector<R>& rows, std::initializer_list<Preload> paths) {
  return preload(db, rows, buildPreloadTree(paths));
}
template <class R>
Status preload(Db db, R& row, const PreloadNode& tree) {
  R* p = &row;
  return tableOf<R>().preloadTree(db, std::span<R* const>(&p, 1), tree);
}
template <class R>
Status preload(Db db, R& row, std::initializer_list<Preload> paths) {
  return preload(db, row, buildPreloadTree(paths));
}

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

// ------------------------------------------------------------------------------------
// Relation builders

namespace detail {

template <class R>
const Column<R>& requireColumn(const Table<R>& t, const std::string& name) {
  const Column<R>* c = t.col(name);
  if (!c) std::abort();  // a declaration names a column it does not have: a programming error
  return *c;
}

template <class C>
Result<std::vector<C>> loadByKeys(Db db, const std::string& column, const std::vector<Value>& keys,
                                  const std::string& order) {
  Query q;
  q.where = Where{"`" + column + "` IN (SELECT value FROM json_each(?))", {jsonList(keys)}};
  q.order = order;
  return find<C>(db, q);
}

}  // namespace detail

template <class R, class C, class Derived>
class RelationBuilder {
 public:
  RelationBuilder(RelationKind kind, std::string name, std::string foreignKey, std::string references) {
    r_.kind = kind;
    r_.name = std::move(name);
    r_.foreignKey = std::move(foreignKey);
    r_.references = std::move(references);
    r_.target = &targetSchema;
  }
  Derived& orderBy(std::string o) {
    r_.orderBy = std::move(o);
    return static_cast<Derived&>(*this);
  }
  Derived& json(std::string key, JsonMode mode = JsonMode::Always) {
    r_.jsonKey = std::move(key);
    r_.jsonMode = mode;
    return static_cast<Derived&>(*this);
  }
  Derived& noConstraint() {
    r_.constraint = false;
    return static_cast<Derived&>(*this);
  }
  Derived& constraintName(std::string n) {
    r_.constraintName = std::move(n);
    return static_cast<Derived&>(*this);
  }
  Relation<R> build() { return std::move(r_); }

 protected:
  static const TableSchema& targetSchema() { return tableOf<C>(); }
  Relation<R> r_;
};

namespace detail {

// Inserts each named child relation of a freshly inserted row.
template <class C>
Status insertGrandChildren(Db db, C& c, const PreloadNode& node) {
  const auto& ct = tableOf<C>();
  for (const auto& [childRel, sub] : node.children) {
    const auto* rl = ct.rel(childRel);
    if (!rl || !rl->canInsertChildren())
      return fail(Error::internal(ct.recordName + ": no child relation " + childRel));
    NV_TRY(rl->insertChildren(db, c, sub));
  }
  return ok();
}

// `R` has many `C`, held in an optional list (none: not loaded).
template <class R, class C>
struct HasManyImpl {
  using Member = std::optional<std::vector<C>> R::*;

  static Status preload(const Relation<R>& rel, Db db, std::span<R* const> parents, const PreloadNode& node) {
    const Member m = rel.slot.template as<std::optional<std::vector<C>>>();
    const auto& rt = tableOf<R>();
    const auto& ct = tableOf<C>();
    const auto& refCol = requireColumn(rt, rel.references);
    const auto& fkCol = requireColumn(ct, rel.foreignKey);
    std::vector<Value> keys;
    keys.reserve(parents.size());
    for (R* p : parents) keys.push_back(refCol.get(*p));
    NV_ASSIGN_OR_RETURN(auto children,
                        loadByKeys<C>(db, rel.foreignKey, keys, node.order.empty() ? rel.orderBy : node.order));
    std::unordered_map<std::string, std::vector<C>> groups;
    for (auto& c : children) groups[keyText(fkCol.get(c))].push_back(std::move(c));
    // A key shared by several parents (the same row reached twice) gets a copy each.
    std::unordered_map<std::string, int> uses;
    for (R* p : parents) ++uses[keyText(refCol.get(*p))];
    for (R* p : parents) {
      const std::string k = keyText(refCol.get(*p));
      auto it = groups.find(k);
      if (it == groups.end()) {
        (p->*m) = std::vector<C>{};
      } else if (--uses[k] == 0) {
        (p->*m) = std::move(it->second);
      } else {
        (p->*m) = it->second;
      }
    }
    if (node.children.empty()) return ok();
    std::vector<C*> next;
    for (R* p : parents)
      for (auto& c : *(p->*m)) next.push_back(&c);
    return ct.preloadTree(db, next, node);
  }

  static std::optional<Json> toJson(const Relation<R>& rel, const R& x) {
    const auto& v = x.*(rel.slot.template as<std::optional<std::vector<C>>>());
    if (!v) {
      if (rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
      return Json(nullptr);
    }
    if (v->empty() && rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
    Json a = Json::array();
    for (const auto& c : *v) a.push_back(tableOf<C>().toJson(c));
    return a;
  }

  static Status fromJson(const Relation<R>& rel, const Json& j, R& x) {
    auto& v = x.*(rel.slot.template as<std::optional<std::vector<C>>>());
    if (j.is_null()) {
      v.reset();
      return ok();
    }
    if (!j.is_array()) return fail(jsonTypeError(j, rel.jsonKey, "array"));
    std::vector<C> out;
    for (const auto& e : j) {
      C c{};
      NV_TRY(tableOf<C>().fromJson(e, c));
      out.push_back(std::move(c));
    }
    v = std::move(out);
    return ok();
  }

  static Status insertChildren(const Relation<R>& rel, Db db, R& x, const PreloadNode& node) {
    auto& v = x.*(rel.slot.template as<std::optional<std::vector<C>>>());
    if (!v) return ok();
    const Value parentKey = requireColumn(tableOf<R>(), rel.references).get(x);
    const auto& fkCol = requireColumn(tableOf<C>(), rel.foreignKey);
    for (auto& c : *v) {
      fkCol.assign(c, parentKey);
      NV_TRY(insert(db, c));
      NV_TRY(insertGrandChildren(db, c, node));
    }
    return ok();
  }

  static constexpr RelationOps<R> ops{&preload, &toJson, &fromJson, &insertChildren};
};

// `R` belongs to (or has one) `C`, held in a Box (empty: not loaded or none).
template <class R, class C>
struct OneImpl {
  static Status preload(const Relation<R>& rel, Db db, std::span<R* const> parents, const PreloadNode& node) {
    const auto m = rel.slot.template as<Box<C>>();
    const bool belongsTo = rel.kind == RelationKind::BelongsTo;
    // belongs-to: this row's foreign key names the target's key; has-one: the target's foreign key names this row.
    const std::string& thisCol = belongsTo ? rel.foreignKey : rel.references;
    const std::string& targetCol = belongsTo ? rel.references : rel.foreignKey;
    const auto& ct = tableOf<C>();
    const auto& mine = requireColumn(tableOf<R>(), thisCol);
    const auto& theirs = requireColumn(ct, targetCol);
    std::vector<Value> keys;
    for (R* p : parents) {
      Value k = mine.get(*p);
      if (!std::holds_alternative<Null>(k)) keys.push_back(std::move(k));
    }
    std::unordered_map<std::string, C> byKey;
    if (!keys.empty()) {
      NV_ASSIGN_OR_RETURN(auto targets,
                          loadByKeys<C>(db, targetCol, keys, node.order.empty() ? rel.orderBy : node.order));
      for (auto& c : targets) byKey.try_emplace(keyText(theirs.get(c)), std::move(c));
    }
    std::vector<C*> next;
    for (R* p : parents) {
      Value k = mine.get(*p);
      auto it = std::holds_alternative<Null>(k) ? byKey.end() : byKey.find(keyText(k));
      if (it == byKey.end()) {
        (p->*m).reset();
      } else {
        next.push_back(&(p->*m).emplace(it->second));
      }
    }
    if (node.children.empty() || next.empty()) return ok();
    return ct.preloadTree(db, next, node);
  }

  static std::optional<Json> toJson(const Relation<R>& rel, const R& x) {
    const auto& v = x.*(rel.slot.template as<Box<C>>());
    if (!v) {
      if (rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
      return Json(nullptr);
    }
    return tableOf<C>().toJson(*v);
  }

  static Status fromJson(const Relation<R>& rel, const Json& j, R& x) {
    auto& v = x.*(rel.slot.template as<Box<C>>());
    if (j.is_null()) {
      v.reset();
      return ok();
    }
    C c{};
    NV_TRY(tableOf<C>().fromJson(j, c));
    v.emplace(std::move(c));
    return ok();
  }

  static Status insertChildren(const Relation<R>& rel, Db db, R& x, const PreloadNode& node) {
    auto& v = x.*(rel.slot.template as<Box<C>>());
    if (!v) return ok();
    const Value parentKey = requireColumn(tableOf<R>(), rel.references).get(x);
    C& c = *v;
    requireColumn(tableOf<C>(), rel.foreignKey).assign(c, parentKey);
    NV_TRY(insert(db, c));
    return insertGrandChildren(db, c, node);
  }

  static constexpr RelationOps<R> belongsToOps{&preload, &toJson, &fromJson, nullptr};
  static constexpr RelationOps<R> hasOneOps{&preload, &toJson, &fromJson, &insertChildren};
};

}  // namespace detail

template <class R, class C>
class HasManyBuilder : public RelationBuilder<R, C, HasManyBuilder<R, C>> {
 public:
  HasManyBuilder(std::string name, std::optional<std::vector<C>> R::*m, std::string fk, std::string ref)
      : RelationBuilder<R, C, HasManyBuilder<R, C>>(RelationKind::HasMany, std::move(name), std::move(fk),
                                                    std::move(ref)) {
    this->r_.slot.set(m);
    this->r_.ops = &detail::HasManyImpl<R, C>::ops;
  }
};

template <class R, class C>
class BelongsToBuilder : public RelationBuilder<R, C, BelongsToBuilder<R, C>> {
 public:
  BelongsToBuilder(RelationKind kind, std::string name, Box<C> R::*m, std::string fk, std::string ref)
      : RelationBuilder<R, C, BelongsToBuilder<R, C>>(kind, std::move(name), std::move(fk), std::move(ref)) {
    this->r_.slot.set(m);
    this->r_.ops =
        kind == RelationKind::BelongsTo ? &detail::OneImpl<R, C>::belongsToOps : &detail::OneImpl<R, C>::hasOneOps;
  }
};

// `R` has many `C`: the target's `foreignKey` column holds this record's `references` column.
template <class R, class C>
HasManyBuilder<R, C> hasMany(std::string name, std::optional<std::vector<C>> R::*member, std::string foreignKey,
                             std::string references = "id") {
  return HasManyBuilder<R, C>(std::move(name), member, std::move(foreignKey), std::move(references));
}
// `R` belongs to `C`: this record's `foreignKey` column holds the target's `references` column.
template <class R, class C>
BelongsToBuilder<R, C> belongsTo(std::string name, Box<C> R::*member, std::string foreignKey,
                                 std::string references = "id") {
  return BelongsToBuilder<R, C>(RelationKind::BelongsTo, std::move(name), member, std::move(foreignKey),
                                std::move(references));
}
// `R` has one `C`: the target's `foreignKey` column holds this record's `references` column.
template <class R, class C>
BelongsToBuilder<R, C> hasOne(std::string name, Box<C> R::*member, std::string foreignKey,
                              std::string references = "id") {
  return BelongsToBuilder<R, C>(RelationKind::HasOne, std::move(name), member, std::move(foreignKey),
                                std::move(references));
}

}  // namespace norvale::db

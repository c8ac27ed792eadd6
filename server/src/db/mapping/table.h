#pragma once
// Record mapping, declarations: a record's table (columns, relations, indexes, soft
// deletion, hooks) as the record declares it once, the column builders, and the
// type-free schema the migration and the API document read.
//
// A declaration, in the record's own namespace:
//
//   const db::Table<Supplier>& describe(db::Tag<Supplier>) {
//     static const db::Table<Supplier> t{"suppliers", "Supplier", {
//         db::col("id", &Supplier::id).primaryKey().json(),
//         db::col("license_id", &Supplier::licenseId).notNull().index().json(),
//         db::col("contact_name", &Supplier::contactName).json("contactPerson"),  // a key of its own
//         db::col("is_active", &Supplier::isActive).defaultValue(true).index().json(),
//         db::createdAt(&Supplier::createdAt), db::updatedAt(&Supplier::updatedAt),
//         db::softDelete(&Supplier::deletedAt)},
//       {.beforeCreate = db::assignUuidIfEmpty(&Supplier::id)}};
//     return t;
//   }
//
// A column is part of the JSON form only when it says so (`json()`); its key is the
// column name in camel case unless it names its own.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/box.h"
#include "db/mapping/field_traits.h"
#include "db/mapping/json_text.h"

namespace norvale::db {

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
  // Rows without a value here are left out of the column's indexes (their condition
  // "column IS NOT NULL", which every search by a value satisfies).
  bool indexedWhenSet = false;
  ColumnRole role = ColumnRole::Plain;
  std::string jsonKey;
  JsonMode jsonMode = JsonMode::Never;
  std::string jsonType;        // for the API document
  const JsonShape* shape = nullptr;  // for the API document: what the JSON value is and holds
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

// A figure of the JSON form that no column holds: derived from the record's own fields
// each time the record is written out, never read from JSON, never stored.
struct DerivedSchema {
  std::string jsonKey;
  std::string jsonType = "integer";
  std::string description;  // for the API document
};

struct IndexSchema {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;
  std::vector<std::string> setColumns;  // only rows with these columns set are in the index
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
  std::vector<DerivedSchema> derived;
  std::vector<IndexSchema> indexes;
  std::string primaryKey;
  std::string softDeleteColumn;  // empty when rows are removed physically
  // The entries of the JSON form in declaration order: which list each is in, and where.
  enum class JsonSlot { Column, Relation, Derived };
  std::vector<std::pair<JsonSlot, size_t>> jsonOrder;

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

template <class R>
struct Column;
template <class R>
struct Relation;

// How a column reaches its member in a record: one implementation per record and member
// type (TypedColumn below), holding the typed data member pointer.
template <class R>
class ColumnAccess {
 public:
  virtual ~ColumnAccess() = default;
  virtual Value get(const R& r) const = 0;
  virtual Status read(const Row& row, int i, R& r) const = 0;
  virtual bool isZero(const R& r) const = 0;
  virtual Json toJson(const R& r) const = 0;
  virtual void writeJson(const R& r, std::string& out) const = 0;  // the text of toJson, appended
  virtual Status fromJson(const Json& j, std::string_view key, R& r) const = 0;
  virtual void setTime(R& r, const Time& t) const = 0;  // stamps only (a no-op for other types)
  virtual void assign(R& r, const Value& v) const = 0;  // key columns only (a no-op for other types)
  virtual bool hasDefault() const = 0;
  virtual void applyDefault(R& r) const = 0;                 // copies the declared default in
  virtual std::optional<Time> timeOf(const R& r) const = 0;  // a time member's value; none for others
};

template <class R>
struct Column : ColumnSchema {
  std::shared_ptr<const ColumnAccess<R>> access;

  Value get(const R& r) const { return access->get(r); }
  Status read(const Row& row, int i, R& r) const { return access->read(row, i, r); }
  bool isZero(const R& r) const { return access->isZero(r); }
  Json toJson(const R& r) const { return access->toJson(r); }
  void writeJson(const R& r, std::string& out) const { access->writeJson(r, out); }
  Status fromJson(const Json& j, R& r) const { return access->fromJson(j, jsonKey, r); }
  void setTime(R& r, const Time& t) const { access->setTime(r, t); }
  void assign(R& r, const Value& v) const { access->assign(r, v); }
  bool hasDefault() const { return access->hasDefault(); }
  void applyDefault(R& r) const { access->applyDefault(r); }
};

// How a relation reaches its member in a record: one implementation per record and
// target (in mapping/relations.h), holding the typed data member pointer.
template <class R>
class RelationAccess {
 public:
  virtual ~RelationAccess() = default;
  virtual Status preload(const Relation<R>& rel, Db db, std::span<R* const> rows, const PreloadNode& node) const = 0;
  virtual std::optional<Json> toJson(const Relation<R>& rel, const R& r) const = 0;  // nullopt: leave the key out
  virtual bool omitsJson(const Relation<R>& rel, const R& r) const = 0;  // where toJson gives nullopt
  virtual void writeJson(const Relation<R>& rel, const R& r, std::string& out) const = 0;  // the text of toJson
  virtual Status fromJson(const Relation<R>& rel, const Json& j, R& r) const = 0;
  virtual bool canInsertChildren() const = 0;  // false for belongs-to
  virtual Status insertChildren(const Relation<R>& rel, Db db, R& r, const PreloadNode& node) const = 0;
};

template <class R>
struct Relation : RelationSchema {
  std::shared_ptr<const RelationAccess<R>> access;

  Status preload(Db db, std::span<R* const> rows, const PreloadNode& node) const {
    return access->preload(*this, db, rows, node);
  }
  std::optional<Json> toJson(const R& r) const { return access->toJson(*this, r); }
  bool omitsJson(const R& r) const { return access->omitsJson(*this, r); }
  void writeJson(const R& r, std::string& out) const { access->writeJson(*this, r, out); }
  Status fromJson(const Json& j, R& r) const { return access->fromJson(*this, j, r); }
  bool canInsertChildren() const { return access->canInsertChildren(); }
  Status insertChildren(Db db, R& r, const PreloadNode& node) const {
    return access->insertChildren(*this, db, r, node);
  }
};

template <class R>
struct Hooks {
  std::function<Status(Db, R&)> beforeCreate;
  std::function<Status(Db, R&)> afterCreate;
  std::function<Status(Db, R&)> beforeUpdate;
  std::function<Status(Db, R&)> afterDelete;
};

// What a column or relation builder hands to its table: the finished declaration. The
// builders derive from these, so a table's entries are built by one constructor per record
// rather than one per builder type.
template <class R>
class ColumnDraft {
 protected:
  template <class>
  friend struct Entry;
  Column<R> c_;
};
template <class R>
class RelationDraft {
 protected:
  template <class>
  friend struct Entry;
  Relation<R> r_;
};

// A derived figure of the JSON form (see DerivedSchema): its key and how it is computed.
template <class R>
struct Derived : DerivedSchema {
  int64_t (*compute)(const R&) = nullptr;
};
template <class R>
Derived<R> derived(std::string jsonKey, int64_t (*compute)(const R&), std::string description = {}) {
  Derived<R> d;
  d.jsonKey = std::move(jsonKey);
  d.description = std::move(description);
  d.compute = compute;
  return d;
}

template <class R>
struct Entry {
  enum class Kind { Column, Relation, Derived } kind = Kind::Column;
  Column<R> column;
  Relation<R> relation;
  db::Derived<R> figure;
  Entry(ColumnDraft<R>& b) : column(std::move(b.c_)) {}
  Entry(ColumnDraft<R>&& b) : column(std::move(b.c_)) {}
  Entry(RelationDraft<R>& b) : kind(Kind::Relation), relation(std::move(b.r_)) {}
  Entry(RelationDraft<R>&& b) : kind(Kind::Relation), relation(std::move(b.r_)) {}
  Entry(db::Derived<R> d) : kind(Kind::Derived), figure(std::move(d)) {}
};

// A new version-4 UUID for a record: random but for its first 48 bits, the time it was
// made, so that the ids of new rows sort together at the end of their indexes.
std::string newUuid();
// A version-4 UUID random in all its 122 bits, for ids that must not tell when they were made.
std::string newRandomUuid();
// A hook that gives an empty text primary key a new version-4 UUID (`newUuid`).
template <class R>
std::function<Status(Db, R&)> assignUuidIfEmpty(std::string R::*member) {
  return [member](Db, R& r) -> Status {
    if ((r.*member).empty()) r.*member = newUuid();
    return ok();
  };
}
// The same with an id random in all its bits (`newRandomUuid`).
template <class R>
std::function<Status(Db, R&)> assignRandomUuidIfEmpty(std::string R::*member) {
  return [member](Db, R& r) -> Status {
    if ((r.*member).empty()) r.*member = newRandomUuid();
    return ok();
  };
}

std::string snakeCase(std::string_view name);
// "tax_number" → "taxNumber".
std::string camelCase(std::string_view columnName);

template <class R>
class Table : public TableSchema {
 public:
  Table(std::string tableName, std::string record, std::initializer_list<Entry<R>> entries, Hooks<R> h = {})
      : hooks(std::move(h)) {
    name = std::move(tableName);
    recordName = std::move(record);
    for (const auto& e : entries) {
      switch (e.kind) {
        case Entry<R>::Kind::Column:
          jsonOrder.push_back({JsonSlot::Column, cols_.size()});
          cols_.push_back(e.column);
          break;
        case Entry<R>::Kind::Relation:
          jsonOrder.push_back({JsonSlot::Relation, rels_.size()});
          rels_.push_back(e.relation);
          break;
        case Entry<R>::Kind::Derived:
          jsonOrder.push_back({JsonSlot::Derived, derived_.size()});
          derived_.push_back(e.figure);
          derived.push_back(static_cast<const DerivedSchema&>(e.figure));
          break;
      }
    }
    resolve();
    for (const auto& [slot, idx] : jsonOrder) {
      std::string text = ",";
      jsontext::appendString(text, slot == JsonSlot::Relation  ? rels_[idx].jsonKey
                                   : slot == JsonSlot::Derived ? derived_[idx].jsonKey
                                                               : cols_[idx].jsonKey);
      jsonKeyTexts_.push_back(text + ':');
    }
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
    for (const auto& [slot, idx] : jsonOrder) {
      if (slot == JsonSlot::Derived) {
        j[derived_[idx].jsonKey] = derived_[idx].compute(r);
      } else if (slot == JsonSlot::Relation) {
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

  // The text of toJson, appended to `out` without building the tree.
  void writeJson(const R& r, std::string& out) const {
    out += '{';
    bool first = true;
    // The keys' text is made once (see the constructor), the comma before it included.
    auto key = [&](size_t at) {
      const std::string& k = jsonKeyTexts_[at];
      out.append(k.data() + (first ? 1 : 0), k.size() - (first ? 1 : 0));
      first = false;
    };
    for (size_t at = 0; at < jsonOrder.size(); ++at) {
      const auto& [slot, idx] = jsonOrder[at];
      if (slot == JsonSlot::Derived) {
        key(at);
        out += std::to_string(derived_[idx].compute(r));
      } else if (slot == JsonSlot::Relation) {
        const auto& rl = rels_[idx];
        if (rl.jsonMode == JsonMode::Never || rl.omitsJson(r)) continue;
        key(at);
        rl.writeJson(r, out);
      } else {
        const auto& c = cols_[idx];
        if (c.jsonMode == JsonMode::Never) continue;
        if (c.jsonMode == JsonMode::OmitEmpty && !c.alwaysWritten && c.isZero(r)) continue;
        key(at);
        c.writeJson(r, out);
      }
    }
    out += '}';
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
          indexes.push_back({ix.name, ix.unique, {c.name}, {}});
          priorities.push_back({ix.priority});
          it = std::prev(indexes.end());
        } else {
          it->columns.push_back(c.name);
          it->unique = it->unique || ix.unique;
          priorities[static_cast<size_t>(it - indexes.begin())].push_back(ix.priority);
        }
        if (c.indexedWhenSet) it->setColumns.push_back(c.name);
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
  std::vector<Derived<R>> derived_;
  std::vector<std::string> jsonKeyTexts_;  // ',"key":' for each of jsonOrder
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

// The access of member type M of record R.
template <class R, class M>
class TypedColumn final : public ColumnAccess<R> {
 public:
  using Traits = FieldTraits<M>;
  explicit TypedColumn(M R::*member) : member_(member) {}

  Value get(const R& r) const override { return Traits::toValue(r.*member_); }
  Status read(const Row& row, int i, R& r) const override { return Traits::read(row, i, r.*member_); }
  bool isZero(const R& r) const override { return Traits::isZero(r.*member_); }
  Json toJson(const R& r) const override { return Traits::toJson(r.*member_); }
  void writeJson(const R& r, std::string& out) const override { jsontext::appendValue(out, r.*member_); }
  Status fromJson(const Json& j, std::string_view key, R& r) const override {
    return Traits::fromJson(j, key, r.*member_);
  }
  void setTime(R& r, const Time& t) const override {
    if constexpr (std::is_same_v<M, Time> || std::is_same_v<M, std::optional<Time>>) r.*member_ = t;
  }
  void assign(R& r, const Value& v) const override {
    if constexpr (requires(M & x, const Value& val) { assignFromValue(x, val); }) assignFromValue(r.*member_, v);
  }
  bool hasDefault() const override { return defaultValue_.has_value(); }
  void applyDefault(R& r) const override { r.*member_ = *defaultValue_; }
  std::optional<Time> timeOf(const R& r) const override {
    if constexpr (std::is_same_v<M, Time> || std::is_same_v<M, std::optional<Time>>) return r.*member_;
    return std::nullopt;
  }

  void setDefault(M v) { defaultValue_ = std::move(v); }
  const M& defaultValue() const { return *defaultValue_; }

 private:
  M R::*member_;
  std::optional<M> defaultValue_;
};

// The access is owned through a pointer to its base from the start, so that what a column
// of each member type costs the compiler stays small: no shared-pointer machinery per type.
template <class R, class M>
class ColumnBuilder : public ColumnDraft<R> {
 public:
  using Traits = FieldTraits<M>;
  ColumnBuilder(std::string name, M R::*member) : typed_(new TypedColumn<R, M>(member)) {
    c_.access = std::shared_ptr<const ColumnAccess<R>>(static_cast<const ColumnAccess<R>*>(typed_));
    c_.name = std::move(name);
    c_.sqlType = std::string(Traits::kSqlType);
    c_.jsonType = std::string(Traits::kJsonType);
    c_.shape = &ShapeOf<M>::get();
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
    typed_->setDefault(M(std::move(v)));
    c_.defaultSql = Traits::literal(typed_->defaultValue());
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
  // Rows where this column is empty (NULL) are left out of its indexes: a column that most
  // rows leave empty costs each of their inserts nothing, and a unique index keeps its
  // meaning (empty values never clash).
  ColumnBuilder& indexedWhenSet() {
    c_.indexedWhenSet = true;
    return *this;
  }
  // Leaves out the indexes declared so far (the deletion stamp's own index, for one).
  ColumnBuilder& unindexed() {
    c_.indexes.clear();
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
  // Part of the JSON form under the column name in camel case ("tax_number" → "taxNumber").
  ColumnBuilder& json(JsonMode mode = JsonMode::Always) { return json(camelCase(c_.name), mode); }
  // What the API document says of the value where its type alone says too little (the
  // texts of a map of settings): `s` lives as long as the program.
  ColumnBuilder& describedAs(const JsonShape& s) {
    c_.shape = &s;
    return *this;
  }
  ColumnBuilder& role(ColumnRole r) {
    c_.role = r;
    return *this;
  }

 private:
  using ColumnDraft<R>::c_;
  TypedColumn<R, M>* typed_;  // owned by c_.access; set up by the builder, before the table takes it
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

}  // namespace norvale::db

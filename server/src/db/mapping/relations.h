#pragma once
// Record mapping, relations: belongs-to, has-one and has-many declared with the table,
// the preloading of relation paths ("Items.Addons.Addon") without hand-written queries,
// and the child rows that insertWith writes.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/mapping/json.h"
#include "db/mapping/query.h"
#include "db/mapping/write.h"

namespace norvale::db {

// While one lives on a thread, a record that several of the rows being written point at
// (the product of many order lines, the cashier of many orders) is written as JSON once
// and its text repeated. Only for rows loaded together by one preload of a tree that
// reaches each relation once: every copy a relation holds of the record with a key then
// has the same values and the same loaded relations. Records are told apart by the
// relation that holds them and their key.
class RepeatedRecordsJson {
 public:
  RepeatedRecordsJson();
  ~RepeatedRecordsJson();
  RepeatedRecordsJson(const RepeatedRecordsJson&) = delete;
  RepeatedRecordsJson& operator=(const RepeatedRecordsJson&) = delete;

  // The one living on this thread, or none.
  static RepeatedRecordsJson* current();
  const std::string* find(const void* relation, const std::string& key) const;
  void keep(const void* relation, const std::string& key, std::string_view text);

 private:
  RepeatedRecordsJson* outer_;
  std::unordered_map<const void*, std::unordered_map<std::string, std::string>> texts_;
};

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

namespace detail {

template <class R>
const Column<R>& requireColumn(const Table<R>& t, const std::string& name) {
  const Column<R>* c = t.col(name);
  if (!c) std::abort();  // a declaration names a column it does not have: a programming error
  return *c;
}

// Up to this many keys are read one at a time, with the statement of a single key: SQLite
// matches a list of keys through a temporary table that it builds at every run, which
// costs more than several lookups (a sale's lines and their products are a few keys).
inline constexpr size_t kKeysReadOneByOne = 8;

// Each key is looked up once however many rows name it (a page's lines name a few
// products many times over).
template <class C>
Result<std::vector<C>> loadByKeys(Db db, const std::string& column, const std::vector<Value>& keys,
                                  const std::string& order) {
  std::vector<Value> distinct;
  if (keys.size() > 1) {
    distinct.reserve(keys.size());
    std::unordered_set<std::string> seen;
    for (const Value& key : keys)
      if (seen.insert(keyText(key)).second) distinct.push_back(key);
  }
  const std::vector<Value>& unique = keys.size() > 1 ? distinct : keys;  // one key or none: as given
  Query q;
  q.order = order;
  if (unique.size() <= 1 || unique.size() > kKeysReadOneByOne) {
    q.where = whereIn("`" + column + "`", unique);
    return find<C>(db, q);
  }
  std::vector<C> rows;
  for (const Value& key : unique) {
    q.where = whereIn("`" + column + "`", std::vector<Value>{key});
    NV_ASSIGN_OR_RETURN(auto some, find<C>(db, q));
    std::move(some.begin(), some.end(), std::back_inserter(rows));
  }
  return rows;
}

}  // namespace detail

template <class R, class C, class Derived>
class RelationBuilder : public RelationDraft<R> {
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
  // Part of the JSON form under the relation name with a lower-case first letter ("Items" → "items").
  Derived& json(JsonMode mode = JsonMode::Always) {
    std::string key = r_.name;
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return json(std::move(key), mode);
  }
  Derived& noConstraint() {
    r_.constraint = false;
    return static_cast<Derived&>(*this);
  }
  Derived& constraintName(std::string n) {
    r_.constraintName = std::move(n);
    return static_cast<Derived&>(*this);
  }

 protected:
  static const TableSchema& targetSchema() { return tableOf<C>(); }
  using RelationDraft<R>::r_;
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
class HasMany final : public RelationAccess<R> {
 public:
  using Member = std::optional<std::vector<C>> R::*;
  explicit HasMany(Member m) : m_(m) {}

  Status preload(const Relation<R>& rel, Db db, std::span<R* const> parents, const PreloadNode& node) const override {
    const Member m = m_;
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

  std::optional<Json> toJson(const Relation<R>& rel, const R& x) const override {
    const auto& v = x.*m_;
    if (!v) {
      if (rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
      return Json(nullptr);
    }
    if (v->empty() && rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
    Json a = Json::array();
    for (const auto& c : *v) a.push_back(tableOf<C>().toJson(c));
    return a;
  }
  bool omitsJson(const Relation<R>& rel, const R& x) const override {
    const auto& v = x.*m_;
    return rel.jsonMode == JsonMode::OmitEmpty && (!v || v->empty());
  }
  void writeJson(const Relation<R>&, const R& x, std::string& out) const override {
    const auto& v = x.*m_;
    if (!v) {
      out += "null";
      return;
    }
    out += '[';
    for (size_t i = 0; i < v->size(); ++i) {
      if (i > 0) out += ',';
      tableOf<C>().writeJson((*v)[i], out);
    }
    out += ']';
  }

  Status fromJson(const Relation<R>& rel, const Json& j, R& x) const override {
    auto& v = x.*m_;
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

  bool canInsertChildren() const override { return true; }
  Status insertChildren(const Relation<R>& rel, Db db, R& x, const PreloadNode& node) const override {
    auto& v = x.*m_;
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

 private:
  Member m_;
};

// `R` belongs to (or has one) `C`, held in a Box (empty: not loaded or none).
template <class R, class C>
class One final : public RelationAccess<R> {
 public:
  using Member = Box<C> R::*;
  One(Member m, bool hasOne) : m_(m), hasOne_(hasOne) {}

  Status preload(const Relation<R>& rel, Db db, std::span<R* const> parents, const PreloadNode& node) const override {
    const Member m = m_;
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

  std::optional<Json> toJson(const Relation<R>& rel, const R& x) const override {
    const auto& v = x.*m_;
    if (!v) {
      if (rel.jsonMode == JsonMode::OmitEmpty) return std::nullopt;
      return Json(nullptr);
    }
    return tableOf<C>().toJson(*v);
  }
  bool omitsJson(const Relation<R>& rel, const R& x) const override {
    return !(x.*m_) && rel.jsonMode == JsonMode::OmitEmpty;
  }
  void writeJson(const Relation<R>&, const R& x, std::string& out) const override {
    const auto& v = x.*m_;
    if (!v) {
      out += "null";
      return;
    }
    const auto& ct = tableOf<C>();
    RepeatedRecordsJson* repeated = RepeatedRecordsJson::current();
    if (!repeated || ct.primaryKey.empty()) return ct.writeJson(*v, out);
    const std::string key = keyText(ct.pk().get(*v));
    if (const std::string* text = repeated->find(this, key)) {
      out += *text;
      return;
    }
    const size_t at = out.size();
    ct.writeJson(*v, out);
    repeated->keep(this, key, std::string_view(out).substr(at));
  }

  Status fromJson(const Relation<R>& /*rel*/, const Json& j, R& x) const override {
    auto& v = x.*m_;
    if (j.is_null()) {
      v.reset();
      return ok();
    }
    C c{};
    NV_TRY(tableOf<C>().fromJson(j, c));
    v.emplace(std::move(c));
    return ok();
  }

  // Belongs-to rows are never written through their owner.
  bool canInsertChildren() const override { return hasOne_; }
  Status insertChildren(const Relation<R>& rel, Db db, R& x, const PreloadNode& node) const override {
    auto& v = x.*m_;
    if (!v) return ok();
    const Value parentKey = requireColumn(tableOf<R>(), rel.references).get(x);
    C& c = *v;
    requireColumn(tableOf<C>(), rel.foreignKey).assign(c, parentKey);
    NV_TRY(insert(db, c));
    return insertGrandChildren(db, c, node);
  }

 private:
  Member m_;
  bool hasOne_;
};

}  // namespace detail

template <class R, class C>
class HasManyBuilder : public RelationBuilder<R, C, HasManyBuilder<R, C>> {
 public:
  HasManyBuilder(std::string name, std::optional<std::vector<C>> R::*m, std::string fk, std::string ref)
      : RelationBuilder<R, C, HasManyBuilder<R, C>>(RelationKind::HasMany, std::move(name), std::move(fk),
                                                    std::move(ref)) {
    const RelationAccess<R>* access = new detail::HasMany<R, C>(m);
    this->r_.access = std::shared_ptr<const RelationAccess<R>>(access);
  }
};

template <class R, class C>
class BelongsToBuilder : public RelationBuilder<R, C, BelongsToBuilder<R, C>> {
 public:
  BelongsToBuilder(RelationKind kind, std::string name, Box<C> R::*m, std::string fk, std::string ref)
      : RelationBuilder<R, C, BelongsToBuilder<R, C>>(kind, std::move(name), std::move(fk), std::move(ref)) {
    const RelationAccess<R>* access = new detail::One<R, C>(m, kind == RelationKind::HasOne);
    this->r_.access = std::shared_ptr<const RelationAccess<R>>(access);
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

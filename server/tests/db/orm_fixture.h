/*
 * Gives tests five small records, each tied to its table by a describe overload chosen through
 * db::Tag, and a fixture that creates those tables before a test body runs. Trees may point at an
 * owner and hold branches, which hold leaves, so one chain exercises relations in both directions.
 * Inserts fill empty ids through the beforeCreate hooks, so a parent must be inserted before its
 * id is copied into a child. Notes stand apart: their hooks write rows into owners, which is how
 * tests see whether a hook ran and whether its work survived.
 */
#pragma once
// Small records of the mapping's own (owners, trees and their branches and leaves, notes
// with hooks) and a store that holds their tables.

#include "db/orm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <regex>
#include <set>
#include <thread>

#include "db/migrate.h"
#include "support/test_store.h"

namespace orm_test {

using namespace norvale;
using db::JsonMode;

struct Owner {
  std::string id;
  std::string name;
  std::optional<norvale::Time> deletedAt;
};

struct Leaf {
  std::string id;
  std::string branchId;
  int64_t quantity = 0;
  norvale::Time createdAt;
};

struct Branch {
  std::string id;
  std::string treeId;
  std::string label;
  int64_t rank = 0;
  // Empty optional means not loaded; an empty vector means loaded and none found. Preloading and
  // the JSON both keep the two apart.
  std::optional<std::vector<Leaf>> leaves;
};

struct Tree {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> kind;
  // An insert takes false as not given and stores the default true, so storing false needs an
  // update afterwards.
  bool active = false;
  int64_t size = 0;
  std::optional<std::string> ownerId;
  // Filled by a preload. It stays empty when ownerId is empty or the owner is soft-deleted.
  Box<Owner> owner;
  std::optional<std::vector<Branch>> branches;
  norvale::Time createdAt;
  norvale::Time updatedAt;
  std::optional<norvale::Time> deletedAt;
};

inline const db::Table<Owner>& describe(db::Tag<Owner>) {
  static const db::Table<Owner> t{
      "owners",
      "Owner",
      {db::col("id", &Owner::id).primaryKey().json("id"), db::col("name", &Owner::name).notNull().json("name"),
       db::softDelete(&Owner::deletedAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Owner::id)}};
  return t;
}

// The check on quantity also changes how zero is treated: it is not replaced by the default 1 but
// reaches the check and fails. The default still fills the column when a rebuild adds it to
// existing rows.
inline const db::Table<Leaf>& describe(db::Tag<Leaf>) {
  static const db::Table<Leaf> t{
      "leaves",
      "Leaf",
      {db::col("id", &Leaf::id).primaryKey().json("id"),
       db::col("branch_id", &Leaf::branchId).notNull().index().json("branchId"),
       db::col("quantity", &Leaf::quantity).notNull().defaultValue(1).check("quantity > 0").json("quantity"),
       db::createdAt(&Leaf::createdAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Leaf::id)}};
  return t;
}

inline const db::Table<Branch>& describe(db::Tag<Branch>) {
  static const db::Table<Branch> t{
      "branches",
      "Branch",
      {db::col("id", &Branch::id).primaryKey().json("id"),
       db::col("tree_id", &Branch::treeId).notNull().index().json("treeId"),
       db::col("label", &Branch::label).json("label"), db::col("rank", &Branch::rank).json("rank"),
       db::hasMany("Leaves", &Branch::leaves, "branch_id").json("leaves", JsonMode::OmitEmpty)},
      {.beforeCreate = db::assignUuidIfEmpty(&Branch::id)}};
  return t;
}

// license_id and name share one index name, so uniqueness covers the pair: two trees named "fir"
// under licence 7 collide.
inline const db::Table<Tree>& describe(db::Tag<Tree>) {
  static const db::Table<Tree> t{
      "trees",
      "Tree",
      {db::col("id", &Tree::id).primaryKey().json("id"),
       db::col("license_id", &Tree::licenseId).notNull().unique("idx_license_name").json("licenseId"),
       db::col("name", &Tree::name).notNull().unique("idx_license_name").json("name"),
       db::col("kind", &Tree::kind).defaultValue(std::string("oak")).json("kind", JsonMode::OmitEmpty),
       db::col("active", &Tree::active).defaultValue(true).json("active"),
       db::col("size", &Tree::size).defaultValue(0).check("size >= 0").json("size"),
       db::col("owner_id", &Tree::ownerId).index().json("ownerId"),
       db::belongsTo("Owner", &Tree::owner, "owner_id").json("owner", JsonMode::OmitEmpty),
       db::hasMany("Branches", &Tree::branches, "tree_id").orderBy("rank ASC").json("branches"),
       db::createdAt(&Tree::createdAt), db::updatedAt(&Tree::updatedAt), db::softDelete(&Tree::deletedAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Tree::id)}};
  return t;
}

// A record whose hooks leave traces in `owners`, and fail on request.
struct Note {
  std::string id;
  std::string text;
  int64_t size = 0;
  std::optional<norvale::Time> deletedAt;
};

// Writes through the handle it is given, so the trace belongs to the hook's transaction and
// vanishes if that is rolled back.
inline Status trace(db::Db db, std::string what) {
  Owner o{.name = std::move(what)};
  return db::insert(db, o);
}

inline const db::Table<Note>& describe(db::Tag<Note>) {
  static const db::Table<Note> t{
      "notes",
      "Note",
      {db::col("id", &Note::id).primaryKey().json("id"), db::col("text", &Note::text).json("text"),
       db::col("size", &Note::size).check("size >= 0").json("size"), db::softDelete(&Note::deletedAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Note::id),
       .afterCreate = [](db::Db db, Note& n) -> Status {
         NV_TRY(trace(db, "created:" + n.text));
         // Fails only after the trace is written, so a test can show that the row and the trace
         // are both undone.
         if (n.text == "fail") return fail("hook failed");
         return ok();
       },
       .beforeUpdate = [](db::Db db, Note& n) { return trace(db, "updating:" + n.text); },
       .afterDelete = [](db::Db db, Note& n) { return trace(db, "deleted:" + n.text); }}};
  return t;
}

class OrmTest : public ::testing::Test {
 protected:
  OrmTest() : store_(false) {
    // The same list is passed as the tables to migrate and as the full set.
    std::vector<const db::TableSchema*> all{&db::tableOf<Owner>(), &db::tableOf<Tree>(), &db::tableOf<Branch>(),
                                            &db::tableOf<Leaf>(), &db::tableOf<Note>()};
    auto st = db::autoMigrate(db(), all, all);
    // EXPECT, because googletest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(st) << st.error().message();
  }
  db::Db db() { return store_.db(); }

  // Only builds the record; the caller inserts it. The fixed licence makes equal names collide.
  Tree tree(std::string name) {
    Tree t;
    t.licenseId = 7;
    t.name = std::move(name);
    return t;
  }
  // Inserts the owner, then a tree of that name it owns.
  Tree ownedTree(Owner& owner, std::string name) {
    EXPECT_TRUE(db::insert(db(), owner));
    Tree t = tree(std::move(name));
    t.ownerId = owner.id;
    EXPECT_TRUE(db::insert(db(), t));
    return t;
  }

  norvale::testing::TestStore store_;
};

}  // namespace orm_test

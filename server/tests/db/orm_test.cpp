// The record mapping layer, exercised through small records of its own.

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
  std::optional<std::vector<Leaf>> leaves;
};

struct Tree {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> kind;
  bool active = false;
  int64_t size = 0;
  std::optional<std::string> ownerId;
  Box<Owner> owner;
  std::optional<std::vector<Branch>> branches;
  norvale::Time createdAt;
  norvale::Time updatedAt;
  std::optional<norvale::Time> deletedAt;
};

const db::Table<Owner>& describe(db::Tag<Owner>) {
  static const db::Table<Owner> t{
      "owners",
      "Owner",
      {db::col("id", &Owner::id).primaryKey().json("id"), db::col("name", &Owner::name).notNull().json("name"),
       db::softDelete(&Owner::deletedAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Owner::id)}};
  return t;
}

const db::Table<Leaf>& describe(db::Tag<Leaf>) {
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

const db::Table<Branch>& describe(db::Tag<Branch>) {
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

const db::Table<Tree>& describe(db::Tag<Tree>) {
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

// Request records: JSON shapes without a table.
struct LineRequest {
  std::string productId;
  std::optional<int64_t> quantity;
};
struct OrderRequest {
  std::string note;
  std::vector<LineRequest> lines;
  std::optional<LineRequest> extra;
  std::vector<std::string> tags;
};
const db::Shape<LineRequest>& describe(db::Tag<LineRequest>) {
  static const db::Shape<LineRequest> t{
      "",
      "LineRequest",
      {db::field("productId", &LineRequest::productId), db::field("quantity", &LineRequest::quantity)}};
  return t;
}
const db::Shape<OrderRequest>& describe(db::Tag<OrderRequest>) {
  static const db::Shape<OrderRequest> t{
      "",
      "OrderRequest",
      {db::field("note", &OrderRequest::note, JsonMode::OmitEmpty), db::field("lines", &OrderRequest::lines),
       db::field("extra", &OrderRequest::extra, JsonMode::OmitEmpty), db::field("tags", &OrderRequest::tags)}};
  return t;
}

TEST(Shapes, RequestRecordsReadAndWriteNestedLists) {
  OrderRequest r;
  ASSERT_TRUE(db::fromJson(
      db::Json::parse(
          R"({"lines":[{"productId":"p1","quantity":2},{"productId":"p2"}],"extra":{"productId":"x"},"tags":["a"]})"),
      r));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].quantity, 2);
  EXPECT_FALSE(r.lines[1].quantity);
  ASSERT_TRUE(r.extra);
  EXPECT_EQ(r.extra->productId, "x");
  EXPECT_EQ(r.tags, std::vector<std::string>{"a"});
  EXPECT_EQ(
      db::toJson(r).dump(),
      R"({"lines":[{"productId":"p1","quantity":2},{"productId":"p2","quantity":null}],"extra":{"productId":"x","quantity":null},"tags":["a"]})");
  OrderRequest bad;
  EXPECT_FALSE(db::fromJson(db::Json::parse(R"({"lines":[{"productId":5}]})"), bad));
  EXPECT_FALSE(db::fromJson(db::Json::parse(R"({"lines":{}})"), bad));
}

// A JSON object field read through a view that keeps its keys sorted.
struct Settings {
  std::string name;
  db::Json data;
};
const db::Shape<Settings>& describe(db::Tag<Settings>) {
  static const db::Shape<Settings> t{
      "", "Settings", {db::field("name", &Settings::name), db::field("data", &Settings::data)}};
  return t;
}

TEST(Views, ASortedObjectKeepsItsKeysSortedAtEveryDepthAndRefusesOtherValues) {
  const db::View<Settings> view("Settings", {"name", db::ViewColumn("data", db::Form::SortedObject)});
  const db::Json kept = db::Json::parse(R"({"k":1})");
  struct Case {
    const char* body;
    bool readable;
    std::string data;  // the field's text after the read
  };
  const std::vector<Case> cases = {
      {R"({"data":{"b":{"z":1,"y":[{"d":1,"c":2}]},"a":"x"}})", true, R"({"a":"x","b":{"y":[{"c":2,"d":1}],"z":1}})"},
      {R"({"data":{}})", true, "{}"},
      {R"({"data":null})", true, kept.dump()},
      {R"({"name":"n"})", true, kept.dump()},
      {R"({"data":[1]})", false, kept.dump()},
      {R"({"data":"{}"})", false, kept.dump()},
  };
  for (const auto& c : cases) {
    Settings s{.name = "", .data = kept};
    EXPECT_EQ(bool(view.fromJson(db::Json::parse(c.body), s)), c.readable) << c.body;
    EXPECT_EQ(s.data.dump(), c.data) << c.body;
  }
  EXPECT_EQ(view.definition()["properties"]["data"], (db::Json{{"type", "object"}}));
}

// A record whose hooks leave traces in `owners`, and fail on request.
struct Note {
  std::string id;
  std::string text;
  int64_t size = 0;
  std::optional<norvale::Time> deletedAt;
};

Status trace(db::Db db, std::string what) {
  Owner o{.name = std::move(what)};
  return db::insert(db, o);
}

const db::Table<Note>& describe(db::Tag<Note>) {
  static const db::Table<Note> t{
      "notes",
      "Note",
      {db::col("id", &Note::id).primaryKey().json("id"), db::col("text", &Note::text).json("text"),
       db::col("size", &Note::size).check("size >= 0").json("size"), db::softDelete(&Note::deletedAt)},
      {.beforeCreate = db::assignUuidIfEmpty(&Note::id),
       .afterCreate = [](db::Db db, Note& n) -> Status {
         NV_TRY(trace(db, "created:" + n.text));
         if (n.text == "fail") return fail("hook failed");
         return ok();
       },
       .beforeUpdate = [](db::Db db, Note& n) { return trace(db, "updating:" + n.text); },
       .afterDelete = [](db::Db db, Note& n) { return trace(db, "deleted:" + n.text); }}};
  return t;
}

// A list of texts left open: the named ones and any other.
enum class Colour { Red, Green };
std::span<const db::EnumText<Colour>> enumTexts(db::Tag<Colour>) {
  static constexpr db::EnumText<Colour> texts[] = {{Colour::Red, "red"}, {Colour::Green, "green"}};
  return texts;
}
struct Paint {
  std::string id;
  db::OpenNamed<Colour> colour;
};
const db::Table<Paint>& describe(db::Tag<Paint>) {
  static const db::Table<Paint> t{
      "paints",
      "Paint",
      {db::col("id", &Paint::id).primaryKey().json("id"),
       db::col("colour", &Paint::colour).notNull().defaultValue(Colour::Red).json("colour")}};
  return t;
}

class OrmTest : public ::testing::Test {
 protected:
  OrmTest() : store_(false) {
    std::vector<const db::TableSchema*> all{&db::tableOf<Owner>(), &db::tableOf<Tree>(), &db::tableOf<Branch>(),
                                            &db::tableOf<Leaf>(), &db::tableOf<Note>()};
    auto st = db::autoMigrate(db(), all, all);
    EXPECT_TRUE(st) << st.error().message();
  }
  db::Db db() { return store_.db(); }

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

TEST_F(OrmTest, AnOpenEnumerationStoresItsTextAndNamesOnlyTheTextsItKnows) {
  const std::vector<const db::TableSchema*> paints{&db::tableOf<Paint>()};
  ASSERT_TRUE(db::autoMigrate(db(), paints, paints));
  struct Case {
    std::string sent;
    std::string stored;
    std::optional<Colour> value;
  };
  const std::vector<Case> cases = {
      {"green", "green", Colour::Green},
      {"Mauve", "Mauve", std::nullopt},  // kept as sent, named by nothing
      {"", "red", Colour::Red},          // the declared default
  };
  for (const auto& c : cases) {
    Paint p{.id = "p-" + c.sent, .colour = c.sent};
    ASSERT_TRUE(db::insert(db(), p)) << c.sent;
    auto back = db::first<Paint>(db(), db::where("id = ?", p.id));
    ASSERT_TRUE(back) << c.sent;
    EXPECT_EQ(back->colour.text(), c.stored);
    EXPECT_EQ(back->colour.value(), c.value) << c.sent;
    EXPECT_EQ(db::toJson(*back)["colour"], c.stored);
  }
  Paint p{.colour = Colour::Green};
  EXPECT_TRUE(p.colour == Colour::Green && p.colour == "green");
  ASSERT_TRUE(db::fromJson(db::Json{{"colour", nullptr}}, p));
  EXPECT_EQ(p.colour.text(), "green");  // null leaves it
  EXPECT_FALSE(db::fromJson(db::Json{{"colour", 5}}, p));
}

TEST_F(OrmTest, InsertFillsDefaultsStampsAndIdIntoTheRecord) {
  Tree t = tree("elm");
  ASSERT_TRUE(db::insert(db(), t));
  EXPECT_EQ(t.id.size(), 36u);
  EXPECT_EQ(t.kind, "oak");
  EXPECT_TRUE(t.active);  // false counts as not given
  EXPECT_FALSE(t.createdAt.isZero());
  EXPECT_EQ(t.createdAt, t.updatedAt);

  auto back = db::first<Tree>(db(), db::where("id = ?", t.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, "oak");
  EXPECT_TRUE(back->active);
  EXPECT_EQ(back->createdAt, t.createdAt);
  EXPECT_EQ(back->createdAt.offset(), Time::localOffsetAt(t.createdAt.unixSeconds()));
}

// Record ids keep the canonical version-4 text. Those of the rows a store writes lead with
// the time they were made, so a later id sorts after an earlier one and new rows gather
// at the end of their indexes; ids that must not tell their time stay random throughout.
TEST(RecordIds, VersionFourTextLedByTheTimeOfMaking) {
  static const std::regex kForm("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(db::newUuid());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_TRUE(std::regex_match(made[i], kForm)) << made[i];
    if (i > 0) {
      EXPECT_LT(made[i - 1], made[i]);
    }
  }
  // Made within the same millisecond or not, two ids never repeat.
  std::set<std::string> burst;
  for (int i = 0; i < 1000; ++i) burst.insert(db::newUuid());
  EXPECT_EQ(burst.size(), 1000u);

  // The leading 48 bits are the milliseconds since 1970 at the making.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string id = db::newUuid();
  const long long stamp = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, before + 1000);

  std::set<std::string> leads;
  for (int i = 0; i < 8; ++i) {
    const std::string random = db::newRandomUuid();
    EXPECT_TRUE(std::regex_match(random, kForm)) << random;
    leads.insert(random.substr(0, 13));
  }
  EXPECT_EQ(leads.size(), 8u);
}

TEST_F(OrmTest, ZeroIsKeptWhereACheckGuardsTheColumn) {
  Tree t = tree("ash");
  ASSERT_TRUE(db::insert(db(), t));
  Branch b{.treeId = t.id, .label = "low"};
  ASSERT_TRUE(db::insert(db(), b));
  Leaf zero{.branchId = b.id, .quantity = 0};
  auto st = db::insert(db(), zero);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "CHECK constraint failed: chk_leaves_quantity");
  Leaf two{.branchId = b.id, .quantity = 2};
  EXPECT_TRUE(db::insert(db(), two));
}

TEST_F(OrmTest, StoreErrorsKeepTheirTexts) {
  Tree a = tree("fir"), b = tree("fir");
  ASSERT_TRUE(db::insert(db(), a));
  auto st = db::insert(db(), b);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: trees.license_id, trees.name");

  Tree neg = tree("yew");
  neg.size = -1;
  EXPECT_EQ(db::insert(db(), neg).error().message(), "CHECK constraint failed: chk_trees_size");

  Branch orphan{.treeId = "no-such-tree"};
  EXPECT_EQ(db::insert(db(), orphan).error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(OrmTest, SoftDeletionHidesRowsFromReadsUpdatesAndDeletes) {
  Tree t = tree("oak");
  ASSERT_TRUE(db::insert(db(), t));
  auto n = db::remove<Tree>(db(), db::where("id = ?", t.id));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  EXPECT_TRUE(db::first<Tree>(db(), db::where("id = ?", t.id)).error().isNotFound());
  EXPECT_EQ(db::first<Tree>(db(), db::where("id = ?", t.id)).error().message(), "record not found");
  EXPECT_EQ(*db::remove<Tree>(db(), db::where("id = ?", t.id)), 0);
  EXPECT_EQ(*db::updateFields<Tree>(db(), {db::set("name", "x")}, db::where("id = ?", t.id)), 0);
  EXPECT_EQ(db::find<Tree>(db())->size(), 0u);
  EXPECT_EQ(db::find<Tree>(db(), db::Query{.withDeleted = true})->size(), 1u);
  // The unique index still covers the deleted row.
  Tree again = tree("oak");
  EXPECT_FALSE(db::insert(db(), again));
}

TEST_F(OrmTest, SaveInsertsUpdatesAndRevivesADeletedRow) {
  Tree t = tree("pine");
  ASSERT_TRUE(db::save(db(), t));  // empty key: insert
  t.size = 5;
  ASSERT_TRUE(db::save(db(), t));
  EXPECT_EQ(db::first<Tree>(db(), db::where("id = ?", t.id))->size, 5);

  ASSERT_TRUE(db::remove<Tree>(db(), db::where("id = ?", t.id)));
  t.size = 9;
  ASSERT_TRUE(db::save(db(), t));
  auto back = db::first<Tree>(db(), db::where("id = ?", t.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size, 9);
  EXPECT_FALSE(back->deletedAt);
}

TEST_F(OrmTest, UpdatesWriteZeroValuesAndReportRowsChanged) {
  Tree t = tree("birch");
  t.size = 4;
  ASSERT_TRUE(db::insert(db(), t));
  const Time created = t.createdAt;
  t.active = false;
  t.size = 0;
  t.kind.reset();
  auto n = db::update(db(), t, db::Columns::except({"created_at"}), db::where("id = ? AND license_id = ?", t.id, 7));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  auto back = *db::first<Tree>(db(), db::where("id = ?", t.id));
  EXPECT_FALSE(back.active);
  EXPECT_EQ(back.size, 0);
  EXPECT_FALSE(back.kind);
  EXPECT_EQ(back.createdAt, created);
  EXPECT_GE(back.updatedAt, created);

  EXPECT_EQ(*db::update(db(), t, db::Columns::only({"name"}), db::where("id = ? AND license_id = ?", t.id, 8)), 0);
  EXPECT_EQ(
      *db::updateFields<Tree>(db(), {db::setExpr("size", "size + ?", 3)}, db::where("id = ?", t.id), db::Stamp::No), 1);
  EXPECT_EQ(db::first<Tree>(db(), db::where("id = ?", t.id))->size, 3);
}

TEST_F(OrmTest, UpsertWritesOnlyTheNamedColumnsOnConflict) {
  Tree t = tree("cedar");
  t.size = 2;
  ASSERT_TRUE(db::insert(db(), t));
  Tree incoming = t;
  incoming.name = "cedar2";
  incoming.size = 8;
  ASSERT_TRUE(db::upsert(db(), incoming, {"name"}));
  auto back = *db::first<Tree>(db(), db::where("id = ?", t.id));
  EXPECT_EQ(back.name, "cedar2");
  EXPECT_EQ(back.size, 2);
}

TEST_F(OrmTest, PreloadsNestedRelationsAndKeepsEmptyApart) {
  Owner o{.name = "Ada"};
  ASSERT_TRUE(db::insert(db(), o));
  Tree a = tree("a"), b = tree("b");
  a.ownerId = o.id;
  ASSERT_TRUE(db::insert(db(), a));
  ASSERT_TRUE(db::insert(db(), b));
  Branch b2{.treeId = a.id, .label = "second", .rank = 2}, b1{.treeId = a.id, .label = "first", .rank = 1};
  ASSERT_TRUE(db::insert(db(), b2));
  ASSERT_TRUE(db::insert(db(), b1));
  Leaf l{.branchId = b1.id, .quantity = 3};
  ASSERT_TRUE(db::insert(db(), l));

  auto trees = *db::find<Tree>(db(), db::where("license_id = ?", 7), "name ASC");
  ASSERT_TRUE(db::preload(db(), trees, {"Owner", "Branches.Leaves"}));
  ASSERT_EQ(trees.size(), 2u);
  ASSERT_TRUE(trees[0].owner);
  EXPECT_EQ(trees[0].owner->name, "Ada");
  ASSERT_EQ(trees[0].branches->size(), 2u);
  EXPECT_EQ((*trees[0].branches)[0].label, "first");  // declared order: rank
  EXPECT_EQ((*trees[0].branches)[0].leaves->size(), 1u);
  EXPECT_TRUE((*trees[0].branches)[1].leaves->empty());
  EXPECT_FALSE(trees[1].owner);
  ASSERT_TRUE(trees[1].branches);
  EXPECT_TRUE(trees[1].branches->empty());

  auto j = db::toJson(trees[1]);
  EXPECT_EQ(j["branches"], db::Json::array());
  EXPECT_FALSE(j.contains("owner"));
  Tree unloaded = trees[1];
  unloaded.branches.reset();
  EXPECT_TRUE(db::toJson(unloaded)["branches"].is_null());

  // An order given at the call replaces the declared one.
  auto again = *db::find<Tree>(db(), db::where("id = ?", a.id));
  ASSERT_TRUE(db::preload(db(), again, {db::Preload("Branches", "rank DESC")}));
  EXPECT_EQ((*again[0].branches)[0].label, "second");
}

// A few parents have their rows read key by key, many through one list of keys: either
// way each parent gets its own rows in the declared order, and a target that several
// parents share is theirs once each.
TEST_F(OrmTest, PreloadsGiveEachParentItsOwnRowsHoweverManyParentsThereAre) {
  Owner shared{.name = "Shared"};
  ASSERT_TRUE(db::insert(db(), shared));
  for (const int count : {2, 5, 12}) {
    const std::string prefix = "n" + std::to_string(count) + "-";
    for (int i = 0; i < count; ++i) {
      Tree t = tree(prefix + char('a' + i));
      t.ownerId = shared.id;
      ASSERT_TRUE(db::insert(db(), t));
      for (const int rank : {2, 1}) {
        Branch b{.treeId = t.id, .label = t.name + "/" + std::to_string(rank), .rank = rank};
        ASSERT_TRUE(db::insert(db(), b));
      }
    }
    auto trees = *db::find<Tree>(db(), db::where("name LIKE ?", prefix + "%"), "name ASC");
    ASSERT_EQ(trees.size(), static_cast<size_t>(count));
    ASSERT_TRUE(db::preload(db(), trees, {"Owner", "Branches"}));
    for (const Tree& t : trees) {
      ASSERT_TRUE(t.owner) << t.name;
      EXPECT_EQ(t.owner->id, shared.id);
      ASSERT_TRUE(t.branches);
      ASSERT_EQ(t.branches->size(), 2u) << t.name;
      EXPECT_EQ((*t.branches)[0].label, t.name + "/1");
      EXPECT_EQ((*t.branches)[1].label, t.name + "/2");
    }
  }
}

TEST_F(OrmTest, PreloadSkipsSoftDeletedTargets) {
  Owner o{.name = "Gone"};
  Tree t = ownedTree(o, "t");
  ASSERT_TRUE(db::remove<Owner>(db(), db::where("id = ?", o.id)));
  ASSERT_TRUE(db::preload(db(), t, {"Owner"}));
  EXPECT_FALSE(t.owner);
}

TEST_F(OrmTest, InsertWithChildrenGivesEachChildItsParentKey) {
  Tree t = tree("maple");
  Branch br{.label = "only"};
  br.leaves = std::vector<Leaf>{Leaf{.quantity = 2}, Leaf{.quantity = 5}};
  t.branches = std::vector<Branch>{br};
  ASSERT_TRUE(db::insertWith(db(), t, {"Branches.Leaves"}));
  auto leaves = *db::find<Leaf>(db(), db::Query{.order = "quantity"});
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].branchId, (*t.branches)[0].id);
  EXPECT_EQ((*t.branches)[0].treeId, t.id);
}

TEST_F(OrmTest, InsertWithChildrenIsAllOrNothing) {
  Tree t = tree("willow");
  Branch br{.label = "bad"};
  br.leaves = std::vector<Leaf>{Leaf{.quantity = 1}, Leaf{.quantity = 0}};
  t.branches = std::vector<Branch>{br};
  EXPECT_EQ(db::insertWith(db(), t, {"Branches.Leaves"}).error().message(),
            "CHECK constraint failed: chk_leaves_quantity");
  EXPECT_EQ(*db::count<Tree>(db()), 0);
  EXPECT_EQ(*db::count<Branch>(db()), 0);
  EXPECT_EQ(*db::count<Leaf>(db()), 0);
}

TEST_F(OrmTest, HooksShareTheTransactionOfTheirWrite) {
  auto traces = [&](const std::string& name) { return *db::count<Owner>(db(), db::where("name = ?", name)); };

  Note kept{.text = "a"};
  ASSERT_TRUE(db::insert(db(), kept));
  EXPECT_EQ(traces("created:a"), 1);
  Note failing{.text = "fail"};
  EXPECT_EQ(db::insert(db(), failing).error().message(), "hook failed");  // the row goes with the hook
  EXPECT_EQ(*db::count<Note>(db(), db::where("text = ?", "fail")), 0);
  EXPECT_EQ(traces("created:fail"), 0);

  kept.size = -1;  // the update fails its check, which undoes the before-update hook's work
  EXPECT_FALSE(db::update(db(), kept));
  EXPECT_EQ(traces("updating:a"), 0);
  kept.size = 1;
  EXPECT_EQ(*db::update(db(), kept), 1);
  EXPECT_EQ(traces("updating:a"), 1);

  EXPECT_EQ(*db::remove(db(), kept), 1);
  EXPECT_EQ(*db::remove(db(), kept), 0);  // nothing deleted: no hook
  EXPECT_EQ(traces("deleted:a"), 1);
}

TEST_F(OrmTest, JsonFollowsTheDeclaredOrderAndOmitRules) {
  Tree t = tree("j");
  t.kind.reset();
  t.createdAt = Time::fromUnix(0, 250000000, 0);
  auto j = db::toJson(t);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "licenseId", "name", "active", "size", "ownerId", "branches",
                                            "createdAt", "updatedAt"}));
  EXPECT_TRUE(j["ownerId"].is_null());
  EXPECT_EQ(j["createdAt"], "1970-01-01T00:00:00.25Z");
  EXPECT_EQ(j["updatedAt"], "0001-01-01T00:00:00Z");

  Tree parsed;
  ASSERT_TRUE(
      db::fromJson(db::Json::parse(R"({"name":"p","size":3,"ownerId":null,"branches":[{"label":"x"}]})"), parsed));
  EXPECT_EQ(parsed.name, "p");
  EXPECT_EQ(parsed.size, 3);
  EXPECT_EQ((*parsed.branches)[0].label, "x");
  EXPECT_FALSE(db::fromJson(db::Json::parse(R"({"size":"3"})"), parsed));
}

// A record with the member types that have no text form of their own, and an open
// enumeration.
enum class Shade { Light };
std::span<const db::EnumText<Shade>> enumTexts(db::Tag<Shade>) {
  static constexpr db::EnumText<Shade> texts[] = {{Shade::Light, "light"}};
  return texts;
}

struct Reading {
  std::string id;
  double value = 0;
  std::optional<double> spare;
  db::Json extra;
  db::OpenNamed<Shade> shade;
};

const db::Table<Reading>& describe(db::Tag<Reading>) {
  static const db::Table<Reading> t{"readings",
                                    "Reading",
                                    {db::col("id", &Reading::id).primaryKey().json("id"),
                                     db::col("value", &Reading::value).json("value"),
                                     db::col("spare", &Reading::spare).json("spare", JsonMode::OmitEmpty),
                                     db::col("extra", &Reading::extra).json("extra"),
                                     db::col("shade", &Reading::shade).json("shade")}};
  return t;
}

std::string dumped(const db::Json& j) { return j.dump(-1, ' ', false, db::Json::error_handler_t::replace); }

// The text written straight from a record is byte for byte the text of its JSON tree:
// every escape, malformed UTF-8 replaced, omitted keys, empty and absent relations.
TEST_F(OrmTest, JsonTextIsTheTextOfTheJsonTree) {
  const std::vector<std::string> names = {
      "plain",      "quote \" and \\ back",   std::string("nul \0 and \x01\x1f\x7f", 14), "\b\f\n\r\t",
      "caf\u00e9 \U0001F600", "\xff bad",    "cut \xe2\x82",  "overlong \xc0\xaf",  "surrogate \xed\xa0\x80",
      "",           "/slash/",
      // Longer texts, whose plain runs are read eight bytes at a time: what needs a look
      // sits at every place of those eight, and at the end.
      "a plain text of forty-two bytes, no escape", "seventeen bytes \"q", "twenty-four bytes then\n",
      "eight by\ttes", "nine byte\\s", "long enough to skip: caf\u00e9 and \U0001F600 then more",
      "sixteen bytes ok \xff then", "well past sixteen bytes \xe2\x82", "ends with a control\x01"};
  for (size_t i = 0; i < names.size(); ++i) {
    Tree t = tree(names[i]);
    t.id = names[(i + 1) % names.size()];
    t.licenseId = i % 2 ? -42 : std::numeric_limits<int64_t>::max();
    if (i % 3 == 0) t.kind.reset();
    if (i % 2) t.owner = Owner{.id = "o", .name = names[i]};
    if (i % 4 == 1) t.branches = std::vector<Branch>{};
    if (i % 4 == 2)
      t.branches = std::vector<Branch>{Branch{.id = "b", .label = names[i]},
                                       Branch{.id = "c", .leaves = std::vector<Leaf>{Leaf{.id = "l", .quantity = 3}}}};
    t.createdAt = Time::fromUnix(1700000000 + static_cast<int64_t>(i), 120000000, 0);
    std::string text;
    db::appendJson(text, t);
    EXPECT_EQ(text, dumped(db::toJson(t))) << i;
  }
  for (const Reading& r :
       {Reading{.id = "r", .value = 0.1, .spare = 1e300, .extra = db::Json{{"b", 1}, {"a", "\xff"}}, .shade = "light"},
        Reading{.id = "s", .value = -2.5, .extra = nullptr, .shade = "dark \"x\"\n"}}) {
    std::string text;
    db::appendJson(text, r);
    EXPECT_EQ(text, dumped(db::toJson(r)));
  }
}

// Rows loaded by one preload may have their shared records written once: the text is the
// same, and outside the scope a record is written from what it holds.
TEST_F(OrmTest, RowsOfOnePreloadWriteTheRecordsTheyShareAsEachWouldAlone) {
  Owner shared{.name = "Shared \"one\""}, single{.name = "Single"};
  ASSERT_TRUE(db::insert(db(), shared));
  ASSERT_TRUE(db::insert(db(), single));
  for (const auto& [name, owner] : {std::pair{"shared-a", &shared}, std::pair{"shared-b", &shared},
                                    std::pair{"single", &single}, std::pair{"shared-c", &shared},
                                    std::pair{"none", static_cast<Owner*>(nullptr)}}) {
    Tree t = tree(name);
    if (owner) t.ownerId = owner->id;
    ASSERT_TRUE(db::insert(db(), t));
  }
  auto trees = *db::find<Tree>(db(), db::Where{}, "name ASC");
  ASSERT_EQ(trees.size(), 5u);
  ASSERT_TRUE(db::preload(db(), trees, {"Owner"}));
  std::vector<std::string> alone;
  for (const Tree& t : trees) {
    std::string text;
    db::appendJson(text, t);
    EXPECT_EQ(text, dumped(db::toJson(t))) << t.name;
    alone.push_back(text);
  }
  {
    db::RepeatedRecordsJson repeated;
    for (size_t i = 0; i < trees.size(); ++i) {
      std::string text;
      db::appendJson(text, trees[i]);
      EXPECT_EQ(text, alone[i]) << trees[i].name;
    }
  }
  Tree& first = trees[1];  // "shared-a" ("none" sorts first)
  ASSERT_TRUE(first.owner);
  first.owner->name = "Renamed";
  std::string text;
  db::appendJson(text, first);
  EXPECT_EQ(text, dumped(db::toJson(first)));
  EXPECT_NE(text.find("Renamed"), std::string::npos);
}

TEST_F(OrmTest, TransactionsRollBackAndNestAsSavepoints) {
  Tree kept = tree("kept"), dropped = tree("dropped"), inner = tree("inner");
  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, kept));
    auto nested = tx.Transaction([&](db::Db tx2) -> Status {
      NV_TRY(db::insert(tx2, dropped));
      return fail("inner failure");
    });
    EXPECT_FALSE(nested);
    // A statement on the store handle joins the open transaction instead of waiting for it.
    return db::insert(db(), inner);
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(db::find<Tree>(db(), db::Query{.order = "name"})->size(), 2u);

  Tree lost = tree("lost");
  auto failed = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, lost));
    return fail("outer failure");
  });
  EXPECT_EQ(failed.error().message(), "outer failure");
  EXPECT_TRUE(db::first<Tree>(db(), db::where("name = ?", "lost")).error().isNotFound());

  EXPECT_THROW((void)db().Transaction([&](db::Db tx) -> Status {
    Tree thrown = tree("thrown");
    (void)db::insert(tx, thrown);
    throw std::runtime_error("fault");
  }),
               std::runtime_error);
  EXPECT_TRUE(db::first<Tree>(db(), db::where("name = ?", "thrown")).error().isNotFound());
}

TEST_F(OrmTest, MigrationCreatesDeclaredIndexesAndForeignKeysAndKeepsRowsOnRebuild) {
  std::vector<std::string> fks;
  ASSERT_TRUE(db().query("SELECT \"table\" || '.' || \"from\" FROM pragma_foreign_key_list('branches')", {},
                         [&](db::Row& r) -> Status {
                           fks.push_back(r.getText(0));
                           return ok();
                         }));
  EXPECT_EQ(fks, std::vector<std::string>{"trees.tree_id"});

  // An older shape of the table, with a row and a column nobody declares any more.
  ASSERT_TRUE(db().exec("DROP TABLE leaves"));
  ASSERT_TRUE(db().exec("CREATE TABLE leaves (id text, branch_id text, legacy text, PRIMARY KEY (id))"));
  ASSERT_TRUE(db().exec("INSERT INTO leaves (id, branch_id, legacy) VALUES ('l1', 'b1', 'kept')"));
  std::vector<const db::TableSchema*> all{&db::tableOf<Owner>(), &db::tableOf<Tree>(), &db::tableOf<Branch>(),
                                          &db::tableOf<Leaf>()};
  ASSERT_TRUE(db::autoMigrate(db(), {&db::tableOf<Leaf>()}, all));
  std::string legacy;
  int64_t quantity = -1;
  ASSERT_TRUE(db().query("SELECT legacy, quantity FROM leaves WHERE id = 'l1'", {}, [&](db::Row& r) -> Status {
    legacy = r.getText(0);
    quantity = r.getInt(1);
    return ok();
  }));
  EXPECT_EQ(legacy, "kept");
  EXPECT_EQ(quantity, 1);  // the declared default fills the new column
  auto idx = db::count<Leaf>(db());
  EXPECT_EQ(*idx, 1);
}

}  // namespace orm_test

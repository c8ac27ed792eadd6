// The record mapping layer's relations and JSON: preloads, records inserted with their
// children, and the JSON of records alone and of rows one preload shares.

#include "db/orm_fixture.h"

namespace orm_test {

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

}  // namespace orm_test

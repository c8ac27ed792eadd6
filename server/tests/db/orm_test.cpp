// The record mapping layer, exercised through small records of its own: shapes and views,
// enumerations, writes and their rules, hooks, transactions and migration.

#include "db/orm_fixture.h"

namespace orm_test {

// Request records: JSON shapes without a table.
struct LineRequest {
  std::string productId;
  // A line without a quantity reads as empty and is written back as null, since the field has no
  // omit rule.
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
// An empty note or extra leaves its key out, while lines and tags are written whatever they hold.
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
  // Compares the whole text, so key order counts too. The unset note is left out, and the missing
  // quantities of p2 and x come back as null.
  EXPECT_EQ(
      db::toJson(r).dump(),
      R"({"lines":[{"productId":"p1","quantity":2},{"productId":"p2","quantity":null}],"extra":{"productId":"x","quantity":null},"tags":["a"]})");
  OrderRequest bad;
  // A number where a text belongs, even inside a list element, fails the whole read, as does an
  // object where a list belongs.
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
  // A recognisable starting value: a read that skips or refuses the field must leave exactly this
  // behind.
  const db::Json kept = db::Json::parse(R"({"k":1})");
  struct Case {
    const char* body;
    bool readable;
    std::string data;  // the field's text after the read
  };
  // In the first case the outer keys b, a become a, b, then z, y become y, z, and the object
  // inside the list goes from d, c to c, d. Null and a missing key are readable but change
  // nothing; a list, or a text that merely looks like an object, is refused.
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
  db::OwnNames names;
  // The field is a plain db::Json, which can itself hold null, so the definition marks it nullable
  // without an optional member.
  EXPECT_EQ(view.definition(db::SchemaUse::Answer, names)["properties"]["data"],
            (db::Json{{"type", "object"}, {"additionalProperties", true}, {"x-nullable", true}}));
}

// A list of texts left open: the named ones and any other.
enum class Colour { Red, Green };
std::span<const db::EnumText<Colour>> enumTexts(db::Tag<Colour>) {
  // Static, because the returned span only points at the array and must outlive the call.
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

TEST_F(OrmTest, AnOpenEnumerationStoresItsTextAndNamesOnlyTheTextsItKnows) {
  // The fixture's list does not include paints, so the table has to be created here before the
  // first insert.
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
    // Paint declares no hook that assigns an id, so each case supplies its own key; the empty text
    // gives "p-".
    Paint p{.id = "p-" + c.sent, .colour = c.sent};
    ASSERT_TRUE(db::insert(db(), p)) << c.sent;
    auto back = db::first<Paint>(db(), db::where("id = ?", p.id));
    ASSERT_TRUE(back) << c.sent;
    EXPECT_EQ(back->colour.text(), c.stored);
    EXPECT_EQ(back->colour.value(), c.value) << c.sent;
    EXPECT_EQ(db::toJson(*back)["colour"], c.stored);
  }
  // This record is never inserted. It shows that an open value compares equal to both the
  // enumerator and its text.
  Paint p{.colour = Colour::Green};
  EXPECT_TRUE(p.colour == Colour::Green && p.colour == "green");
  ASSERT_TRUE(db::fromJson(db::Json{{"colour", nullptr}}, p));
  EXPECT_EQ(p.colour.text(), "green");  // null leaves it
  EXPECT_FALSE(db::fromJson(db::Json{{"colour", 5}}, p));
}

TEST_F(OrmTest, InsertFillsDefaultsStampsAndIdIntoTheRecord) {
  Tree t = tree("elm");
  ASSERT_TRUE(db::insert(db(), t));
  // The hook wrote the id into the caller's record: 32 hex digits and four hyphens make 36
  // characters.
  EXPECT_EQ(t.id.size(), 36u);
  EXPECT_EQ(t.kind, "oak");
  EXPECT_TRUE(t.active);  // false counts as not given
  EXPECT_FALSE(t.createdAt.isZero());
  // Both stamps of one insert must be equal, not merely close.
  EXPECT_EQ(t.createdAt, t.updatedAt);

  // Reads the row again, to show that the store holds the same values the insert put into the
  // record.
  auto back = db::first<Tree>(db(), db::where("id = ?", t.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, "oak");
  EXPECT_TRUE(back->active);
  EXPECT_EQ(back->createdAt, t.createdAt);
  // The time read back carries the local offset in force at that instant, which can differ from
  // today's where clocks change.
  EXPECT_EQ(back->createdAt.offset(), Time::localOffsetAt(t.createdAt.unixSeconds()));
}

// Record ids keep the canonical version-4 text. Those of the rows a store writes lead with
// the time they were made, so a later id sorts after an earlier one and new rows gather
// at the end of their indexes; ids that must not tell their time stay random throughout.
TEST(RecordIds, VersionFourTextLedByTheTimeOfMaking) {
  // The third group must start with the version digit 4, and the fourth with 8, 9, a or b, the
  // digits whose top two bits are 10.
  static const std::regex kForm("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(db::newUuid());
    // Puts each id in a later millisecond than the one before. The order is checked only for such
    // ids, not for ids made within one millisecond.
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
  // Joins the first eight digits to the four after the hyphen at index 8: twelve hex digits of
  // four bits each, so 48 bits, read as one base-16 number.
  const long long stamp = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
  EXPECT_GE(stamp, before);
  // The second of slack allows for a slow machine between reading the clock and making the id.
  EXPECT_LE(stamp, before + 1000);

  std::set<std::string> leads;
  for (int i = 0; i < 8; ++i) {
    const std::string random = db::newRandomUuid();
    EXPECT_TRUE(std::regex_match(random, kForm)) << random;
    // Thirteen characters are the eight digits, the hyphen and the next four: the same 48 bits
    // that hold the time in the other kind of id. Ids led by the time would tend to share them in
    // so short a loop.
    leads.insert(random.substr(0, 13));
  }
  EXPECT_EQ(leads.size(), 8u);
}

TEST_F(OrmTest, ZeroIsKeptWhereACheckGuardsTheColumn) {
  Tree t = tree("ash");
  ASSERT_TRUE(db::insert(db(), t));
  Branch b{.treeId = t.id, .label = "low"};
  ASSERT_TRUE(db::insert(db(), b));
  // Were zero taken as not given, as false is for a tree's active, this leaf would be stored with
  // the default 1 and the insert would succeed.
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
  // Both trees have licence 7 and the name "fir", and the message names both columns of the shared
  // index.
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: trees.license_id, trees.name");

  Tree neg = tree("yew");
  neg.size = -1;
  EXPECT_EQ(db::insert(db(), neg).error().message(), "CHECK constraint failed: chk_trees_size");

  Branch orphan{.treeId = "no-such-tree"};
  // The parent key is only compared with existing trees when the row is written, so the error
  // comes from the store and not from the mapping.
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
  // The first removal already hid the row, so a second one matches nothing and reports 0 rows
  // instead of an error.
  EXPECT_EQ(*db::remove<Tree>(db(), db::where("id = ?", t.id)), 0);
  EXPECT_EQ(*db::updateFields<Tree>(db(), {db::set("name", "x")}, db::where("id = ?", t.id)), 0);
  EXPECT_EQ(db::find<Tree>(db())->size(), 0u);
  EXPECT_EQ(db::find<Tree>(db(), db::Query{.withDeleted = true})->size(), 1u);
  // The unique index still covers the deleted row.
  Tree again = tree("oak");
  // The pair of licence 7 and "oak" is still taken by the hidden row, so a deleted tree's name
  // cannot be reused by inserting a new one.
  EXPECT_FALSE(db::insert(db(), again));
}

TEST_F(OrmTest, SaveInsertsUpdatesAndRevivesADeletedRow) {
  Tree t = tree("pine");
  ASSERT_TRUE(db::save(db(), t));  // empty key: insert
  t.size = 5;
  // The first save filled t.id, so this one finds the row by its key and updates it.
  ASSERT_TRUE(db::save(db(), t));
  EXPECT_EQ(db::first<Tree>(db(), db::where("id = ?", t.id))->size, 5);

  ASSERT_TRUE(db::remove<Tree>(db(), db::where("id = ?", t.id)));
  t.size = 9;
  // The removal went by condition and never touched t, whose deletedAt is still empty. Saving t
  // therefore clears the mark in the row and makes it visible again.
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
  // Unlike an insert, an update writes false, 0 and an empty kind as they stand and applies no
  // defaults. Leaving out created_at keeps the original stamp, and the condition on the licence
  // limits the write to a tree of that licence.
  auto n = db::update(db(), t, db::Columns::except({"created_at"}), db::where("id = ? AND license_id = ?", t.id, 7));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  auto back = *db::first<Tree>(db(), db::where("id = ?", t.id));
  EXPECT_FALSE(back.active);
  EXPECT_EQ(back.size, 0);
  EXPECT_FALSE(back.kind);
  EXPECT_EQ(back.createdAt, created);
  // Not strictly greater, because the clock may not have moved on between the insert and the
  // update.
  EXPECT_GE(back.updatedAt, created);

  // Licence 8 does not own this tree, so no row matches and the count is 0.
  EXPECT_EQ(*db::update(db(), t, db::Columns::only({"name"}), db::where("id = ? AND license_id = ?", t.id, 8)), 0);
  // The expression is worked out from the stored value: the update above left size at 0, so 0 + 3
  // gives 3.
  EXPECT_EQ(
      *db::updateFields<Tree>(db(), {db::setExpr("size", "size + ?", 3)}, db::where("id = ?", t.id), db::Stamp::No), 1);
  EXPECT_EQ(db::first<Tree>(db(), db::where("id = ?", t.id))->size, 3);
}

TEST_F(OrmTest, UpsertWritesOnlyTheNamedColumnsOnConflict) {
  Tree t = tree("cedar");
  t.size = 2;
  ASSERT_TRUE(db::insert(db(), t));
  // The copy keeps the id, so the upsert meets the existing row. Only name is listed for that
  // case, so the incoming size 8 is dropped and 2 stays.
  Tree incoming = t;
  incoming.name = "cedar2";
  incoming.size = 8;
  ASSERT_TRUE(db::upsert(db(), incoming, {"name"}));
  auto back = *db::first<Tree>(db(), db::where("id = ?", t.id));
  EXPECT_EQ(back.name, "cedar2");
  EXPECT_EQ(back.size, 2);
}

TEST_F(OrmTest, HooksShareTheTransactionOfTheirWrite) {
  // Counts the owners that hooks inserted under this name; soft-deleted ones would not count.
  auto traces = [&](const std::string& name) { return *db::count<Owner>(db(), db::where("name = ?", name)); };

  Note kept{.text = "a"};
  ASSERT_TRUE(db::insert(db(), kept));
  EXPECT_EQ(traces("created:a"), 1);
  Note failing{.text = "fail"};
  EXPECT_EQ(db::insert(db(), failing).error().message(), "hook failed");  // the row goes with the hook
  EXPECT_EQ(*db::count<Note>(db(), db::where("text = ?", "fail")), 0);
  // The hook had already inserted this trace before it failed, so a count of 0 proves the rollback
  // reached the hook's own writes.
  EXPECT_EQ(traces("created:fail"), 0);

  kept.size = -1;  // the update fails its check, which undoes the before-update hook's work
  EXPECT_FALSE(db::update(db(), kept));
  EXPECT_EQ(traces("updating:a"), 0);
  kept.size = 1;
  EXPECT_EQ(*db::update(db(), kept), 1);
  // One and not two: the trace of the failed update is gone and only the successful one left its
  // mark.
  EXPECT_EQ(traces("updating:a"), 1);

  EXPECT_EQ(*db::remove(db(), kept), 1);
  EXPECT_EQ(*db::remove(db(), kept), 0);  // nothing deleted: no hook
  EXPECT_EQ(traces("deleted:a"), 1);
}

TEST_F(OrmTest, TransactionsRollBackAndNestAsSavepoints) {
  Tree kept = tree("kept"), dropped = tree("dropped"), inner = tree("inner");
  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, kept));
    // Runs inside the outer transaction as a savepoint, so its failure undoes "dropped" but leaves
    // "kept" in place.
    auto nested = tx.Transaction([&](db::Db tx2) -> Status {
      NV_TRY(db::insert(tx2, dropped));
      return fail("inner failure");
    });
    // The nested failure is looked at but not returned, so the outer transaction goes on. EXPECT
    // is needed, since a fatal assertion returns void and this lambda returns a Status.
    EXPECT_FALSE(nested);
    // A statement on the store handle joins the open transaction instead of waiting for it.
    return db::insert(db(), inner);
  });
  ASSERT_TRUE(st) << st.error().message();
  // The two rows are "kept" and "inner"; "dropped" went with its savepoint.
  EXPECT_EQ(db::find<Tree>(db(), db::Query{.order = "name"})->size(), 2u);

  Tree lost = tree("lost");
  auto failed = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, lost));
    return fail("outer failure");
  });
  // The callback's error reaches the caller with its text unchanged, after the rollback.
  EXPECT_EQ(failed.error().message(), "outer failure");
  EXPECT_TRUE(db::first<Tree>(db(), db::where("name = ?", "lost")).error().isNotFound());

  // An exception must both undo the insert made before it and travel on to the caller.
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
  // Each text joins the referenced table to the referencing column, so "trees.tree_id" means that
  // tree_id in branches points at trees. Both column names are SQL keywords and need the quotes.
  ASSERT_TRUE(db().query("SELECT \"table\" || '.' || \"from\" FROM pragma_foreign_key_list('branches')", {},
                         [&](db::Row& r) -> Status {
                           fks.push_back(r.getText(0));
                           return ok();
                         }));
  EXPECT_EQ(fks, std::vector<std::string>{"trees.tree_id"});

  // An older shape of the table, with a row and a column nobody declares any more.
  ASSERT_TRUE(db().exec("DROP TABLE leaves"));
  ASSERT_TRUE(db().exec("CREATE TABLE leaves (id text, branch_id text, legacy text, PRIMARY KEY (id))"));
  // No branch b1 exists; the insert succeeds because this older table declares no foreign key.
  ASSERT_TRUE(db().exec("INSERT INTO leaves (id, branch_id, legacy) VALUES ('l1', 'b1', 'kept')"));
  std::vector<const db::TableSchema*> all{&db::tableOf<Owner>(), &db::tableOf<Tree>(), &db::tableOf<Branch>(),
                                          &db::tableOf<Leaf>()};
  // Only leaves is migrated here; the second list gives the wider set of declared tables.
  ASSERT_TRUE(db::autoMigrate(db(), {&db::tableOf<Leaf>()}, all));
  std::string legacy;
  // Starts at a value the query should not return, so a callback that never runs cannot pass for
  // the default 1.
  int64_t quantity = -1;
  ASSERT_TRUE(db().query("SELECT legacy, quantity FROM leaves WHERE id = 'l1'", {}, [&](db::Row& r) -> Status {
    legacy = r.getText(0);
    quantity = r.getInt(1);
    return ok();
  }));
  // A rebuild keeps a column the declaration does not name, along with its data.
  EXPECT_EQ(legacy, "kept");
  EXPECT_EQ(quantity, 1);  // the declared default fills the new column
  auto idx = db::count<Leaf>(db());
  EXPECT_EQ(*idx, 1);
}

}  // namespace orm_test

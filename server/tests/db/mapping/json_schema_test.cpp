// The API schemas the declarations give: what an answer always carries is required, what it
// can write as null is nullable, and the records it holds are references; checked against
// what the records' JSON form does write.

#include "db/mapping/json_schema.h"

#include "db/orm_fixture.h"

namespace orm_test {
namespace {

using db::Json;
using db::SchemaUse;

// An answer shape with nested records, optional ones among them, and a map of texts.
struct Receipt {
  std::string id;
  std::optional<std::string> note;          // null when none
  std::optional<std::string> footer;        // left out when none
  std::vector<Leaf> leaves;                 // always a list
  std::optional<std::vector<Leaf>> extras;  // null when not asked for
  Owner owner;
  std::optional<Owner> cosigner;
  db::Json labels = db::Json::object();
  std::optional<norvale::Time> printedAt;
};
const db::Shape<Receipt>& describe(db::Tag<Receipt>) {
  static const db::JsonShape texts{.type = "object", .values = &db::ShapeOf<std::string>::get()};
  static const db::Shape<Receipt> t{
      "",
      "Receipt",
      {db::field("id", &Receipt::id), db::field("note", &Receipt::note),
       db::field("footer", &Receipt::footer, JsonMode::OmitEmpty), db::field("leaves", &Receipt::leaves),
       db::field("extras", &Receipt::extras), db::field("owner", &Receipt::owner),
       db::field("cosigner", &Receipt::cosigner), db::field("labels", &Receipt::labels).describedAs(texts),
       db::field("printedAt", &Receipt::printedAt)}};
  return t;
}

Json properties(const Json& definition) { return definition["properties"]; }
std::set<std::string> requiredOf(const Json& definition) {
  std::set<std::string> keys;
  for (const auto& k : definition.value("required", Json::array())) keys.insert(k.get<std::string>());
  return keys;
}
bool nullable(const Json& property) { return property.value("x-nullable", false); }
Tree treeFixture() { return Tree{.id = "t1", .licenseId = 1, .name = "elm"}; }

// Each key of the written JSON is described; each required key is written; a null is
// written only where the schema allows it.
void expectDescribes(const Json& definition, const Json& written) {
  const Json props = properties(definition);
  for (const auto& [key, value] : written.items()) {
    ASSERT_TRUE(props.contains(key)) << key << " is written but not described";
    if (value.is_null()) EXPECT_TRUE(nullable(props[key])) << key << " is written as null";
  }
  for (const std::string& key : requiredOf(definition)) EXPECT_TRUE(written.contains(key)) << key;
}

TEST(JsonSchemas, AStoredRecordsDefinitionFollowsItsDeclaration) {
  db::OwnNames names;
  const Json tree = db::recordDefinition(db::tableOf<Tree>(), SchemaUse::Answer, names);
  struct Case {
    const char* key;
    bool required, nullable;
    Json schema;  // without x-nullable
  };
  const std::vector<Case> cases = {
      {"id", true, false, {{"type", "string"}}},
      {"kind", false, false, {{"type", "string"}}},                      // optional, left out when empty
      {"ownerId", true, true, {{"type", "string"}}},                     // optional, written as null
      {"owner", false, false, {{"$ref", "#/definitions/model.Owner"}}},  // a relation left out when not loaded
      // A relation always written: null when not loaded.
      {"branches", true, true, {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Branch"}}}}},
      {"createdAt", true, false, {{"type", "string"}, {"format", "date-time"}}},
  };
  const Json props = properties(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(props.contains(c.key));
    Json p = props[c.key];
    EXPECT_EQ(nullable(p), c.nullable);
    p.erase("x-nullable");
    EXPECT_EQ(p, c.schema);
    EXPECT_EQ(requiredOf(tree).contains(c.key), c.required);
  }
  EXPECT_FALSE(props.contains("deletedAt"));  // never part of the JSON

  // What the record writes, bare and with its relations loaded, is what the definition says.
  Tree bare = treeFixture();
  expectDescribes(tree, db::toJson(bare));
  Tree full = treeFixture();
  full.kind = "elm";
  full.ownerId = "o1";
  full.owner.emplace(Owner{.id = "o1", .name = "Ann"});
  full.branches = std::vector<Branch>{Branch{.id = "b1", .leaves = std::vector<Leaf>{Leaf{.id = "l1"}}}};
  expectDescribes(tree, db::toJson(full));
  const Json branch = db::recordDefinition(db::tableOf<Branch>(), SchemaUse::Answer, names);
  expectDescribes(branch, db::toJson((*full.branches)[0]));

  // A request body requires nothing.
  EXPECT_FALSE(db::recordDefinition(db::tableOf<Tree>(), SchemaUse::Request, names).contains("required"));
}

TEST(JsonSchemas, AShapesNestedRecordsAreReferencesNullableWhereTheyCanBeNull) {
  db::OwnNames names;
  const Json receipt = db::recordDefinition(db::tableOf<Receipt>(), SchemaUse::Answer, names);
  const Json props = properties(receipt);
  EXPECT_EQ(props["note"], (Json{{"type", "string"}, {"x-nullable", true}}));
  EXPECT_EQ(props["footer"], (Json{{"type", "string"}}));
  EXPECT_EQ(props["leaves"], (Json{{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Leaf"}}}}));
  EXPECT_EQ(props["extras"],
            (Json{{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Leaf"}}}, {"x-nullable", true}}));
  EXPECT_EQ(props["owner"], (Json{{"$ref", "#/definitions/model.Owner"}}));
  // A reference takes no key beside it: a nullable one is wrapped.
  EXPECT_EQ(props["cosigner"],
            (Json{{"allOf", Json::array({{{"$ref", "#/definitions/model.Owner"}}})}, {"x-nullable", true}}));
  EXPECT_EQ(props["labels"], (Json{{"type", "object"}, {"additionalProperties", {{"type", "string"}}}}));
  EXPECT_EQ(props["printedAt"], (Json{{"type", "string"}, {"format", "date-time"}, {"x-nullable", true}}));
  EXPECT_EQ(requiredOf(receipt),
            (std::set<std::string>{"id", "note", "leaves", "extras", "owner", "cosigner", "labels", "printedAt"}));

  expectDescribes(receipt, db::toJson(Receipt{}));
  expectDescribes(receipt, db::toJson(Receipt{.note = "n",
                                              .footer = "f",
                                              .leaves = {Leaf{.id = "l"}},
                                              .extras = std::vector<Leaf>{},
                                              .cosigner = Owner{.id = "o"},
                                              .labels = {{"a", "b"}},
                                              .printedAt = norvale::Time::now()}));
}

// A view writes every key; a text it writes as "" is never null, and its children are
// always a list, each child through its own view.
const db::View<Branch>& branchView() {
  static const db::View<Branch> v{"BranchLine", {"id", "label"}};
  return v;
}

TEST(JsonSchemas, AViewsDefinitionFollowsItsForms) {
  const db::View<Tree> view("TreeCard", {"id", db::ViewColumn("kind", db::Nulls::AsEmptyText), "owner_id",
                                         db::listOf("branches", &Tree::branches, branchView())});
  db::OwnNames names;
  const Json card = view.definition(SchemaUse::Answer, names);
  const Json props = properties(card);
  EXPECT_EQ(props["kind"], (Json{{"type", "string"}}));
  EXPECT_EQ(props["ownerId"], (Json{{"type", "string"}, {"x-nullable", true}}));
  EXPECT_EQ(props["branches"], (Json{{"type", "array"}, {"items", {{"$ref", "#/definitions/dto.BranchLine"}}}}));
  EXPECT_EQ(requiredOf(card), (std::set<std::string>{"id", "kind", "ownerId", "branches"}));
  EXPECT_FALSE(view.definition(SchemaUse::Request, names).contains("required"));

  Tree t = treeFixture();
  expectDescribes(card, view.toJson(t));
  t.branches = std::vector<Branch>{Branch{.id = "b"}};
  expectDescribes(card, view.toJson(t));
  expectDescribes(branchView().definition(SchemaUse::Answer, names), branchView().toJson((*t.branches)[0]));
}

}  // namespace
}  // namespace orm_test

// Deleting a catalogue, floor or kitchen record over real HTTP, and what a delete answers
// for a record that is not there: products, categories, tables, sections, kitchen stations
// and routing rules answer as deleted, so a caller that deletes twice (or deletes what a
// sync already removed) gets no error; variants and add-ons are refused with the product
// service's own text.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/catalogue_route_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;

class RecordDeleteRoutesTest : public CatalogueRoutesFixture {
 public:
  // For the cases' makers below.
  using CatalogueRoutesFixture::create;
  std::string productId() {
    const Json made = create("/v1/products", Json{{"name", "Tea " + std::to_string(++made_)}, {"price", 500}});
    return made["id"];
  }
  std::string stationId() { return create("/v1/kds/stations", Json{{"name", "Grill"}})["id"]; }

  int made_ = 0;
 protected:
};

struct DeleteCase {
  const char* name;
  const char* itemPath;                                           // the record's path, before its id
  std::function<std::string(RecordDeleteRoutesTest&)> makeOne;  // creates one, gives its id
  const char* deleted;                                            // data.message of a delete
  int unknownStatus;                                              // a record that is not there
  const char* unknownText;                                        // its message
  const char* readPath;  // a list whose answer names the record while it lives; "" for none
};

TEST_F(RecordDeleteRoutesTest, ARecordThatIsNotThereIsAnsweredAsItsRouteStates) {
  const std::vector<DeleteCase> cases = {
      {"product", "/v1/products/", [](auto& t) { return t.productId(); }, "Product deleted successfully", 200,
       "Product deleted successfully", "/v1/products"},
      {"category", "/v1/categories/", [](auto& t) -> std::string { return t.create("/v1/categories", Json{{"name", "Drinks"}})["id"]; },
       "Category deleted successfully", 200, "Category deleted successfully", "/v1/categories"},
      {"table", "/v1/tables/",
       [](auto& t) -> std::string { return t.create("/v1/tables", Json{{"tableNumber", "7"}, {"capacity", 4}})["id"]; },
       "Table deleted successfully", 200, "Table deleted successfully", "/v1/tables"},
      {"section", "/v1/tables/sections/",
       [](auto& t) -> std::string { return t.create("/v1/tables/sections", Json{{"name", "Patio"}})["id"]; },
       "Section deleted successfully", 200, "Section deleted successfully", "/v1/tables/sections"},
      {"kitchen station", "/v1/kds/stations/", [](auto& t) { return t.stationId(); }, "Kitchen station deleted", 200,
       "Kitchen station deleted", "/v1/kds/stations"},
      {"routing rule", "/v1/kds/routes/",
       [](auto& t) -> std::string {
         return t.create("/v1/kds/routes", Json{{"stationId", t.stationId()}, {"productId", "p1"}})["id"];
       },
       "Kitchen routing rule deleted", 200, "Kitchen routing rule deleted", "/v1/kds/routes"},
      {"variant", "/v1/products/variants/",
       [](auto& t) -> std::string {
         return t.create("/v1/products/" + t.productId() + "/variants", Json{{"name", "Large"}, {"sellingPrice", 700}})["id"];
       },
       "Variant deleted successfully", 400, "variant not found", ""},
      {"add-on", "/v1/products/addons/",
       [](auto& t) -> std::string {
         return t.create("/v1/products/" + t.productId() + "/addons", Json{{"name", "Honey"}, {"price", 100}})["id"];
       },
       "Addon deleted successfully", 400, "addon not found", ""},
  };
  // The message of a success is in its data, that of a refusal in its error.
  auto unknownAnswer = [](const HttpResult& r) -> std::string {
    return r.status == 200 ? r.json()["data"].value("message", "") : message(r);
  };

  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.makeOne(*this);
    ASSERT_FALSE(id.empty());
    const std::string listed = c.readPath[0] ? get(c.readPath).body : "";

    // An id that never named a record deletes nothing else.
    auto never = del(std::string(c.itemPath) + "no-such-record");
    EXPECT_EQ(never.status, c.unknownStatus) << never.body;
    EXPECT_EQ(unknownAnswer(never), c.unknownText) << never.body;
    if (c.readPath[0]) {
      EXPECT_EQ(get(c.readPath).body, listed);
    }

    auto deleted = del(c.itemPath + id);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.json()["data"]["message"], c.deleted);
    if (c.readPath[0]) {
      EXPECT_EQ(get(c.readPath).body.find(id), std::string::npos) << "still listed";
    }

    // The same delete again, as a retry after a lost answer sends it.
    auto again = del(c.itemPath + id);
    EXPECT_EQ(again.status, c.unknownStatus) << again.body;
    EXPECT_EQ(unknownAnswer(again), c.unknownText) << again.body;
  }
}

// The delete of a station that is not there leaves every routing rule as it was.
TEST_F(RecordDeleteRoutesTest, AnUnknownStationKeepsEveryRoutingRule) {
  const std::string grill = stationId();
  ASSERT_EQ(send("POST", "/v1/kds/routes", Json{{"stationId", grill}, {"productId", "p1"}}).status, 201);
  EXPECT_EQ(del("/v1/kds/stations/no-such-station").status, 200);
  EXPECT_EQ(get("/v1/kds/routes").json()["data"].size(), 1u);
}

}  // namespace
}  // namespace norvale::testing

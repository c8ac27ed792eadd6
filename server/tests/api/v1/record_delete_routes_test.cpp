// Deleting a catalogue or floor record over real HTTP: the record the path names is
// deleted once; deleting it again, or an id that never named one, is 404 with the record's
// name and changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalogue_route_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;

struct DeleteCase {
  const char* collection;  // where the record is created
  Json body;               // what it is created with
  const char* itemPath;    // the record's own path, before its id
  const char* missing;     // the message of a record that is not there
};

class RecordDeleteRoutesTest : public CatalogueRoutesFixture {};

TEST_F(RecordDeleteRoutesTest, ARecordIsDeletedOnceAndIsThenNotFound) {
  const std::vector<DeleteCase> cases = {
      {"/v1/products", Json{{"name", "Tea"}}, "/v1/products/", "Product not found"},
      {"/v1/categories", Json{{"name", "Drinks"}}, "/v1/categories/", "Category not found"},
      {"/v1/tables", Json{{"tableNumber", "7"}, {"capacity", 4}}, "/v1/tables/", "Table not found"},
      {"/v1/tables/sections", Json{{"name", "Patio"}}, "/v1/tables/sections/", "Section not found"},
      {"/v1/kds/stations", Json{{"name", "Grill"}}, "/v1/kds/stations/", "Kitchen station not found"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.itemPath);
    const Json made = create(c.collection, c.body);
    const std::string id = made["id"];
    ASSERT_FALSE(id.empty());

    auto unknown = del(std::string(c.itemPath) + "no-such-record");
    EXPECT_EQ(unknown.status, 404) << unknown.body;
    EXPECT_EQ(message(unknown), c.missing);

    auto deleted = del(c.itemPath + id);
    EXPECT_EQ(deleted.status, 200) << deleted.body;

    auto again = del(c.itemPath + id);
    EXPECT_EQ(again.status, 404) << again.body;
    EXPECT_EQ(message(again), c.missing);
  }
}

// A failed delete of a kitchen station leaves the routing rules as they were.
TEST_F(RecordDeleteRoutesTest, AnUnknownStationKeepsEveryRoutingRule) {
  const std::string grill = create("/v1/kds/stations", Json{{"name", "Grill"}})["id"];
  ASSERT_EQ(send("POST", "/v1/kds/routes", Json{{"stationId", grill}, {"productId", "p1"}}).status, 201);
  EXPECT_EQ(del("/v1/kds/stations/no-such-station").status, 404);
  EXPECT_EQ(get("/v1/kds/routes").json()["data"].size(), 1u);
}

}  // namespace
}  // namespace norvale::testing

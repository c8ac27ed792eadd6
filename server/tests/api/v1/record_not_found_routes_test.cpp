// What a route answers over real HTTP for a record its path names that is not there (never
// made, deleted, or another account's), each as its route states it, and the API document
// saying the same. Deletes: products, categories, tables, sections, kitchen stations and
// routing rules answer as deleted, so a caller that deletes twice (or deletes what a sync
// already removed) gets no error; variants and add-ons are refused with the product
// service's own text, vendors and purchases with the store's "record not found". Reads and
// writes: most answer 404 with the record's name; vendors, purchases, expenses, kitchen
// tickets, a shift's close and movements, and the edit of a table or section answer the
// store's "record not found" with their route's status.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/catalogue_route_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;

class RecordNotFoundRoutesTest : public CatalogueRoutesFixture {
 public:
  // For the cases' makers below.
  using CatalogueRoutesFixture::create;
  std::string productId() {
    const Json made = create("/v1/products", Json{{"name", "Tea " + std::to_string(++made_)}, {"price", 500}});
    return made["id"];
  }
  std::string stationId() { return create("/v1/kds/stations", Json{{"name", "Grill"}})["id"]; }
  std::string vendorId() {
    return create("/v1/vendors", Json{{"name", "Mill " + std::to_string(++made_)}, {"phone", "+100"}})["id"];
  }
  // A purchase body of a free-text line, which moves no stock.
  Json purchaseBody(const std::string& vendor) {
    const Json line = {{"productId", "custom-1"}, {"productName", "Ice"}, {"quantity", 1}, {"unitPrice", 100},
                       {"taxRate", 0},            {"taxAmount", 0},       {"total", 100}};
    return {{"purchaseNo", "P-" + std::to_string(++made_)},
            {"vendorId", vendor},
            {"items", Json::array({line})},
            {"subtotal", 100},
            {"taxRate", 0},
            {"taxAmount", 0},
            {"totalAmount", 100},
            {"status", "pending"}};
  }

  int made_ = 0;
};

struct DeleteCase {
  const char* name;
  const char* itemPath;                                           // the record's path, before its id
  std::function<std::string(RecordNotFoundRoutesTest&)> makeOne;  // creates one, gives its id
  const char* deleted;                                            // data.message of a delete
  int unknownStatus;                                              // a record that is not there
  const char* unknownText;                                        // its message
  const char* readPath;  // a list whose answer names the record while it lives; "" for none
};

TEST_F(RecordNotFoundRoutesTest, ARecordThatIsNotThereIsAnsweredAsItsRouteStates) {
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
      {"vendor", "/v1/vendors/", [](auto& t) { return t.vendorId(); }, "Vendor deleted successfully", 400,
       "record not found", "/v1/vendors"},
      {"purchase", "/v1/purchases/",
       [](auto& t) -> std::string { return t.create("/v1/purchases", t.purchaseBody(t.vendorId()))["id"]; },
       "Purchase deleted successfully", 400, "record not found", "/v1/purchases"},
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

// Every route whose path names a record answers an id that names none as its route states
// (status and text), and the API document lists that answer on the operation. The order
// routes' "Order not found" and "Payment not found" are pinned with the order routes.
TEST_F(RecordNotFoundRoutesTest, EveryRouteNamingARecordAnswersAnUnknownOneAsItStates) {
  struct Case {
    const char* method;
    std::string pattern;  // the documented path below /v1; each {parameter} is sent as an unknown id
    Json body;            // a body that reads, so that the record is looked up
    int status;
    std::string text;  // the error's message; for a 200 the data, as JSON
  };
  const Json named = {{"name", "X"}};
  const std::vector<Case> cases = {
      {"GET", "/customers/{id}", nullptr, 404, "Customer not found"},
      {"PUT", "/customers/{id}", named, 404, "Customer not found"},
      {"GET", "/vendors/{id}", nullptr, 404, "record not found"},
      {"PUT", "/vendors/{id}", Json{{"name", "Mill"}, {"phone", "+100"}}, 400, "record not found"},
      {"DELETE", "/vendors/{id}", nullptr, 400, "record not found"},
      {"GET", "/purchases/{id}", nullptr, 404, "record not found"},
      {"PUT", "/purchases/{id}", purchaseBody(vendorId()), 400, "record not found"},
      {"DELETE", "/purchases/{id}", nullptr, 400, "record not found"},
      {"GET", "/expenses/{id}", nullptr, 404, "record not found"},
      {"GET", "/shifts/{id}", nullptr, 404, "shift not found"},
      {"POST", "/shifts/{id}/close", Json{{"closingCash", 0}}, 400, "record not found"},
      {"POST", "/shifts/{id}/cash-movements", Json{{"type", "cash_in"}, {"amount", 1}}, 400, "record not found"},
      {"GET", "/shifts/{id}/cash-movements", nullptr, 400, "record not found"},
      {"GET", "/products/{id}", nullptr, 404, "Product not found"},
      {"PUT", "/products/{id}", named, 404, "Product not found"},
      {"GET", "/products/category/{categoryId}", nullptr, 200, "[]"},
      {"POST", "/products/{productId}/variants", named, 400, "parent product not found"},
      {"PUT", "/products/variants/{id}", named, 404, "Variant not found"},
      {"POST", "/products/{productId}/addons", named, 400, "parent product not found"},
      {"PUT", "/products/addons/{id}", named, 404, "Addon not found"},
      {"GET", "/categories/{id}", nullptr, 404, "Category not found"},
      {"PUT", "/categories/{id}", named, 404, "Category not found"},
      {"GET", "/categories/{id}/products", nullptr, 200, "[]"},
      {"PUT", "/kds/stations/{id}", named, 404, "Kitchen station not found"},
      {"PUT", "/kds/routes/{id}", Json{{"priority", 1}}, 404, "Kitchen routing rule not found"},
      {"PUT", "/kds/tickets/{id}/status", Json{{"status", "ready"}}, 400, "record not found"},
      {"GET", "/tables/sections/{id}", nullptr, 404, "Section not found"},
      {"PUT", "/tables/sections/{id}", named, 500, "record not found"},
      {"GET", "/tables/{id}", nullptr, 404, "Table not found"},
      {"PUT", "/tables/{id}", named, 500, "record not found"},
      {"GET", "/permissions/staff/{staffId}", nullptr, 404, "Staff not found"},
      {"PUT", "/permissions/staff/{staffId}", Json{{"policies", Json::array()}}, 404, "Staff not found"},
      {"GET", "/permissions/staff/{staffId}/effective", nullptr, 404, "Staff not found"},
  };
  const Json paths = server_.get("/v1/swagger/doc.json").json()["paths"];

  for (const Case& c : cases) {
    std::string path = "/v1" + c.pattern;
    for (size_t open; (open = path.find('{')) != std::string::npos;)
      path.replace(open, path.find('}', open) - open + 1, "no-such-record");
    SCOPED_TRACE(std::string(c.method) + " " + path);

    auto r = c.body.is_null() ? server_.request(c.method, path, {}, token("manager")) : send(c.method, path, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.status == 200 ? r.json()["data"].dump() : message(r), c.text) << r.body;

    std::string method = c.method;
    for (char& ch : method) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const Json op = paths.value("/v1" + c.pattern, Json::object()).value(method, Json::object());
    ASSERT_TRUE(op.contains("responses")) << "not in the API document";
    const std::string status = std::to_string(c.status);
    ASSERT_TRUE(op["responses"].contains(status)) << "the document lists no " << status;
    if (c.status != 200) {
      EXPECT_NE(op["responses"][status].value("description", "").find(c.text), std::string::npos)
          << op["responses"][status].dump();
    }
  }
}

// The delete of a station that is not there leaves every routing rule as it was.
TEST_F(RecordNotFoundRoutesTest, AnUnknownStationKeepsEveryRoutingRule) {
  const std::string grill = stationId();
  ASSERT_EQ(send("POST", "/v1/kds/routes", Json{{"stationId", grill}, {"productId", "p1"}}).status, 201);
  EXPECT_EQ(del("/v1/kds/stations/no-such-station").status, 200);
  EXPECT_EQ(get("/v1/kds/routes").json()["data"].size(), 1u);
}

}  // namespace
}  // namespace norvale::testing

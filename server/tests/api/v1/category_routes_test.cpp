// The category routes over real HTTP: the list with live product counts, the tree,
// writes by id, the permission keys and the audit of the changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/audit.h"
#include "model/product.h"
#include "support/catalogue_route_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;

// These tests write through the HTTP routes and then read back over HTTP, so a change is checked
// as stored and not just as answered. The category helper does that read for one id. The database
// is used directly where HTTP gives no way in: to plant a wrong product count, to count rows and
// to read the audit log. Tests use the ids that creation returned, since later steps address
// categories and products by them. The last test also moves the clock, because it reads the audit
// log in order of creation time.
class CategoryRoutesTest : public CatalogueRoutesFixture {
 protected:
  Json category(const std::string& id) {
    auto r = get("/v1/categories/" + id);
    // A failed expectation does not end the helper. The status is reported with the body, and the
    // caller goes on with whatever the answer held.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
};

TEST_F(CategoryRoutesTest, CreateStoresWhatItIsSentAndIsAlwaysActive) {
  // The body asks for isActive false, which creation overrides; an update can switch a category
  // off later.
  Json c = create("/v1/categories", Json{{"name", "Drinks"},
                                         {"isActive", false},
                                         {"displayOrder", 4},
                                         {"description", "Hot and cold"},
                                         {"printer", "Bar"},
                                         {"imageUrl", "https://img.example/d.png"},
                                         {"metadata", {{"colour", "blue"}, {"icon", {{"b", 1}, {"a", 2}}}}}});
  EXPECT_EQ(c["name"], "Drinks");
  EXPECT_EQ(c["licenseId"], 1);
  EXPECT_EQ(c["isActive"], true);
  EXPECT_EQ(c["displayOrder"], 4);
  EXPECT_EQ(c["description"], "Hot and cold");
  EXPECT_EQ(c["printer"], "Bar");
  // The icon keys were sent in the order b, a and are written here in the order a, b.
  EXPECT_EQ(c["metadata"], (Json{{"colour", "blue"}, {"icon", {{"a", 2}, {"b", 1}}}}));
  Json plain = create("/v1/categories", Json{{"name", " "}});  // one blank is a name
  EXPECT_EQ(plain["isActive"], true);
  // Left-out metadata comes back as an empty object, not as null or a missing key.
  EXPECT_EQ(plain["metadata"], Json::object());

  struct Case {
    std::string body;
    std::string message;
  };
  // The refusals come from three places: the name check, the database constraint on the parent,
  // and the reading of the body. A missing name counts the same as an empty one, metadata must be
  // an object and not an array, and the last body lacks its closing brace.
  const std::vector<Case> refusals = {
      {R"({"name": ""})", "category name is required"},
      {R"({})", "category name is required"},
      {R"({"name": "Tea", "parentId": "no-such-category"})", "FOREIGN KEY constraint failed"},
      {R"({"name": 5})", "Invalid request body"},
      {R"({"name": "Tea", "metadata": [1]})", "Invalid request body"},
      {R"({"name": "Tea")", "Invalid request body"},
  };
  for (const auto& c : refusals) {
    // The text goes out as written, which a body that is not valid JSON needs.
    auto r = sendRaw("POST", "/v1/categories", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(message(r), c.message) << c.body;
  }
  // Drinks and the blank name are the two rows, so the six refusals stored nothing.
  EXPECT_EQ(*db::count<model::Category>(server_.db()), 2);
  // Two top-level categories of one name are accepted (no parent never equals another);
  // under one parent the name is taken.
  create("/v1/categories", Json{{"name", "Drinks"}});
  // This Tea succeeds because the earlier attempts at that name were refused before a row was
  // kept.
  create("/v1/categories", Json{{"name", "Tea"}, {"parentId", c["id"]}});
  auto taken = send("POST", "/v1/categories", Json{{"name", "Tea"}, {"parentId", c["id"]}});
  EXPECT_EQ(taken.status, 400);
  // The message lists the columns that clash together: the same account, the same parent and the
  // name Tea.
  EXPECT_EQ(message(taken), "UNIQUE constraint failed: categories.license_id, categories.parent_id, categories.name");
}

TEST_F(CategoryRoutesTest, TheListIsOrderedAndCountsLiveProducts) {
  // Creation order is B, A, C while the display orders are 2, 1, 3, so a list in creation order
  // would fail the checks below.
  const Json b = create("/v1/categories", Json{{"name", "B"}, {"displayOrder", 2}});
  const Json a = create("/v1/categories", Json{{"name", "A"}, {"displayOrder", 1}});
  const Json c = create("/v1/categories", Json{{"name", "C"}, {"displayOrder", 3}});
  const std::string aid = a["id"];
  for (const char* name : {"Tea", "Coffee", "Juice"}) create("/v1/products", Json{{"name", name}, {"categoryId", aid}});
  // The loop above keeps no ids, so the product to delete is looked up by its name.
  const std::string juice = get("/v1/products/search?q=Juice").json()["data"][0]["id"];
  ASSERT_EQ(del("/v1/products/" + juice).status, 200);
  // A stale stored count does not show in the list.
  ASSERT_TRUE(db::updateFields<model::Category>(server_.db(), {db::set("products_count", 40)},
                                                db::where("id = ?", c["id"].get<std::string>())));
  ASSERT_EQ(del("/v1/categories/" + b["id"].get<std::string>()).status, 200);

  // B is deleted, which leaves A and C. A had three products and lost Juice, so its live count is
  // 2.
  auto r = get("/v1/categories", "cashier");
  ASSERT_EQ(r.status, 200) << r.body;
  const Json list = r.json()["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "A");
  EXPECT_EQ(list[0]["productsCount"], 2);
  EXPECT_EQ(list[1]["name"], "C");
  EXPECT_EQ(list[1]["productsCount"], 0);
  // The single read carries the stored count.
  EXPECT_EQ(category(c["id"])["productsCount"], 40);

  auto products = get("/v1/categories/" + aid + "/products");
  ASSERT_EQ(products.status, 200);
  ASSERT_EQ(products.json()["data"].size(), 2u);
  // The named copy keeps the array alive for the whole loop.
  const Json listed = products.json()["data"];
  for (const auto& p : listed) {
    EXPECT_EQ(p["category"]["id"], aid);
    // The listed products bring their category and variants along, but the variants come without
    // stock data.
    EXPECT_FALSE(p["productVariants"][0].contains("inventory"));
  }
  // An unknown category id gives an empty list on this route, not the 404 of the single read.
  EXPECT_EQ(get("/v1/categories/none/products").json()["data"], Json::array());
}

TEST_F(CategoryRoutesTest, UpdateMovesAndReplacesOnlyWhatItSends) {
  const Json food = create("/v1/categories", Json{{"name", "Food"}});
  const Json drinks = create("/v1/categories", Json{{"name", "Drinks"}});
  const Json tea = create("/v1/categories",
                          Json{{"name", "Tea"}, {"parentId", food["id"]}, {"printer", "Kitchen"}, {"displayOrder", 5}});
  const std::string id = tea["id"];

  // Name, printer and display order are not sent and must keep the values given at creation.
  auto r = send("PUT", "/v1/categories/" + id,
                Json{{"parentId", drinks["id"]}, {"description", nullptr}, {"isActive", false}});
  ASSERT_EQ(r.status, 200) << r.body;
  Json saved = r.json()["data"];
  EXPECT_EQ(saved["parentId"], drinks["id"]);
  // The answer may leave the parent object out, but it must not show Food, the parent from before
  // the move.
  EXPECT_FALSE(saved.contains("parent") && saved["parent"]["id"] == food["id"]) << saved.dump();
  EXPECT_EQ(saved["name"], "Tea");
  EXPECT_EQ(saved["printer"], "Kitchen");
  EXPECT_EQ(saved["displayOrder"], 5);
  EXPECT_EQ(saved["isActive"], false);

  // The move is read back from three sides: the parent of Tea, the children of Drinks and the
  // children of Food.
  Json stored = category(id);
  EXPECT_EQ(stored["parent"]["id"], drinks["id"]);
  EXPECT_EQ(stored["isActive"], false);
  ASSERT_EQ(category(drinks["id"])["categories"].size(), 1u);
  EXPECT_EQ(category(drinks["id"])["categories"][0]["id"], id);
  const Json emptied = category(food["id"]);
  // A category without children may show an empty list or no key; both pass.
  EXPECT_TRUE(!emptied.contains("categories") || emptied["categories"].empty()) << emptied.dump();

  EXPECT_EQ(send("PUT", "/v1/categories/" + id, Json{{"metadata", {{"k", 1}}}}).json()["data"]["metadata"],
            (Json{{"k", 1}}));
  // Leaving the name out keeps it, but sending it empty is refused as in creation.
  auto blank = send("PUT", "/v1/categories/" + id, Json{{"name", ""}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(message(blank), "category name is required");
  auto broken = sendRaw("PUT", "/v1/categories/" + id, "{");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(message(broken), "Invalid request body");
  // The category is read before the body: an unknown id is 404 even with a broken body.
  auto missing = sendRaw("PUT", "/v1/categories/no-such-category", "{");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(message(missing), "Category not found");
  auto missingRead = get("/v1/categories/no-such-category");
  EXPECT_EQ(missingRead.status, 404);
  EXPECT_EQ(message(missingRead), "Category not found");
}

TEST_F(CategoryRoutesTest, DeletionKeepsTheProductsPointingAtTheCategory) {
  const Json drinks = create("/v1/categories", Json{{"name", "Drinks"}});
  const std::string id = drinks["id"];
  const Json tea = create("/v1/products", Json{{"name", "Tea"}, {"categoryId", id}});

  auto r = del("/v1/categories/" + id);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["data"]["message"], "Category deleted successfully");
  EXPECT_EQ(get("/v1/categories").json()["data"], Json::array());
  EXPECT_EQ(get("/v1/categories/" + id).status, 404);

  auto products = get("/v1/products").json()["data"];
  ASSERT_EQ(products.size(), 1u);
  // The reference is not cleared, so the product now names a category that reads as 404.
  EXPECT_EQ(products[0]["categoryId"], id);
}

TEST_F(CategoryRoutesTest, KeysAndAudit) {
  const Json c = create("/v1/categories", Json{{"name", "Drinks"}});
  const std::string id = c["id"];
  struct Case {
    std::string method, path, as;
    int status;
  };
  // The order of the cases matters, because the expected audit entries below follow it.
  const std::vector<Case> cases = {
      {"GET", "/v1/categories", "cashier", 200},
      {"GET", "/v1/categories/" + id, "cashier", 200},
      {"GET", "/v1/categories/" + id + "/products", "cashier", 200},
      {"GET", "/v1/categories", "rider", 403},
      {"POST", "/v1/categories", "cashier", 403},
      {"PUT", "/v1/categories/" + id, "cashier", 403},
      {"DELETE", "/v1/categories/" + id, "cashier", 403},
      {"PUT", "/v1/categories/" + id, "stock", 200},
  };
  for (const auto& k : cases) {
    // A second between requests gives the audit rows different creation times. With equal times
    // the sort below would not fix their order.
    clock_.advanceSeconds(1);
    auto r = send(k.method, k.path, Json{{"name", "Drinks"}}, k.as);
    EXPECT_EQ(r.status, k.status) << k.method << " " << k.path << " as " << k.as << ": " << r.body;
  }
  auto logged = db::find<model::AuditLog>(server_.db(), db::Query{.order = "created_at ASC"});
  ASSERT_TRUE(logged);
  std::vector<std::string> audited;
  for (const auto& a : *logged) {
    // Sign-ins are logged as well and are left out of the comparison.
    if (a.route == "/v1/auth/login") continue;
    EXPECT_EQ(a.resource, "categories");
    audited.push_back(a.method + " " + a.route + " " + std::to_string(a.statusCode));
  }
  // The four reads leave no entry, not even the rider's refused one. The creation and the four
  // writes do, refusals included, and the route is logged as its pattern with :id in place of the
  // real id.
  const std::vector<std::string> expected = {"POST /v1/categories 201", "POST /v1/categories 403",
                                             "PUT /v1/categories/:id 403", "DELETE /v1/categories/:id 403",
                                             "PUT /v1/categories/:id 200"};
  EXPECT_EQ(audited, expected);
}

}  // namespace
}  // namespace norvale::testing

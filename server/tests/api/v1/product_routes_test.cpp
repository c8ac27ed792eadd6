// The product routes over real HTTP: products with their default variant and stock,
// variants, add-ons, the permission key of every route and the audit of the changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/audit.h"
#include "model/product.h"
#include "support/catalogue_route_fixture.h"

namespace norvale::testing {
namespace {

using db::Json;

// Drives the product routes over HTTP and checks each change in the answer, in a later read and,
// for stock, in the movements booked. Price, stock, unit and barcode sent with a product land on
// its default variant, which is why most tests go through defaultVariant. The helpers
// createProduct, product and update are for requests that should succeed; refusals are sent
// directly so that their status and message can be checked. The last tests cover which role may
// call which route, what is audited, and the published API description.
class ProductRoutesTest : public CatalogueRoutesFixture {
 protected:
  Json createProduct(const Json& body) { return create("/v1/products", body); }
  // Reads the product afresh, so a test can compare what is stored with what a write answered.
  Json product(const std::string& id) {
    auto r = get("/v1/products/" + id);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  // For edits that must succeed: it expects 200 and returns the product as the answer shows it.
  Json update(const std::string& id, const Json& body) {
    auto r = send("PUT", "/v1/products/" + id, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  // Takes the product's JSON from a create, an edit or a read alike, and returns the first variant
  // flagged as default. With none flagged the result is null.
  static Json defaultVariant(const Json& p) {
    for (const auto& v : p["productVariants"]) {
      if (v["isDefault"].get<bool>()) return v;
    }
    return Json();
  }
  // Oldest first, with the id deciding between equal times. That need not be the order of booking,
  // so a test that wants one certain movement picks it by its reference.
  std::vector<model::InventoryMovement> movements() {
    return *db::find<model::InventoryMovement>(server_.db(), db::Query{.order = "created_at ASC, id ASC"});
  }
};

TEST_F(ProductRoutesTest, ACreatedProductComesWithItsDefaultVariantAndOpeningStock) {
  // Amounts are sent as whole numbers and stored unchanged, without the scaling that a spreadsheet
  // import applies. The padded mode, unit and barcode are there to show the trimming.
  auto r = send("POST", "/v1/products",
                Json{{"name", "Green tea"},
                     {"price", 350},
                     {"basePrice", 300},
                     {"costPrice", 120},
                     {"inventoryMode", "  TRACK "},
                     {"stock", 5},
                     {"minStockAlert", 2},
                     {"unit", " cup "},
                     {"barcode", " 4006381333931 "},
                     {"imageUrl", "https://img.example/tea.png"},
                     {"metadata", {{"origin", "Kenya"}, {"brand", {{"z", 1}, {"a", 2}}}}}});
  ASSERT_EQ(r.status, 201) << r.body;
  const Json p = r.json()["data"];
  EXPECT_EQ(p["name"], "Green tea");
  EXPECT_EQ(p["licenseId"], 1);
  EXPECT_EQ(p["basePrice"], 300);
  // The mode is trimmed and put in lower case before it is stored: "  TRACK " becomes "track". The
  // trackInventory flag then follows from it.
  EXPECT_EQ(p["inventoryMode"], "track");
  EXPECT_EQ(p["trackInventory"], true);
  EXPECT_EQ(p["isActive"], true);
  EXPECT_EQ(p["imageUrl"], "https://img.example/tea.png");
  // The metadata is sent as an object and comes back as a string. Its keys are sorted at every
  // level: brand before origin, and a before z inside brand.
  EXPECT_EQ(p["metadata"], R"({"brand":{"a":2,"z":1},"origin":"Kenya"})");
  EXPECT_TRUE(p["categoryId"].is_null());
  // The answer to a create shows missing add-ons as null, not as an empty array.
  EXPECT_TRUE(p["productAddons"].is_null());
  ASSERT_EQ(p["productVariants"].size(), 1u);
  const Json v = p["productVariants"][0];
  EXPECT_EQ(v["name"], "Default");
  EXPECT_EQ(v["isDefault"], true);
  EXPECT_EQ(v["isActive"], true);
  EXPECT_EQ(v["sellingPrice"], 350);
  EXPECT_EQ(v["costPrice"], 120);
  EXPECT_EQ(v["unit"], "cup");
  EXPECT_EQ(v["barcode"], "4006381333931");
  EXPECT_EQ(v["inventory"]["stock"], 5);
  EXPECT_EQ(v["inventory"]["minStockAlert"], 2);
  auto m = movements();
  // The opening stock is booked as one movement over the full amount, from 0 to 5, with a
  // reference that names the product.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].quantity, 5);
  EXPECT_EQ(m[0].reference, "product-create:" + p["id"].get<std::string>());

  // The stored product reads back the same way.
  const Json stored = product(p["id"]);
  EXPECT_EQ(defaultVariant(stored)["inventory"]["stock"], 5);
  EXPECT_EQ(stored["metadata"], p["metadata"]);
}

TEST_F(ProductRoutesTest, InventoryModeAndBodyShapes) {
  struct Case {
    Json body;
    int status;
    std::string mode;  // or the error message
    bool track;
  };
  // A mode that is not blank wins over trackInventory, as D shows, and a blank one counts as not
  // sent, as C shows. With neither key the mode is "inherit". A price of 12.5 fails when the body
  // is read, since amounts must be whole numbers, while -1 is read and then refused by its own
  // rule.
  const std::vector<Case> cases = {
      {{{"name", "A"}}, 201, "inherit", false},
      {{{"name", "B"}, {"trackInventory", true}}, 201, "track", true},
      {{{"name", "C"}, {"trackInventory", true}, {"inventoryMode", "  "}}, 201, "track", true},
      {{{"name", "D"}, {"trackInventory", true}, {"inventoryMode", "Ignore"}}, 201, "ignore", false},
      {{{"name", "E"}, {"inventoryMode", "inherit"}}, 201, "inherit", false},
      {{{"name", "F"}, {"inventoryMode", "count"}}, 400, "invalid inventory mode", false},
      {{{"name", "G"}, {"price", 12.5}}, 400, "Invalid request body", false},
      {{{"name", "H"}, {"metadata", "not an object"}}, 400, "Invalid request body", false},
      {{{"name", ""}}, 400, "product name is required", false},
      {{{"name", "I"}, {"basePrice", -1}}, 400, "base price must be non-negative", false},
      {{{"name", "J"}, {"price", -1}}, 400, "selling price must be non-negative", false},
      {{{"name", "K"}, {"categoryId", "no-such-category"}}, 400, "FOREIGN KEY constraint failed", false},
  };
  for (const auto& c : cases) {
    auto r = send("POST", "/v1/products", c.body);
    // Fatal, because the branches below read different parts of the answer depending on the
    // status, and the counts at the end need every case to have gone as planned.
    ASSERT_EQ(r.status, c.status) << c.body.dump() << " " << r.body;
    if (c.status == 201) {
      EXPECT_EQ(r.json()["data"]["inventoryMode"], c.mode) << c.body.dump();
      EXPECT_EQ(r.json()["data"]["trackInventory"], c.track) << c.body.dump();
      EXPECT_EQ(r.json()["data"]["metadata"], "{}");
      // Without stock or a low-stock level the default variant has no stock record.
      EXPECT_FALSE(r.json()["data"]["productVariants"][0].contains("inventory")) << r.body;
    } else {
      // For a refused case the mode field holds the expected message, which must match in full.
      EXPECT_EQ(message(r), c.mode) << c.body.dump();
    }
  }
  // An unclosed object is not JSON at all, so it cannot be built as a Json value and is sent as
  // raw text.
  EXPECT_EQ(sendRaw("POST", "/v1/products", "{").status, 400);
  // Nothing of a refused create is stored.
  EXPECT_EQ(*db::count<model::Product>(server_.db()), 5);
  // Products A to E were accepted, with one default variant each. K fails only on its category,
  // yet neither its product nor a variant of it remains.
  EXPECT_EQ(*db::count<model::ProductVariant>(server_.db()), 5);
}

TEST_F(ProductRoutesTest, AnEditChangesOnlyWhatItSends) {
  // Gives the variant a value in every field that the edits below could disturb by accident.
  const Json created =
      createProduct(Json{{"name", "Tea"}, {"price", 300}, {"barcode", "111"}, {"unit", "cup"}, {"stock", 5}});
  const std::string id = created["id"];
  const Json before = defaultVariant(created);

  // Only a price: the default variant's selling price, nothing else.
  Json p = update(id, Json{{"price", 420}});
  Json v = defaultVariant(p);
  EXPECT_EQ(v["sellingPrice"], 420);
  // The same id shows that the variant was changed in place and not replaced by a new one.
  EXPECT_EQ(v["id"], before["id"]);
  EXPECT_EQ(v["barcode"], "111");
  EXPECT_EQ(v["unit"], "cup");
  EXPECT_EQ(v["inventory"]["stock"], 5);
  EXPECT_EQ(p["name"], "Tea");
  EXPECT_EQ(p["inventoryMode"], "inherit");
  // Only the opening stock has been booked; a change of price moves nothing.
  EXPECT_EQ(movements().size(), 1u);

  // The inventory mode follows either key; trackInventory alone decides between track and inherit.
  EXPECT_EQ(update(id, Json{{"trackInventory", true}})["inventoryMode"], "track");
  // Switching tracking off returns the product to "inherit", not to "ignore".
  p = update(id, Json{{"trackInventory", false}});
  EXPECT_EQ(p["inventoryMode"], "inherit");
  EXPECT_EQ(p["trackInventory"], false);
  // When both keys are sent the mode decides, in any case of letters, although trackInventory says
  // the opposite.
  EXPECT_EQ(update(id, Json{{"inventoryMode", "IGNORE"}, {"trackInventory", true}})["inventoryMode"], "ignore");
  // Sent directly, because update expects a 200.
  auto bad = send("PUT", "/v1/products/" + id, Json{{"inventoryMode", "sometimes"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(message(bad), "invalid inventory mode");

  // A blank unit leaves the unit; a blank barcode removes it; nulls change nothing.
  p = update(id, Json{{"unit", "  "}, {"barcode", "  "}, {"name", nullptr}, {"isActive", false}});
  v = defaultVariant(p);
  EXPECT_EQ(v["unit"], "cup");
  // A removed barcode may be left out of the answer or be given as null; both pass.
  EXPECT_FALSE(v.contains("barcode") && !v["barcode"].is_null()) << v.dump();
  EXPECT_EQ(p["name"], "Tea");
  EXPECT_EQ(p["isActive"], false);

  // Stock: the difference is booked once; the low-stock level is written without a movement.
  p = update(id, Json{{"stock", 8}, {"minStockAlert", 3}});
  EXPECT_EQ(defaultVariant(p)["inventory"]["stock"], 8);
  EXPECT_EQ(defaultVariant(p)["inventory"]["minStockAlert"], 3);
  // Sets the stock to the value it already has. The difference is 0, so no movement is booked and
  // the count below stays at two.
  update(id, Json{{"stock", 8}});
  auto m = movements();
  ASSERT_EQ(m.size(), 2u);
  // The two movements may come in either order, so the edit is recognised by its reference.
  const auto& edit = m[0].reference == "product-edit:" + id ? m[0] : m[1];
  // The movement holds the difference, 8 less the opening 5, and not the new stock.
  EXPECT_EQ(edit.quantity, 3);
  EXPECT_EQ(edit.reference, "product-edit:" + id);
  EXPECT_EQ(edit.note, "product stock adjustment");

  // A refused edit keeps the stored product.
  auto refused = send("PUT", "/v1/products/" + id, Json{{"name", "Renamed"}, {"stock", -3}});
  EXPECT_EQ(refused.status, 400);
  // The message ends with the id of the default variant, the one whose stock the edit would have
  // set.
  EXPECT_EQ(message(refused), "insufficient stock for variant " + defaultVariant(product(id))["id"].get<std::string>());
  // The new name was acceptable by itself, but it came in the same request as the refused stock.
  // An edit is stored as a whole or not at all.
  EXPECT_EQ(product(id)["name"], "Tea");
  EXPECT_EQ(defaultVariant(product(id))["inventory"]["stock"], 8);
}

// A stock below 0 sent with a product is refused for what it is ("insufficient stock for
// variant" and the variant's id), not as a sale beyond the stock on hand, and leaves nothing
// stored; a store that allows negative stock takes it.
TEST_F(ProductRoutesTest, AStockBelowZeroIsRefusedUnlessTheStoreAllowsNegativeStock) {
  struct Case {
    const char* allowNegative;  // the store's allow_negative_inventory
    int createStatus;
    int editStatus;
  };
  // The same two requests run under both settings. A create answers 201 and an edit 200 when they
  // succeed, hence the two status fields.
  const Case cases[] = {{"false", 400, 400}, {"true", 201, 200}};
  constexpr std::string_view kRefusal = "insufficient stock for variant ";
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowNegative);
    // The setting must be in place before the requests of this round. Both rounds share one
    // database, so each sets its own value.
    ASSERT_TRUE(config::UpdateConfig(server_.db(), "allow_negative_inventory", c.allowNegative));
    // The number keeps the names of the two rounds apart, as the products of the first are still
    // there in the second.
    const std::string name = "Neg " + std::to_string(++round);
    // Taken before the create, as the mark against which a refused one must leave no trace.
    const std::size_t before = get("/v1/products").json()["data"].size();

    auto made = send("POST", "/v1/products", Json{{"name", name}, {"price", 100}, {"inventoryMode", "track"}, {"stock", -1}});
    EXPECT_EQ(made.status, c.createStatus) << made.body;
    if (c.createStatus == 201) {
      // An opening stock of -1 is stored as it is, not raised to 0.
      EXPECT_EQ(defaultVariant(made.json()["data"])["inventory"]["stock"], -1);
    } else {
      // The variant's id is that of the row the refused create did not keep.
      EXPECT_TRUE(message(made).starts_with(kRefusal) && message(made).size() > kRefusal.size()) << made.body;
      EXPECT_EQ(get("/v1/products").json()["data"].size(), before) << "a refused create stores nothing";
    }

    // Starts from a valid stock in both rounds, so that the edit is tested apart from the create.
    const std::string id = createProduct(Json{{"name", name + " kept"}, {"price", 100}, {"stock", 4}})["id"];
    auto edited = send("PUT", "/v1/products/" + id, Json{{"stock", -2}});
    EXPECT_EQ(edited.status, c.editStatus) << edited.body;
    if (c.editStatus != 200) {
      // Here the product exists and its variant's id can be read back, so the whole message is
      // compared.
      EXPECT_EQ(message(edited), std::string(kRefusal) + defaultVariant(product(id))["id"].get<std::string>());
    }
    // The stock sent is the new level and not a change: 4 edited to -2 gives -2, not 2. After a
    // refusal the 4 stands.
    EXPECT_EQ(defaultVariant(product(id))["inventory"]["stock"], c.editStatus == 200 ? -2 : 4);
  }
}

TEST_F(ProductRoutesTest, AnEditMovesCategoriesAndGivesAProductWithoutDefaultOne) {
  const Json drinks = create("/v1/categories", Json{{"name", "Drinks"}});
  const Json snacks = create("/v1/categories", Json{{"name", "Snacks"}});
  // Has a base price but no selling price, so that 250 further down can only have come from the
  // base price.
  const Json p = createProduct(Json{{"name", "Tea"}, {"categoryId", drinks["id"]}, {"basePrice", 250}});
  const std::string id = p["id"];

  Json moved = update(id, Json{{"categoryId", snacks["id"]}});
  EXPECT_EQ(moved["categoryId"], snacks["id"]);
  // The answer embeds the new category as well as its id; both must have changed.
  EXPECT_EQ(moved["category"]["id"], snacks["id"]);
  // A category's count follows the move at once: the old one drops to 0 and the new one rises to
  // 1.
  EXPECT_EQ(get("/v1/categories/" + drinks["id"].get<std::string>()).json()["data"]["productsCount"], 0);
  EXPECT_EQ(get("/v1/categories/" + snacks["id"].get<std::string>()).json()["data"]["productsCount"], 1);

  // An empty id does not take the product out of its category. It is treated as an id like any
  // other, and the database refuses it because no category has it.
  auto empty = send("PUT", "/v1/products/" + id, Json{{"categoryId", ""}});
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(message(empty), "FOREIGN KEY constraint failed");

  // Without a default variant, an edit adds one at the product's base price.
  const std::string variantId = defaultVariant(moved)["id"];
  // Taking the flag away leaves the product without a default, because no other variant is there
  // to take it over.
  ASSERT_EQ(send("PUT", "/v1/products/variants/" + variantId, Json{{"isDefault", false}}).status, 200);
  // Only a stock is sent, and a stock needs a default variant to hold it, so the edit has to
  // create one.
  Json grown = update(id, Json{{"stock", 6}});
  // The former default stays as an ordinary variant beside the new one.
  ASSERT_EQ(grown["productVariants"].size(), 2u);
  const Json added = defaultVariant(grown);
  EXPECT_NE(added["id"], variantId);
  EXPECT_EQ(added["name"], "Default");
  EXPECT_EQ(added["sellingPrice"], 250);
  EXPECT_EQ(added["inventory"]["stock"], 6);
}

TEST_F(ProductRoutesTest, ReadsListsAndDeletion) {
  const Json cat = create("/v1/categories", Json{{"name", "Drinks"}});
  const Json tea = createProduct(Json{{"name", "Green tea"}, {"categoryId", cat["id"]}});
  createProduct(Json{{"name", "Black tea"}});
  createProduct(Json{{"name", "Coffee 100%"}, {"categoryId", cat["id"]}});

  // Sorts the names before they are compared, so these checks cover which products are listed and
  // not their order.
  auto names = [](const HttpResult& r) {
    std::vector<std::string> out;
    const Json data = r.json()["data"];
    for (const auto& p : data) out.push_back(p["name"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(get("/v1/products")), (Names{"Black tea", "Coffee 100%", "Green tea"}));
  // The search ignores case and finds the text anywhere in the name: "TEA" matches "Green tea".
  EXPECT_EQ(names(get("/v1/products/search?q=TEA")), (Names{"Black tea", "Green tea"}));
  // Text and category narrow the result together. "Black tea" matches the text but has no
  // category.
  EXPECT_EQ(names(get("/v1/products/search?q=tea&categoryId=" + cat["id"].get<std::string>())), (Names{"Green tea"}));
  // The server decodes %25 to a single percent sign, which matches all three names and not just
  // "Coffee 100%".
  EXPECT_EQ(names(get("/v1/products/search?q=%25")), (Names{"Black tea", "Coffee 100%", "Green tea"}));
  EXPECT_EQ(names(get("/v1/products/search")), (Names{"Black tea", "Coffee 100%", "Green tea"}));
  EXPECT_EQ(names(get("/v1/products/category/" + cat["id"].get<std::string>())), (Names{"Coffee 100%", "Green tea"}));
  // An unknown category gives an empty list, not a 404 as an unknown product does.
  EXPECT_EQ(get("/v1/products/category/none").json()["data"], Json::array());

  auto missing = get("/v1/products/no-such-product");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(message(missing), "Product not found");
  auto missingPut = send("PUT", "/v1/products/no-such-product", Json{{"name", "X"}});
  EXPECT_EQ(missingPut.status, 404);
  EXPECT_EQ(message(missingPut), "Product not found");

  const std::string id = tea["id"];
  auto r = del("/v1/products/" + id);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["message"], "Product deleted successfully");
  EXPECT_EQ(get("/v1/products/" + id).status, 404);
  // The deleted product is gone from the list as well as from the read by id.
  EXPECT_EQ(names(get("/v1/products")), (Names{"Black tea", "Coffee 100%"}));
}

TEST_F(ProductRoutesTest, VariantsAndAddons) {
  const Json p = createProduct(Json{{"name", "Tea"}});
  const std::string base = "/v1/products/" + p["id"].get<std::string>();

  // A new variant is stored active and with "pcs" whatever it is sent with.
  Json v = create(base + "/variants", Json{{"name", "Large"},
                                           {"sellingPrice", 500},
                                           {"isActive", false},
                                           {"isDefault", true},
                                           {"barcode", ""},
                                           {"unitValue", 2}});
  EXPECT_EQ(v["isActive"], true);
  EXPECT_EQ(v["unit"], "pcs");
  // An empty barcode is kept here as an empty string, whereas an edit of the product with a blank
  // one removes it.
  EXPECT_EQ(v["barcode"], "");
  EXPECT_EQ(v["productId"], p["id"]);
  // It took the default flag from the product's first variant.
  Json stored = product(p["id"]);
  // The new variant is now the one found as default, although the product came with a default of
  // its own.
  EXPECT_EQ(defaultVariant(stored)["id"], v["id"]);
  EXPECT_EQ(stored["productVariants"].size(), 2u);

  struct Refusal {
    Json body;
    std::string message;
  };
  // The first refusal follows from the variant above: its empty barcode is a stored value, so a
  // second empty one breaks the unique constraint. The unit value must be above zero, while prices
  // may be zero. A price sent as text fails when the body is read.
  const std::vector<Refusal> refusals = {
      {{{"name", "Small"}, {"barcode", ""}}, "UNIQUE constraint failed: product_variants.barcode"},
      {{{"name", " "}}, "variant name is required"},
      {{{"name", "Small"}, {"discountPrice", -1}}, "discount price must be non-negative"},
      {{{"name", "Small"}, {"unitValue", 0}}, "unit value must be greater than zero"},
      {{{"name", "Small"}, {"sellingPrice", "5"}}, "Invalid request body"},
  };
  for (const auto& c : refusals) {
    auto r = send("POST", base + "/variants", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(message(r), c.message) << c.body.dump();
  }
  // The parent is checked by the handler itself, so the message is its own and not the database's
  // foreign key error.
  auto orphan = send("POST", "/v1/products/no-such-product/variants", Json{{"name", "X"}});
  EXPECT_EQ(message(orphan), "parent product not found");

  const std::string vid = v["id"];
  // Unlike the create, an edit takes isActive and the unit as sent. An empty unit is stored as
  // empty here, where the product's edit would have left the old one.
  auto changed = send("PUT", "/v1/products/variants/" + vid, Json{{"isActive", false}, {"unit", ""}, {"sku", "L-1"}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["data"]["isActive"], false);
  EXPECT_EQ(changed.json()["data"]["unit"], "");
  EXPECT_EQ(changed.json()["data"]["sku"], "L-1");
  // Not part of the edit, so the price from the create must survive it.
  EXPECT_EQ(changed.json()["data"]["sellingPrice"], 500);
  EXPECT_EQ(message(send("PUT", "/v1/products/variants/" + vid, Json{{"costPrice", -1}})),
            "cost price must be non-negative");
  auto ghost = send("PUT", "/v1/products/variants/no-such-variant", Json{{"name", "X"}});
  EXPECT_EQ(ghost.status, 404);
  EXPECT_EQ(message(ghost), "Variant not found");

  // Add-ons.
  Json a = create(base + "/addons", Json{{"name", "Milk"}, {"price", 50}, {"isActive", false}, {"displayOrder", 2}});
  // Like a variant, an add-on is stored active whatever it is sent with.
  EXPECT_EQ(a["isActive"], true);
  EXPECT_EQ(a["price"], 50);
  EXPECT_EQ(message(send("POST", base + "/addons", Json{{"name", "Sugar"}, {"price", -1}})),
            "addon price must be non-negative");
  const std::string aid = a["id"];
  auto addon = send("PUT", "/v1/products/addons/" + aid, Json{{"price", 75}, {"description", "Oat"}});
  ASSERT_EQ(addon.status, 200) << addon.body;
  EXPECT_EQ(addon.json()["data"]["price"], 75);
  // The name was not sent with the edit and stays.
  EXPECT_EQ(addon.json()["data"]["name"], "Milk");
  EXPECT_EQ(addon.json()["data"]["description"], "Oat");
  EXPECT_EQ(message(send("PUT", "/v1/products/addons/no-such-addon", Json{{"name", "X"}})), "Addon not found");
  // One add-on: the refused "Sugar" left nothing behind.
  EXPECT_EQ(product(p["id"])["productAddons"].size(), 1u);

  // Deletion.
  auto gone = del("/v1/products/variants/" + vid);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.json()["data"]["message"], "Variant deleted successfully");
  // Deleting a second time is an error with status 400, while an edit of an unknown variant
  // answers 404.
  auto again = del("/v1/products/variants/" + vid);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(message(again), "variant not found");
  EXPECT_EQ(del("/v1/products/addons/" + aid).json()["data"]["message"], "Addon deleted successfully");
  EXPECT_EQ(message(del("/v1/products/addons/" + aid)), "addon not found");
  stored = product(p["id"]);
  // What is left is the variant that came with the product; deleting one variant leaves the others
  // alone.
  EXPECT_EQ(stored["productVariants"].size(), 1u);
  // Read back after the deletion, the add-ons are an empty array, where the answer to a create
  // gives null.
  EXPECT_EQ(stored["productAddons"], Json::array());
}

TEST_F(ProductRoutesTest, KeysAndAudit) {
  const Json p = createProduct(Json{{"name", "Tea"}});
  const std::string id = p["id"];
  clock_.advanceSeconds(1);

  struct Case {
    std::string method, path, as;
    int status;
  };
  // Cashiers may read but not write, riders may not even read, and the stock role may edit a
  // product. The id x belongs to nothing, yet those requests expect 403 and not a 404: the
  // permission is checked before the record is looked up.
  const std::vector<Case> cases = {
      {"GET", "/v1/products", "cashier", 200},
      {"GET", "/v1/products/search?q=t", "cashier", 200},
      {"GET", "/v1/products/" + id, "cashier", 200},
      {"GET", "/v1/products/category/x", "cashier", 200},
      {"GET", "/v1/products", "rider", 403},
      {"POST", "/v1/products", "cashier", 403},
      {"PUT", "/v1/products/" + id, "cashier", 403},
      {"DELETE", "/v1/products/" + id, "cashier", 403},
      {"POST", "/v1/products/" + id + "/variants", "cashier", 403},
      {"PUT", "/v1/products/variants/x", "cashier", 403},
      {"DELETE", "/v1/products/variants/x", "cashier", 403},
      {"POST", "/v1/products/" + id + "/addons", "cashier", 403},
      {"PUT", "/v1/products/addons/x", "cashier", 403},
      {"DELETE", "/v1/products/addons/x", "cashier", 403},
      {"POST", "/v1/products/import", "cashier", 403},
      {"PUT", "/v1/products/" + id, "stock", 200},
  };
  for (const auto& c : cases) {
    // Every request carries the same body. The last case gives the product the name it already
    // has, so that edit succeeds without renaming anything.
    auto r = send(c.method, c.path, Json{{"name", "Tea"}}, c.as);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " as " << c.as << ": " << r.body;
  }
  // Sent without a token. Not being signed in is a 401, while being signed in without the
  // permission is a 403.
  EXPECT_EQ(server_.get("/v1/products").status, 401);

  // The import is keyed products.import: the inventory role may import, and a body
  // that is not a multipart form then gets the handler's answer.
  auto import = send("POST", "/v1/products/import", Json::object(), "stock");
  // A 400 and not a 403 shows that this role got past the permission check and reached the
  // handler.
  EXPECT_EQ(import.status, 400) << import.body;
  EXPECT_EQ(message(import), "File is required");

  // Writes are audited with their route and resource; reads are not.
  auto logged = db::find<model::AuditLog>(server_.db(), db::Query{.order = "created_at ASC"});
  ASSERT_TRUE(logged);
  std::vector<std::string> audited;
  for (const auto& a : *logged) {
    // The fixture's sign-ins are in the same log under other routes and would fail the resource
    // check.
    if (!a.route.starts_with("/v1/products")) continue;  // sign-in
    EXPECT_EQ(a.resource, "products") << a.route;
    EXPECT_NE(a.method, "GET") << a.route;
    // The log keeps the route's pattern and not the path requested, so the entries below contain
    // :id in place of a real id.
    audited.push_back(a.method + " " + a.route + " " + std::to_string(a.statusCode));
  }
  // Only the presence of each entry is checked, so neither the order nor further entries matter.
  EXPECT_NE(std::find(audited.begin(), audited.end(), "POST /v1/products 201"), audited.end());
  EXPECT_NE(std::find(audited.begin(), audited.end(), "PUT /v1/products/:id 200"), audited.end());
  // Requests turned away for lack of permission are audited too, with their 403, and so is the
  // failed import with its 400 below.
  EXPECT_NE(std::find(audited.begin(), audited.end(), "DELETE /v1/products/addons/:id 403"), audited.end());
  EXPECT_NE(std::find(audited.begin(), audited.end(), "POST /v1/products/import 400"), audited.end());
}

TEST_F(ProductRoutesTest, TheRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  // The description writes parameters in braces, as {id}, where the audit log has :id. The
  // category routes are included because they belong to the same catalogue.
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/v1/products", "get"},
                                                        {"/v1/products", "post"},
                                                        {"/v1/products/search", "get"},
                                                        {"/v1/products/{id}", "get"},
                                                        {"/v1/products/{id}", "put"},
                                                        {"/v1/products/{id}", "delete"},
                                                        {"/v1/products/category/{categoryId}", "get"},
                                                        {"/v1/products/{productId}/variants", "post"},
                                                        {"/v1/products/variants/{id}", "put"},
                                                        {"/v1/products/variants/{id}", "delete"},
                                                        {"/v1/products/{productId}/addons", "post"},
                                                        {"/v1/products/addons/{id}", "put"},
                                                        {"/v1/products/addons/{id}", "delete"},
                                                        {"/v1/products/import", "post"},
                                                        {"/v1/categories", "get"},
                                                        {"/v1/categories", "post"},
                                                        {"/v1/categories/{id}", "get"},
                                                        {"/v1/categories/{id}", "put"},
                                                        {"/v1/categories/{id}", "delete"},
                                                        {"/v1/categories/{id}/products", "get"}}) {
    // The path is tested first, so the method is looked up only under a path that exists.
    EXPECT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
  }
  // The import must be described as taking a form and nothing else, since it answers a JSON body
  // with "File is required".
  EXPECT_EQ(paths["/v1/products/import"]["post"]["consumes"], Json::array({"multipart/form-data"}));
  // Checks one definition each for the import's answer, a create and an edit, by the names under
  // which they are published.
  EXPECT_TRUE(doc.json()["definitions"].contains("dto.ProductImportResponse"));
  EXPECT_TRUE(doc.json()["definitions"].contains("dto.CreateProductRequest"));
  EXPECT_TRUE(doc.json()["definitions"].contains("dto.UpdateCategoryRequest"));
}

}  // namespace
}  // namespace norvale::testing

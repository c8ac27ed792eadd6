// The purchase routes over real HTTP: checks and refusals, the answer's form, the
// creator taken from the session, and above all the stock: a received purchase adds
// its rounded quantities once, and edits and deletions leave the stock right.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "docs/openapi.h"
#include "model/audit.h"
#include "model/finance.h"
#include "support/auth_fixtures.h"
#include "support/catalogue_fixtures.h"
#include "support/test_server.h"
#include "support/time_form.h"

namespace norvale::testing {
namespace {

using db::Json;

// One row of inventory_movements. movements() fills it by position, so the fields must keep the
// order of the columns in that SELECT: type, quantity, reference, note, created_by.
struct Movement {
  std::string type;
  int64_t quantity = 0;
  std::string reference, note, createdBy;
};

// GoogleTest builds a new fixture for each test, so a test sees only the rows written by SetUp and
// by itself. The helpers send requests through server_ and then read the tables directly, which
// lets a test check the stored stock apart from what the routes answer.
class PurchaseRoutesTest : public ::testing::Test {
 protected:
  // Staff ids equal their role names, so "manager" serves both as the argument of token() and as
  // the createdBy value the answers are compared with.
  void SetUp() override {
    // The session's account is 1. Vendors and purchases stored with license 2 therefore stand for
    // another account's data throughout these tests.
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"owner", "owner"}, {"manager", "manager"}, {"cashier", "cashier"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
    vendorId_ = vendor("Fresh Farms", 1);
    flour_ = rows_.product("Flour");
    // The Ignore mode marks a product whose stock is not counted. Receiving cups must leave both
    // the level and the movements untouched.
    cups_ = rows_.product("Cups", {}, 0, model::InventoryModeIgnore);
  }

  // Returns the id found in the struct after the insert. The account is a parameter so that a test
  // can place a vendor outside account 1.
  std::string vendor(const std::string& name, int64_t license, bool deleted = false) {
    model::Supplier s;
    s.licenseId = license;
    s.name = name;
    s.phone = "555";
    s.isActive = true;
    EXPECT_TRUE(db::insert(server_.db(), s));
    // A soft delete: the supplier row stays in the table with deleted_at set, so a refusal has to
    // come from checking that column and not from a missing row.
    if (deleted) exec("UPDATE suppliers SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", s.id);
    return s.id;
  }

  // Binds exactly one argument, so the statement must hold exactly one placeholder. A failure is
  // recorded with the database's message, and the test goes on.
  void exec(const std::string& sql, const std::string& arg) {
    auto n = server_.db().exec(sql, {arg});
    EXPECT_TRUE(n) << (n ? "" : n.error().message());
  }

  // The amounts do not follow the quantity: a line of 10 still says 100 + 5 = 105. The tests can
  // vary the quantity alone, because the routes accept such a line.
  Json line(const StockedProduct& p, double quantity) {
    return {{"productId", p.product.id},
            {"productName", p.product.name},
            {"quantity", quantity},
            {"unitPrice", 100},
            {"taxRate", 5},
            {"taxAmount", 5},
            {"total", 105}};
  }
  // A body the routes accept: 1000 + 50 = 1050, whatever the lines add up to. The vendor name
  // differs from the supplier's on purpose, so a test can tell which of the two was stored. No
  // createdBy, createdAt or notes are sent unless a test adds them.
  Json body(const std::string& no, const std::string& status, Json items) {
    return {{"purchaseNo", no}, {"vendorId", vendorId_}, {"vendorName", "typed by the client"},
            {"items", items},   {"subtotal", 1000},      {"taxRate", 5},
            {"taxAmount", 50},  {"totalAmount", 1050},   {"status", status}};
  }

  // The body is dumped from a Json value, so this helper can send wrong fields but not malformed
  // JSON. A default Json() goes out as the text null, which the deletions use.
  HttpResult send(const std::string& method, const std::string& path, const Json& b,
                  const std::string& as = "manager") {
    return server_.request(method, path, b.dump(), server_.token(as));
  }
  HttpResult get(const std::string& path, const std::string& as = "manager") {
    return server_.get(path, server_.token(as));
  }
  // The status check does not stop the test. After a refused request the returned value holds no
  // purchase, and the checks that follow fail as well.
  Json create(const Json& b, const std::string& as = "manager") {
    auto r = send("POST", "/v1/purchases", b, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  Json update(const std::string& id, const Json& b, const std::string& as = "manager") {
    auto r = send("PUT", "/v1/purchases/" + id, b, as);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }

  // Reads the one inventory row that came with the product fixture. Stock booked on another
  // variant of the same product does not show here.
  int64_t stockOf(const StockedProduct& p) {
    return intOf("SELECT stock FROM inventories WHERE id = ?", p.inventory.id);
  }
  // Changes the level without writing a movement, so afterwards stockOf() and the sum of the
  // movements differ. The test of sold goods relies on that gap. The number is spliced into the
  // SQL because exec() binds only the id.
  void setStock(const StockedProduct& p, int64_t stock) {
    exec("UPDATE inventories SET stock = " + std::to_string(stock) + " WHERE id = ?", p.inventory.id);
  }
  // Gives the first column of the last row read, or -1 when the query yields no row, so a missing
  // row is not mistaken for a stock of 0.
  int64_t intOf(const std::string& sql, const std::string& arg = {}) {
    int64_t n = -1;
    db::Params params;
    // An empty argument means "no parameter". A query with a placeholder therefore needs a
    // non-empty value.
    if (!arg.empty()) params.push_back(arg);
    EXPECT_TRUE(server_.db().query(sql, params, [&](db::Row& row) -> Status {
      n = row.getInt(0);
      return ok();
    }));
    return n;
  }
  // Ordered by rowid, that is by insertion, because tests pick movements by index. A missing
  // created_by is read as an empty string.
  std::vector<Movement> movements(const StockedProduct& p) {
    std::vector<Movement> out;
    EXPECT_TRUE(server_.db().query(
        "SELECT type, quantity, reference, note, COALESCE(created_by, '') FROM inventory_movements "
        "WHERE inventory_id = ? ORDER BY rowid",
        {p.inventory.id}, [&](db::Row& row) -> Status {
          out.push_back({row.getText(0), row.getInt(1), row.getText(2), row.getText(3), row.getText(4)});
          return ok();
        }));
    return out;
  }
  // The net quantity booked for one purchase, reversals included: movements of 3, 2, -3 and -2
  // give 0. The colon after the id keeps an id that merely begins with this one from matching.
  int64_t bookedUnder(const StockedProduct& p, const std::string& purchaseId) {
    int64_t sum = 0;
    for (const auto& m : movements(p))
      if (m.reference.starts_with("purchase-item:" + purchaseId + ":")) sum += m.quantity;
    return sum;
  }

  // Members are built in this order and destroyed in reverse. The clock is thus in place before
  // the server starts and outlasts it, and rows_ can take the database of a server that already
  // exists.
  ScopedClock clock_;
  TestServer server_;
  CatalogueRows rows_{server_.db(), 1};
  std::string vendorId_;
  StockedProduct flour_, cups_;
};

// Each case spoils one thing in an otherwise acceptable body and expects the matching message. The
// body is a received purchase, so a check that came too late would show up as stock movements and
// not just as a stored row.
TEST_F(PurchaseRoutesTest, RefusalsStoreNothing) {
  const std::string otherAccountVendor = vendor("Elsewhere", 2);
  const std::string deletedVendor = vendor("Gone", 1, true);
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    std::string message;
  };
  // Some values sit close to a rule: "Received" fails because the status is matched by case, 999
  // is one below the subtotal of 1000, and 1e30 is far beyond the 64-bit range of about 9.2e18.
  // The two vendor cases use suppliers that do exist as rows, one in account 2 and one
  // soft-deleted.
  const std::vector<Case> cases = {
      {"blank number", [](Json& b) { b["purchaseNo"] = "  "; }, "purchase number is required"},
      {"blank vendor", [](Json& b) { b["vendorId"] = " "; }, "vendor is required"},
      {"no lines", [](Json& b) { b["items"] = Json::array(); }, "at least one item is required"},
      {"unknown status", [](Json& b) { b["status"] = "Received"; }, "invalid purchase status"},
      {"negative tax amount", [](Json& b) { b["taxAmount"] = -1; }, "purchase amounts must be non-negative"},
      {"negative tax rate", [](Json& b) { b["taxRate"] = -0.5; }, "purchase tax rate must be non-negative"},
      {"blank product", [](Json& b) { b["items"][0]["productId"] = ""; }, "purchase item productId is required"},
      {"blank product name", [](Json& b) { b["items"][0]["productName"] = " "; },
       "purchase item productName is required"},
      {"zero quantity", [](Json& b) { b["items"][0]["quantity"] = 0; },
       "purchase item quantity must be greater than zero"},
      {"negative line total", [](Json& b) { b["items"][0]["total"] = -5; },
       "purchase item amounts must be non-negative"},
      {"negative line tax rate", [](Json& b) { b["items"][0]["taxRate"] = -1; },
       "purchase item tax rate must be non-negative"},
      {"total below subtotal", [](Json& b) { b["totalAmount"] = 999; },
       "purchase total amount cannot be less than subtotal"},
      {"vendor of another account", [&](Json& b) { b["vendorId"] = otherAccountVendor; }, "vendor not found"},
      {"deleted vendor", [&](Json& b) { b["vendorId"] = deletedVendor; }, "vendor not found"},
      {"fraction in an integer field", [](Json& b) { b["subtotal"] = 12.5; }, "invalid request body"},
      {"text as quantity", [](Json& b) { b["items"][0]["quantity"] = "2"; }, "invalid request body"},
      {"quantity beyond any stock", [](Json& b) { b["items"][0]["quantity"] = 1e30; },
       "purchase item quantity is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each pass, so one case's edit does not leak into the next. The number P-1 can
    // repeat because no pass stores a purchase.
    Json b = body("P-1", "received", Json::array({line(flour_, 2)}));
    c.edit(b);
    auto r = send("POST", "/v1/purchases", b);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.errorMessage(), c.message);
  }
  // Sent through the server directly, since send() takes a parsed Json value and could not produce
  // this cut-off text.
  auto broken = server_.request("POST", "/v1/purchases", "{\"purchaseNo\":", server_.token("manager"));
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.errorMessage(), "invalid request body");

  // The counts have no filter on deleted_at, so a row that was stored and then soft-deleted would
  // be noticed too.
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchases"), 0);
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchase_items"), 0);
  EXPECT_TRUE(movements(flour_).empty());
}

TEST_F(PurchaseRoutesTest, CreatedPurchaseAnswersItsStoredForm) {
  Json b = body("P-1", "", Json::array({line(flour_, 2.5)}));
  // The key is removed altogether, so this checks the default for an absent status and not for a
  // blank one.
  b.erase("status");
  Json p = create(b);
  EXPECT_EQ(p["status"], "pending");
  // The name comes from the supplier's row, not from the "typed by the client" text in the body.
  EXPECT_EQ(p["vendorName"], "Fresh Farms");
  EXPECT_EQ(p["notes"], "");
  EXPECT_TRUE(p["receivedAt"].is_null());
  EXPECT_EQ(p["createdBy"], "manager");
  EXPECT_EQ(p["createdAt"], "2025-06-15T15:06:40.000Z");  // the test clock: no time was sent
  ASSERT_EQ(p["items"].size(), 1u);
  // Compares the whole object, so an added or missing key fails as well. The quantity stays 2.5
  // here: rounding applies to the stock, not to the stored line. A line without a variant answers
  // null for both variant fields.
  EXPECT_EQ(p["items"][0], Json({{"productId", flour_.product.id},
                                 {"productName", "Flour"},
                                 {"variantId", nullptr},
                                 {"variantName", nullptr},
                                 {"quantity", 2.5},
                                 {"unitPrice", 100},
                                 {"taxRate", 5},
                                 {"taxAmount", 5},
                                 {"total", 105}}));
  // Reading the purchase back must give exactly what the creation answered, so the answer cannot
  // merely echo the request.
  EXPECT_EQ(get("/v1/purchases/" + p["id"].get<std::string>()).json()["data"], p);

  struct TimeCase {
    const char* name;
    Json createdAt, receivedAt;
    std::string storedCreated;
    Json answeredReceived;
  };
  // A time with a zone keeps its own offset and gains milliseconds: 03:04:05.5Z becomes
  // 03:04:05.500Z, and -05:30 is not converted to UTC. A time without a zone counts as unreadable:
  // createdAt then falls back to the test clock and receivedAt to null, and the request still
  // succeeds.
  const std::vector<TimeCase> times = {
      {"zone Z", "2025-01-02T03:04:05.5Z", "2025-03-01T10:00:00+04:00", "2025-01-02T03:04:05.500Z",
       "2025-03-01T10:00:00.000+04:00"},
      {"offset", "2025-01-02T03:04:05-05:30", nullptr, "2025-01-02T03:04:05.000-05:30", nullptr},
      {"no zone", "2025-01-02T03:04:05", "2025-03-01T10:00:00", "2025-06-15T15:06:40.000Z", nullptr},
      {"unreadable", "yesterday", "", "2025-06-15T15:06:40.000Z", nullptr},
  };
  // Starts at 2 because P-1 is taken by the purchase above and numbers must be unique within the
  // account.
  int n = 2;
  for (const auto& c : times) {
    SCOPED_TRACE(c.name);
    Json tb = body("P-" + std::to_string(n++), "pending", Json::array({line(flour_, 1)}));
    tb["createdAt"] = c.createdAt;
    tb["receivedAt"] = c.receivedAt;
    tb["notes"] = "by phone";
    Json tp = create(tb);
    EXPECT_EQ(tp["createdAt"], c.storedCreated);
    EXPECT_EQ(tp["receivedAt"], c.answeredReceived);
    EXPECT_EQ(tp["notes"], "by phone");
    EXPECT_TRUE(inTimeForm(tp["createdAt"]));
  }

  // A client id is kept; the list is newest first and answers [] when empty.
  Json own = body("P-9", "pending", Json::array({line(flour_, 1)}));
  own["id"] = "client-made-id";
  // Later than the other creation times used here, so this purchase must head the newest-first
  // list.
  own["createdAt"] = "2030-01-01T00:00:00Z";
  EXPECT_EQ(create(own)["id"], "client-made-id");
  auto list = get("/v1/purchases");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.json()["data"][0]["id"], "client-made-id");
  // One purchase from the start of the test, four from the time cases and this one: 1 + 4 + 1 = 6.
  EXPECT_EQ(list.json()["data"].size(), 6u);
}

TEST_F(PurchaseRoutesTest, CreatorIsTheSignedInMember) {
  Json b = body("P-1", "received", Json::array({line(flour_, 3)}));
  // The owner is a real member of staff, yet the manager's session may not name them as creator.
  // The refusal is a 403 and not a validation error, and neither the purchase nor its 3 units are
  // booked.
  b["createdBy"] = "owner";
  auto r = send("POST", "/v1/purchases", b);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.errorMessage(), "Forbidden");
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchases"), 0);
  EXPECT_EQ(stockOf(flour_), 0);

  b["createdBy"] = "manager";
  Json p = create(b);
  EXPECT_EQ(p["createdBy"], "manager");
  const std::string id = p["id"];

  // An edit by another member keeps the creator; the body may repeat the creator or
  // name the editor, nobody else.
  b["createdBy"] = "manager";
  EXPECT_EQ(update(id, b, "owner")["createdBy"], "manager");
  // Naming the editor is accepted but has no effect: the stored creator stays the manager.
  b["createdBy"] = "owner";
  EXPECT_EQ(update(id, b, "owner")["createdBy"], "manager");
  b["createdBy"] = "cashier";
  auto refused = send("PUT", "/v1/purchases/" + id, b, "owner");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.errorMessage(), "Forbidden");
  // Still the 3 units of the creation. Two accepted edits of a received purchase and one refused
  // edit have added nothing.
  EXPECT_EQ(stockOf(flour_), 3);
}

// For each route, a signed-in cashier gets 403 and a request without a token gets 401. Keeping the
// two apart matters to a client that must decide whether to sign in again.
TEST_F(PurchaseRoutesTest, PermissionKeys) {
  const std::string id = create(body("P-1", "pending", Json::array({line(flour_, 1)})))["id"];
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/v1/purchases"},
                                                        {"GET", "/v1/purchases/" + id},
                                                        {"POST", "/v1/purchases"},
                                                        {"PUT", "/v1/purchases/" + id},
                                                        {"DELETE", "/v1/purchases/" + id}}) {
    SCOPED_TRACE(method + " " + path);
    // The body is one the manager could post, so the refusal comes from the permission and not
    // from a check of the content.
    auto r = send(method, path, body("P-2", "received", Json::array({line(flour_, 1)})), "cashier");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.errorMessage(), "Forbidden");
    EXPECT_EQ(server_.request(method, path).status, 401);
  }
  // Only the purchase made at the start is left: the refused POST added none and the refused
  // DELETE removed none.
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchases WHERE deleted_at IS NULL"), 1);
}

// Halves round up: 2.5 adds 3, 2.4 adds 2, 0.5 adds 1 and 0.4 adds 0, so the level runs 3, 5, 6,
// 6. The lines name no variant, and the units land on the inventory row that stockOf() reads.
TEST_F(PurchaseRoutesTest, ReceivedQuantitiesAreRoundedOntoTheDefaultVariant) {
  struct Case {
    double quantity;
    int64_t added;
  };
  int n = 0;
  int64_t expected = 0;
  for (const auto& c : std::vector<Case>{{2.5, 3}, {2.4, 2}, {0.5, 1}, {0.4, 0}}) {
    SCOPED_TRACE(c.quantity);
    Json p =
        create(body("R-" + std::to_string(n++), "received", Json::array({line(flour_, c.quantity), line(cups_, 4)})));
    // The level grows over the whole loop, while bookedUnder() looks at this purchase alone.
    // Checking both shows that the units were added and also filed under the right purchase.
    expected += c.added;
    EXPECT_EQ(stockOf(flour_), expected);
    EXPECT_EQ(bookedUnder(flour_, p["id"]), c.added);
  }
  const auto moved = movements(flour_);
  ASSERT_EQ(moved.size(), 3u);  // nothing booked for the line that rounds to 0
  EXPECT_EQ(moved[0].type, "PURCHASE");
  EXPECT_EQ(moved[0].note, "purchase receive sync");
  EXPECT_EQ(moved[0].createdBy, "manager");
  EXPECT_TRUE(movements(cups_).empty());  // its stock is not counted
  EXPECT_EQ(stockOf(cups_), 0);
}

// One purchase goes through a chain of edits, each starting from the state the last one left, so
// the steps cannot be reordered. After each, the stock must equal what the current version alone
// would have brought in.
TEST_F(PurchaseRoutesTest, EditsLeaveTheStockOfTheCurrentVersion) {
  Json b = body("P-1", "pending", Json::array({line(flour_, 4)}));
  b["createdAt"] = "2025-01-02T03:04:05Z";
  const std::string id = create(b)["id"];
  EXPECT_EQ(stockOf(flour_), 0);

  struct Step {
    const char* name;
    std::string status;
    double quantity;
    int64_t stock;
  };
  // The last number is the level after the step. Raising 4 to 7 nets +3 and lowering 7 to 2 nets
  // -5. Back to pending returns the remaining 2, and cancelling with a quantity of 9 leaves 0
  // because those 9 were never received.
  const std::vector<Step> steps = {
      {"received", "received", 4, 4},
      {"saved again unchanged", "received", 4, 4},
      {"saved again unchanged, once more", "received", 4, 4},
      {"quantity raised", "received", 7, 7},
      {"quantity lowered", "received", 2, 2},
      {"back to pending", "pending", 2, 0},
      {"cancelled", "cancelled", 9, 0},
      {"received again", "received", 5, 5},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    Json e = body("P-1", s.status, Json::array({line(flour_, s.quantity)}));
    e["id"] = "some-other-id";                // the path's id wins
    e["createdAt"] = "2031-01-01T00:00:00Z";  // ignored on an edit
    Json p = update(id, e);
    EXPECT_EQ(p["id"], id);
    EXPECT_EQ(p["status"], s.status);
    EXPECT_EQ(p["createdAt"], "2025-01-02T03:04:05.000Z");
    EXPECT_EQ(stockOf(flour_), s.stock);
    // The level and the movements are compared separately, so a stock change without its movement,
    // or the reverse, fails even when the other figure is right.
    EXPECT_EQ(bookedUnder(flour_, id), s.stock);
  }
  // Eight edits leave one purchase and one line: an edit replaces the old lines instead of adding
  // to them, and the foreign id in the body starts no second purchase.
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchases"), 1);
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchase_items"), 1);
}

TEST_F(PurchaseRoutesTest, ALineStocksTheVariantItNames) {
  model::ProductVariant bulk = rows_.variant(flour_.product, "Bulk sack");
  // Looks the stock up by variant, since no inventory row is at hand for it. SUM over no rows is
  // NULL, which becomes -1, so "no inventory row" stays distinct from a level of 0.
  const auto bulkLevel = [&] {
    return intOf("SELECT COALESCE(SUM(stock), -1) FROM inventories WHERE variant_id = ?", bulk.id);
  };

  Json l = line(flour_, 4);
  l["variantId"] = bulk.id;
  l["variantName"] = "Bulk sack";
  Json b = body("P-V", "received", Json::array({l}));
  const Json created = create(b);
  EXPECT_EQ(created["items"][0]["variantId"], bulk.id);
  EXPECT_EQ(created["items"][0]["variantName"], "Bulk sack");
  EXPECT_EQ(bulkLevel(), 4);
  EXPECT_EQ(stockOf(flour_), 0);

  // The line moved to the default variant: the sack's units go back, the default gets them.
  b["items"][0].erase("variantId");
  b["items"][0].erase("variantName");
  // The line's quantity is still 4. Comparing product and quantity alone would find no change and
  // leave the units on the sack.
  const Json edited = update(created["id"], b);
  EXPECT_TRUE(edited["items"][0]["variantId"].is_null());
  EXPECT_EQ(bulkLevel(), 0);
  EXPECT_EQ(stockOf(flour_), 4);

  // Another product's variant is refused and changes nothing.
  b["items"][0]["variantId"] = cups_.variant.id;
  // The variant exists but belongs to Cups while the line's product is Flour, so the two ids have
  // to be checked against each other and not just for existence.
  auto r = send("PUT", "/v1/purchases/" + created["id"].get<std::string>(), b);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.errorMessage(), "purchase item variant does not belong to its product");
  EXPECT_EQ(stockOf(flour_), 4);
}

TEST_F(PurchaseRoutesTest, EditAfterTheGoodsWereSoldKeepsTheStock) {
  Json b = body("P-1", "received", Json::array({line(flour_, 10)}));
  const std::string id = create(b)["id"];
  // Written straight to the row: the level is 2 while the movements of this purchase still add up
  // to 10.
  setStock(flour_, 2);  // eight sold since
  b["notes"] = "invoice arrived";
  // Only the notes changed, so the stock must not be touched. Taking back the full 10 before
  // booking them again would pass through 2 - 10 = -8, the very state the next step is refused
  // for.
  EXPECT_EQ(update(id, b)["notes"], "invoice arrived");
  EXPECT_EQ(stockOf(flour_), 2);

  // Taking the receipt back would leave the stock below zero: refused, nothing changed.
  b["status"] = "pending";
  auto r = send("PUT", "/v1/purchases/" + id, b);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.errorMessage(), "Not enough stock for Flour: 2 in stock");
  EXPECT_EQ(stockOf(flour_), 2);
  // The refusal covers the whole edit: the status is still received, and the 10 units stay booked
  // under the purchase.
  EXPECT_EQ(get("/v1/purchases/" + id).json()["data"]["status"], "received");
  EXPECT_EQ(bookedUnder(flour_, id), 10);
}

TEST_F(PurchaseRoutesTest, DeletionTakesTheStockBack) {
  // Two lines of the same product, so each is booked and later reversed by its own movement, 3 and
  // 2, not as one sum of 5.
  const std::string received = create(body("P-1", "received", Json::array({line(flour_, 3), line(flour_, 2)})))["id"];
  const std::string pending = create(body("P-2", "pending", Json::array({line(flour_, 6)})))["id"];
  EXPECT_EQ(stockOf(flour_), 5);

  auto r = send("DELETE", "/v1/purchases/" + received, Json());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"], Json({{"message", "Purchase deleted successfully"}}));
  EXPECT_EQ(stockOf(flour_), 0);
  EXPECT_EQ(bookedUnder(flour_, received), 0);
  const auto moved = movements(flour_);
  // Two receipts followed by two reversals. Index 2 is the first reversal, which takes back the
  // first line's 3 units. The receipts are kept and offset, not removed.
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[2].type, "ADJUSTMENT");
  EXPECT_EQ(moved[2].quantity, -3);
  EXPECT_EQ(moved[2].note, "purchase reversal sync");

  // A pending purchase never reached the stock, so deleting it adds no movement. With both
  // purchases deleted, no line rows remain.
  ASSERT_EQ(send("DELETE", "/v1/purchases/" + pending, Json()).status, 200);
  EXPECT_EQ(movements(flour_).size(), 4u);
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchase_items"), 0);

  // Gone from every read, and its number stays taken.
  auto missing = get("/v1/purchases/" + received);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.errorMessage(), "record not found");
  EXPECT_EQ(get("/v1/purchases").json()["data"], Json::array());
  // On a purchase that is gone, PUT and DELETE answer 400 where GET answers 404, with the same
  // message. The PUT body is a received purchase, so the stock check below would catch a late
  // receipt.
  for (const char* method : {"PUT", "DELETE"}) {
    auto again =
        send(method, std::string("/v1/purchases/") + received, body("P-3", "received", Json::array({line(flour_, 1)})));
    EXPECT_EQ(again.status, 400) << method;
    EXPECT_EQ(again.errorMessage(), "record not found") << method;
  }
  EXPECT_EQ(stockOf(flour_), 0);
  // The deleted purchase's row still holds P-1, so the number cannot be used again. The error
  // carries the database's own constraint text, hence the search for UNIQUE instead of a full
  // comparison.
  auto reused = send("POST", "/v1/purchases", body("P-1", "pending", Json::array({line(flour_, 1)})));
  EXPECT_EQ(reused.status, 400);
  EXPECT_NE(reused.errorMessage().find("UNIQUE"), std::string::npos) << reused.errorMessage();
}

TEST_F(PurchaseRoutesTest, PurchaseNumbersAreUniquePerAccount) {
  // A purchase of another account with the same number.
  const std::string foreignVendor = vendor("Elsewhere", 2);
  // Inserted through the ORM because the staff sessions here belong to account 1 and could not
  // create it over HTTP.
  model::Purchase foreign;
  foreign.licenseId = 2;
  foreign.purchaseNo = "P-1";
  foreign.vendorId = foreignVendor;
  foreign.vendorName = "Elsewhere";
  foreign.status = "pending";
  ASSERT_TRUE(db::insert(server_.db(), foreign));

  // Succeeds although account 2 already holds a P-1, so the number is unique within an account and
  // not across the table.
  create(body("P-1", "pending", Json::array({line(flour_, 1)})));
  // The duplicate is a received purchase, so the stock of 0 checked below shows that a refused
  // insert leaves no receipt behind.
  auto twice = send("POST", "/v1/purchases", body("P-1", "received", Json::array({line(flour_, 1)})));
  EXPECT_EQ(twice.status, 400);
  EXPECT_NE(twice.errorMessage().find("UNIQUE"), std::string::npos) << twice.errorMessage();
  EXPECT_EQ(stockOf(flour_), 0);
  // Another account's purchase is none of this account's business.
  EXPECT_EQ(get("/v1/purchases/" + foreign.id).status, 404);
  EXPECT_EQ(send("DELETE", "/v1/purchases/" + foreign.id, Json()).status, 400);
}

TEST_F(PurchaseRoutesTest, ADeletedProductFailsEveryWrite) {
  const StockedProduct gone = rows_.product("Yeast");
  const std::string id = create(body("P-1", "received", Json::array({line(gone, 2), line(flour_, 1)})))["id"];
  // The product is deleted only after its 2 units were booked, so the stored purchase now points
  // at a product that can no longer be found.
  exec("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", gone.product.id);

  // Flour stands first on purpose: its 4 units come before the line that fails, which puts the
  // rollback to the test.
  auto created = send("POST", "/v1/purchases", body("P-2", "received", Json::array({line(flour_, 4), line(gone, 1)})));
  EXPECT_EQ(created.status, 400);
  EXPECT_EQ(created.errorMessage(), "record not found");
  EXPECT_EQ(intOf("SELECT COUNT(*) FROM purchases"), 1);
  EXPECT_EQ(stockOf(flour_), 1);  // the first line's receipt went back with the rest

  for (const char* method : {"PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    // This body no longer mentions Yeast, yet the edit fails: leaving the received state means
    // taking back the 2 units of the deleted product. The deletion fails in the same way, and the
    // stored purchase stays received.
    auto r = send(method, "/v1/purchases/" + id, body("P-1", "pending", Json::array({line(flour_, 1)})));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.errorMessage(), "record not found");
  }
  EXPECT_EQ(get("/v1/purchases/" + id).json()["data"]["status"], "received");
  EXPECT_EQ(stockOf(flour_), 1);
  EXPECT_EQ(stockOf(gone), 2);
}

TEST_F(PurchaseRoutesTest, FreeTextLinesAreStoredAndMoveNoStock) {
  // A line typed by hand: its custom- id has no product row behind it. It is stored and answered
  // like any other line but takes no part in the stock.
  Json typed = {{"productId", "custom-1734430000000"},
                {"productName", "Ice"},
                {"quantity", 2},
                {"unitPrice", 150},
                {"taxRate", 0},
                {"taxAmount", 0},
                {"total", 300}};
  Json created = create(body("P-1", "pending", Json::array({line(flour_, 3), typed})));
  ASSERT_EQ(created["items"].size(), 2u);
  EXPECT_EQ(created["items"][1]["productId"], "custom-1734430000000");
  EXPECT_EQ(created["items"][1]["productName"], "Ice");

  // Received: the catalogue line comes in once, the typed line moves nothing.
  auto received = send("PUT", "/v1/purchases/" + created["id"].get<std::string>(),
                       body("P-1", "received", Json::array({line(flour_, 3), typed})));
  ASSERT_EQ(received.status, 200) << received.body;
  EXPECT_EQ(stockOf(flour_), 3);
  EXPECT_EQ(bookedUnder(flour_, created["id"]), 3);

  // An id that only looks like a product's is still refused.
  auto unknown = send("POST", "/v1/purchases", body("P-2", "pending", Json::array({[&] {
                                                      // The purchase is pending and would move no stock,
                                                      // so the refusal shows that product ids are checked
                                                      // on saving and not only on receipt.
                                                      Json l = line(flour_, 1);
                                                      l["productId"] = "no-such-product";
                                                      return l;
                                                    }()})));
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.errorMessage(), "record not found");
}

// The figures are the store's sums over every purchase of the account: a cancelled purchase
// is counted but spent nothing, a deleted one and another account's are not there at all.
// The list of one status pages through that status only, newest first.
TEST_F(PurchaseRoutesTest, SummaryAndStatusListAreTheStoresOwn) {
  int day = 0;  // each purchase a day after the one before, so the newest-first order is fixed
  // Creates a purchase with the given total and returns its id. Tax is set to 0 and the subtotal
  // to the total, because a total below the subtotal would be refused for the small amounts.
  auto totalled = [&](const std::string& no, const std::string& status, int64_t total) {
    Json b = body(no, status, Json::array({line(flour_, 1)}));
    ++day;
    // The day is padded to two digits to form a valid date, which works for up to 31 purchases in
    // one test.
    b["createdAt"] = "2026-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T10:00:00Z";
    b["subtotal"] = total;
    b["taxAmount"] = 0;
    b["totalAmount"] = total;
    return create(b)["id"].get<std::string>();
  };
  // An account without purchases answers zeros, not nulls, and the path is served as the summary
  // and not looked up as a purchase id.
  EXPECT_EQ(get("/v1/purchases/summary").json()["data"],
            (Json{{"totalPurchases", 0}, {"pendingCount", 0}, {"receivedCount", 0}, {"cancelledCount", 0},
                  {"totalAmount", 0}, {"pendingAmount", 0}, {"receivedAmount", 0}, {"cancelledAmount", 0}}));
  totalled("P-1", "pending", 1000);
  totalled("P-2", "received", 2500);
  totalled("P-3", "pending", 300);
  totalled("P-4", "cancelled", 7000);
  const std::string gone = totalled("P-5", "received", 90000);
  ASSERT_EQ(send("DELETE", "/v1/purchases/" + gone, Json()).status, 200);
  // Another account's purchase, written straight to the store.
  exec("UPDATE purchases SET license_id = 2 WHERE id = ?", totalled("P-6", "pending", 55555));

  auto summary = get("/v1/purchases/summary");
  ASSERT_EQ(summary.status, 200) << summary.body;
  // Pending is 1000 + 300 = 1300 and received is 2500, which makes the total 3800. The cancelled
  // 7000 appears only in its own amount, although that purchase is one of the 4 counted. The 90000
  // and 55555 would stand out at once if they were included.
  EXPECT_EQ(summary.json()["data"],
            (Json{{"totalPurchases", 4}, {"pendingCount", 2}, {"receivedCount", 1}, {"cancelledCount", 1},
                  {"totalAmount", 3800}, {"pendingAmount", 1300}, {"receivedAmount", 2500},
                  {"cancelledAmount", 7000}}));
  EXPECT_EQ(get("/v1/purchases/summary", "cashier").status, 403);

  struct Case {
    std::string query;
    std::vector<std::string> numbers;  // over every page of 1, in the order answered
  };
  // An empty status means no filter, so the last case lists the remaining purchases of the
  // account. P-5 and P-6 must be absent from it as they are from the summary.
  for (const Case& c : std::vector<Case>{{"status=pending", {"P-3", "P-1"}},
                                         {"status=received", {"P-2"}},
                                         {"status=cancelled", {"P-4"}},
                                         {"status=", {"P-4", "P-3", "P-2", "P-1"}}}) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> numbers;
    std::string cursor;
    // The longest case has four entries, so ten pages are ample. The limit ends the loop if
    // nextCursor never becomes null, and the comparison below then fails instead of the test
    // hanging.
    for (int page = 0; page < 10; ++page) {
      auto r = get("/v1/purchases?limit=1&" + c.query + (cursor.empty() ? "" : "&cursor=" + cursor));
      ASSERT_EQ(r.status, 200) << r.body;
      const Json answer = r.json();
      for (const auto& p : answer["data"]) numbers.push_back(p["purchaseNo"]);
      if (answer["nextCursor"].is_null()) break;
      cursor = answer["nextCursor"];
    }
    EXPECT_EQ(numbers, c.numbers);
  }
  // An unknown status is an error. An empty list would look like an account with no such
  // purchases.
  auto wrong = get("/v1/purchases?status=completed");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.errorMessage(), "Invalid status: expected pending, received or cancelled");
}

TEST_F(PurchaseRoutesTest, ChangesAreAuditedAndTheRoutesDocumented) {
  const std::string id = create(body("P-1", "received", Json::array({line(flour_, 1)})))["id"];
  // The three reads are made so that the exact comparison below can show that they leave no audit
  // entry.
  EXPECT_EQ(get("/v1/purchases").status, 200);
  EXPECT_EQ(get("/v1/purchases/summary").status, 200);
  EXPECT_EQ(get("/v1/purchases/" + id).status, 200);
  EXPECT_EQ(update(id, body("P-1", "pending", Json::array({line(flour_, 1)})))["status"], "pending");
  EXPECT_EQ(send("DELETE", "/v1/purchases/" + id, Json()).status, 200);

  std::vector<std::pair<std::string, std::string>> audited;
  // Entries can share a created_at, so rowid settles their order by insertion.
  auto logged = db::find<model::AuditLog>(server_.db(), db::Query{.order = "created_at ASC, rowid ASC"});
  ASSERT_TRUE(logged);
  for (const auto& a : *logged) {
    // Signing in for the tokens is audited too and would otherwise mix with the purchase entries.
    if (a.route == "/v1/auth/login") continue;
    EXPECT_EQ(a.resource, "purchases") << a.route;
    audited.emplace_back(a.method, a.route);
  }
  // The log holds the route pattern with :id, not the actual path, so the entries do not depend on
  // the purchase's id. The API document further down writes the same parameter as {id}.
  EXPECT_EQ(audited, (std::vector<std::pair<std::string, std::string>>{
                         {"POST", "/v1/purchases"}, {"PUT", "/v1/purchases/:id"}, {"DELETE", "/v1/purchases/:id"}}));

  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/v1/purchases", "get"},
                                                        {"/v1/purchases/summary", "get"},
                                                        {"/v1/purchases", "post"},
                                                        {"/v1/purchases/{id}", "get"},
                                                        {"/v1/purchases/{id}", "put"},
                                                        {"/v1/purchases/{id}", "delete"}}) {
    ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
    // The routes answer 401 without a token, so the document has to declare a security requirement
    // for each of them.
    EXPECT_TRUE(paths[path][method].contains("security")) << method << " " << path;
  }
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

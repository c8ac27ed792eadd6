// The lists of what a shop accumulates, read a page at a time over real HTTP: for each
// list, the pages joined by their cursors are the whole list (each row once, also across
// rows that share their creation stamp), limit and offset answer as before, the answer
// carries nextCursor, and a cursor that is not one of the list is refused.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "config/config_store.h"
#include "db/orm.h"
#include "docs/openapi.h"
#include "model/audit.h"
#include "model/customer.h"
#include "model/finance.h"
#include "model/shift.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Seven rows of every list; in each table the rows 1, 2 and 3 take the stamp of row 4 and
// row 6 that of row 5, so pages must tell them apart by their key's last column.
class ListPagesTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 7;

  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, "1"));
    seedStaff(db(), {.id = "owner", .role = "owner"});
    insert(
        model::Shift{.id = "sh-long", .staffId = "owner", .licenseId = 1, .openedAt = Time::now(), .status = "closed"});
    for (int i = 0; i < kRows; ++i) {
      const std::string n = std::to_string(i);
      insert(model::Customer{
          .id = "c-" + n, .licenseId = 1, .name = i % 2 ? "Ann " + n : "Bob " + n, .phone = "+3556900" + n});
      insert(model::Supplier{
          .id = "v-" + n, .licenseId = 1, .name = i < 3 ? "Same name" : "Vendor " + n, .isActive = true});
      insertPurchase(n);
      insertExpense(n);
      insert(model::AuditLog{.id = "a-" + n,
                             .licenseId = 1,
                             .staffId = "owner",
                             .action = "create",
                             .resource = "orders",
                             .route = "/v1/orders",
                             .method = "POST",
                             .statusCode = 201,
                             .success = true,
                             .metadata = model::JSONRaw{"{}"}});
      insert(model::Shift{
          .id = "sh-" + n, .staffId = "owner", .licenseId = 1, .openedAt = Time::now(), .status = "closed"});
      insert(model::CashMovement{.shiftId = "sh-long",
                                 .licenseId = 1,
                                 .type = "cash_in",
                                 .purpose = "float",
                                 .amount = 100 + i,
                                 .createdById = "owner"});
    }
    for (const char* table : {"customers", "purchases", "expenses", "audit_logs", "shifts", "cash_movements"}) {
      std::vector<std::string> ids;
      ASSERT_TRUE(
          db().query(std::string("SELECT id FROM `") + table + "` ORDER BY rowid", {}, [&](db::Row& r) -> Status {
            ids.push_back(r.getText(0));
            return ok();
          }));
      if (std::string(table) == "shifts") ids.erase(ids.begin());  // the long shift
      ASSERT_GE(ids.size(), 7u) << table;
      for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {6, 5}})
        ASSERT_TRUE(db().exec(std::string("UPDATE `") + table + "` SET created_at = (SELECT created_at FROM `" + table +
                                  "` WHERE id = ?) WHERE id = ?",
                              db::params(ids[static_cast<size_t>(to)], ids[static_cast<size_t>(from)])))
            << table;
      if (std::string(table) == "expenses") {
        ASSERT_TRUE(db().exec("UPDATE `expenses` SET expense_date = (SELECT expense_date FROM `expenses` WHERE id = ?)",
                              db::params(ids[0])));
      }
    }
    token_ = server_.token("owner");
  }

  db::Db db() { return server_.db(); }
  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }
  // A pending purchase "pu-<n>" of the vendor "v-0", and an expense "e-<n>".
  void insertPurchase(const std::string& n) {
    insert(model::Purchase{.id = "pu-" + n,
                           .licenseId = 1,
                           .purchaseNo = "PO-" + n,
                           .vendorId = "v-0",
                           .vendorName = "Same name",
                           .status = model::PurchaseStatus::Pending});
  }
  void insertExpense(const std::string& n) {
    insert(model::Expense{.id = "e-" + n,
                          .licenseId = 1,
                          .category = "rent",
                          .description = "d",
                          .amount = 100,
                          .expenseDate = Time::now(),
                          .paymentSource = "credit",
                          .attachments = "[]"});
  }
  Json page(const std::string& path) {
    auto r = server_.get(path, token_);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.status == 200 ? r.json() : Json::object();
  }

  TestServer server_;
  std::string token_;
};

struct ListRoute {
  std::string path;  // with its own query, if any
  bool itemsInside;  // the rows are data.items (the audit log), not data
  size_t rows;       // how many the whole list holds
};

const std::vector<ListRoute>& listRoutes() {
  static const std::vector<ListRoute> routes{
      {"/v1/customers", false, 7}, {"/v1/customers?search=ann", false, 3},
      {"/v1/vendors", false, 7},   {"/v1/purchases", false, 7},
      {"/v1/expenses", false, 7},  {"/v1/audit/logs?limit=500", true, 7},
      {"/v1/shifts", false, 8},    {"/v1/shifts/sh-long/cash-movements", false, 7},
  };
  return routes;
}

std::vector<std::string> idsOf(const Json& answer, bool itemsInside) {
  std::vector<std::string> out;
  for (const auto& row : itemsInside ? answer["data"]["items"] : answer["data"]) out.push_back(row["id"]);
  return out;
}

std::string withQuery(const std::string& path, const std::string& query) {
  return path + (path.find('?') == std::string::npos ? "?" : "&") + query;
}

TEST_F(ListPagesTest, PagesJoinedByTheirCursorsAreTheWholeList) {
  for (const auto& route : listRoutes()) {
    const Json whole = page(route.path);
    ASSERT_TRUE(whole.contains("nextCursor")) << route.path;
    EXPECT_TRUE(whole["nextCursor"].is_null()) << route.path;
    const auto all = idsOf(whole, route.itemsInside);
    ASSERT_EQ(all.size(), route.rows) << route.path;
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << route.path;
    for (int limit : {1, 2, 3}) {
      std::vector<std::string> joined;
      std::string cursor;
      for (int turn = 0; turn < 20; ++turn) {
        std::string path = route.path;
        // The audit log's own limit replaces the one of the whole list.
        if (route.itemsInside) path = path.substr(0, path.find('?'));
        path = withQuery(path, "limit=" + std::to_string(limit));
        if (!cursor.empty()) path = withQuery(path, "cursor=" + cursor);
        const Json p = page(path);
        const auto got = idsOf(p, route.itemsInside);
        joined.insert(joined.end(), got.begin(), got.end());
        EXPECT_EQ(p["nextCursor"].is_string(), static_cast<int>(got.size()) == limit) << path;
        if (!p["nextCursor"].is_string()) break;
        cursor = p["nextCursor"];
      }
      EXPECT_EQ(joined, all) << route.path << " by " << limit;
    }
    // limit and offset as they have always answered.
    std::string window = route.itemsInside ? route.path.substr(0, route.path.find('?')) : route.path;
    const auto from = std::min<size_t>(2, all.size()), to = std::min<size_t>(5, all.size());
    EXPECT_EQ(idsOf(page(withQuery(window, "limit=3&offset=2")), route.itemsInside),
              std::vector<std::string>(all.begin() + from, all.begin() + to))
        << route.path;
  }
}

// A list longer than the window the server reads at a time is written out as it is read
// (not held whole: no length is given first), each row once in the list's order, and a limit,
// an offset and a cursor that reach across windows answer as within one.
TEST_F(ListPagesTest, AListLongerThanAReadWindowIsAnsweredWhole) {
  for (int i = 0; i < 450; ++i) {
    const std::string n = std::to_string(100 + i);
    insert(model::Customer{.id = "c-" + n, .licenseId = 1, .name = "Cy " + n, .phone = "+3557900" + n});
    insertPurchase(n);
    insertExpense(n);
  }
  for (const std::string path : {"/v1/customers", "/v1/purchases", "/v1/expenses"}) {
    auto r = server_.get(path, token_);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Transfer-Encoding"), "chunked") << path;
    const auto all = idsOf(r.json(), false);
    ASSERT_EQ(all.size(), 457u) << path;
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << path;

    const Json first = page(path + "?limit=430&offset=10");
    EXPECT_EQ(idsOf(first, false), std::vector<std::string>(all.begin() + 10, all.begin() + 440)) << path;
    ASSERT_TRUE(first["nextCursor"].is_string()) << path;
    const Json rest = page(path + "?limit=430&cursor=" + first["nextCursor"].get<std::string>());
    EXPECT_EQ(idsOf(rest, false), std::vector<std::string>(all.begin() + 440, all.end())) << path;
    EXPECT_TRUE(rest["nextCursor"].is_null()) << path;
  }
}

TEST_F(ListPagesTest, ACursorOfAnotherListOrNoneAtAllIsRefused) {
  const std::string customers = page("/v1/customers?limit=1")["nextCursor"];
  for (const auto& route : listRoutes()) {
    if (route.path.starts_with("/v1/customers")) continue;
    // Another list's cursor, no cursor text, an empty key, and a key whose row number is a text.
    for (const std::string& bad :
         {customers, std::string("not-a-cursor"), std::string("W10"), std::string("WyJhdWRpdCIsIngiLCJ5Il0"),
          std::string("WyJjYXNoLW1vdmVtZW50cyIsIngiLCJ5Il0")}) {
      auto r = server_.get(withQuery(route.path, "cursor=" + bad), token_);
      EXPECT_EQ(r.status, 400) << route.path << " " << bad;
      EXPECT_TRUE(message(r).starts_with("Invalid cursor: ")) << route.path << " " << r.body;
    }
  }
}

TEST_F(ListPagesTest, TheCustomerSearchFindsNamePhoneOrEmailInAnyCase) {
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const Json answer = page("/v1/customers?" + query);
    for (const auto& c : answer["data"]) out.push_back(c["name"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names("search=ANN"), (V{"Ann 5", "Ann 3", "Ann 1"}));
  EXPECT_EQ(names("search=%2B35569004"), (V{"Bob 4"}));  // a phone's part, its "+" encoded
  EXPECT_EQ(names("search=%20bob%206%20"), (V{"Bob 6"}));
  EXPECT_EQ(names("search=nobody"), V{});
  EXPECT_EQ(names("search=%25"), V{});  // LIKE's wildcards are matched as themselves
  EXPECT_EQ(names("search=_"), V{});
  EXPECT_EQ(names("search=ann&limit=2&offset=1"), (V{"Ann 3", "Ann 1"}));
  // A part of the e-mail address, as the billing picker searches.
  insert(model::Customer{
      .id = "c-mail", .licenseId = 1, .name = "Carol", .phone = "+355690099", .email = "Carol.Orders@Shop.test"});
  EXPECT_EQ(names("search=orders%40shop"), (V{"Carol"}));
  // The lookup by phone keeps answering one customer.
  auto one = server_.get("/v1/customers/search?phone=%2B35569002", token_);
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.json()["data"]["id"], "c-2");
}

// A text few customers hold is found through the store's index of their texts, one that many
// hold along the list; either way the pages are the list's, newest first, and follow every
// change of a customer's name.
TEST_F(ListPagesTest, TheCustomerSearchOfFewOrManyHoldersGivesTheListsPages) {
  constexpr int kMany = 2100;
  const Time base = Time::now().addSeconds(60);
  ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < kMany; ++i) {
      model::Customer c{.id = fmt::format("m-{:04}", i), .licenseId = 1, .name = fmt::format("Common {:04}", i)};
      c.phone = fmt::format("+97155{:05}", i);
      c.createdAt = c.updatedAt = base.addSeconds(i);
      NV_TRY(db::insert(tx, c));
    }
    return ok();
  }));
  // Every page of a search, joined by their cursors.
  auto ids = [&](const std::string& search) {
    std::vector<std::string> out;
    std::string query = "/v1/customers?limit=300&search=" + search;
    while (true) {
      const Json p = page(query);
      for (const auto& c : p["data"]) out.push_back(c["id"]);
      if (!p["nextCursor"].is_string()) return out;
      query = "/v1/customers?limit=300&search=" + search + "&cursor=" + p["nextCursor"].get<std::string>();
    }
  };
  auto newestFirst = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = to - 1; i >= from; --i) out.push_back(fmt::format("m-{:04}", i));
    return out;
  };
  struct Case {
    std::string search;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"COMMON", newestFirst(0, kMany)},       // every one of them
      {"mmon%2020", newestFirst(2000, 2100)},  // a hundred
      {"n%20209", newestFirst(2090, 2100)},    // ten
      {"%2B9715500042", {"m-0042"}},           // a phone's part
      {"on", newestFirst(0, kMany)},           // shorter than the index reads
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.search), c.ids) << c.search;

  ASSERT_TRUE(db().exec("UPDATE customers SET name = 'Rare Name' WHERE id = 'm-0007'"));
  EXPECT_EQ(ids("rare%20n"), std::vector<std::string>{"m-0007"});
  EXPECT_EQ(ids("common%200007"), std::vector<std::string>{});
}

TEST_F(ListPagesTest, EveryPagedListDocumentsItsWindowAndCursor) {
  const Json doc = docs::swaggerDocument().toJson();
  for (const char* path : {"/v1/orders", "/v1/orders/active", "/v1/orders/delivery", "/v1/orders/takeaway",
                           "/v1/orders/table", "/v1/orders/sales", "/v1/customers", "/v1/vendors", "/v1/expenses",
                           "/v1/purchases", "/v1/audit/logs", "/v1/shifts", "/v1/shifts/{id}/cash-movements"}) {
    ASSERT_TRUE(doc["paths"].contains(path)) << path;
    const Json& op = doc["paths"][path]["get"];
    std::set<std::string> names;
    for (const auto& p : op["parameters"]) names.insert(p["name"]);
    for (const char* name : {"limit", "offset", "cursor"}) EXPECT_TRUE(names.contains(name)) << path << " " << name;
    EXPECT_NE(op["description"].get<std::string>().find("nextCursor"), std::string::npos) << path;
  }
  std::set<std::string> names;
  for (const auto& p : doc["paths"]["/v1/customers"]["get"]["parameters"]) names.insert(p["name"]);
  EXPECT_TRUE(names.contains("search"));
}

}  // namespace
}  // namespace norvale::testing

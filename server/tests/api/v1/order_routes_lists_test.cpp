// The order lists over real HTTP: date ranges in local time, the fixed lists, the summary
// view, reading by cursor, and the routes' documentation.

#include "api/v1/order_routes_fixture.h"

namespace norvale::testing {
namespace {

// Four orders are moved to fixed moments around local midnight, then asked for by ranges written
// in several forms that must all pick the same day.
TEST_F(OrderRoutesTest, DateRangesAcceptLocalTimesWithoutZone) {
  // POSIX zone strings count hours west of UTC as positive, hence the minus sign for a zone in the
  // east.
  ScopedZone zone("XST-4");  // four hours east of UTC
  // The token from SetUp was issued before the zone changed; the requests below use one issued
  // under the new zone.
  cashier_ = tokenOf("cashier", "2222");
  auto at = [&](int day, int hour, int minute) {
    Json body = sale();
    // sale() names t-1 each time; without a table the four open orders do not all sit at the same
    // one.
    body["tableId"] = nullptr;
    const std::string id = created(body)["id"];
    // The route stamps an order with the present, so the wanted moment is written over it in the
    // store. Local 23:30 on the 16th becomes 19:30 UTC.
    const Time t = Time::fromLocalCivil(CivilTime{2026, 12, day, hour, minute, 0, 0});
    EXPECT_TRUE(db().exec("UPDATE orders SET created_at = ? WHERE id = ?", db::params(t.storeText(), id)));
    return id;
  };
  // In UTC, early falls on the 16th at 20:30, so a filter that took the given days as UTC would
  // miss it. late and next lie just outside the 17th and show that both bounds hold.
  const std::string late = at(16, 23, 30), early = at(17, 0, 30), noon = at(17, 12, 0), next = at(18, 9, 0);

  // The desktop client sends the query without encoding it.
  auto raw = [&](const std::string& query) {
    httplib::Client cli("127.0.0.1", server_.port());
    // The client library would otherwise encode the query itself, and the server would never see
    // the bare "+" and ":" tested below.
    cli.set_url_encode(false);
    auto r = cli.Get("/v1/orders?" + query, httplib::Headers{{"Authorization", "Bearer " + cashier_}});
    // The result is empty when no answer came at all. ASSERT cannot be used in a lambda that
    // returns a value, so an exception ends the test.
    if (!r) throw std::runtime_error("request failed");
    return HttpResult{r->status, r->body, r->headers};
  };
  auto ids = [&](const std::string& query) {
    auto r = raw(query);
    EXPECT_EQ(r.status, 200) << query << " " << r.body;
    std::vector<std::string> out;
    const Json data = r.status == 200 ? r.json()["data"] : Json::array();
    for (const auto& o : data) out.push_back(o["id"]);
    return out;
  };
  const std::vector<std::string> day17{noon, early};  // newest first
  EXPECT_EQ(ids("startDate=2026-12-17T00:00:00&endDate=2026-12-17T23:59:59"), day17);
  EXPECT_EQ(ids("startDate=2026-12-17T00:00:00.000&endDate=2026-12-17T23:59:59.999"), day17);
  // A bare end date covers its whole day: read as midnight, it would drop both orders of the 17th.
  EXPECT_EQ(ids("startDate=2026-12-17&endDate=2026-12-17"), day17);
  // The same local day in UTC: 20:00Z on the 16th is 00:00 on the 17th here, and 19:59:59Z is
  // 23:59:59.
  EXPECT_EQ(ids("startDate=2026-12-16T20:00:00Z&endDate=2026-12-17T19:59:59Z"), day17);
  // An offset sent without encoding: its "+" arrives as a blank.
  EXPECT_EQ(ids("startDate=2026-12-17T00:00:00+04:00&endDate=2026-12-17T23:59:59+04:00"), day17);
  // Either bound may stand alone and leaves the other side open; a status filter narrows the range
  // further.
  EXPECT_EQ(ids("startDate=2026-12-18T00:00:00"), std::vector<std::string>{next});
  EXPECT_EQ(ids("endDate=2026-12-16T23:59:59"), std::vector<std::string>{late});
  EXPECT_EQ(ids("status=open&startDate=2026-12-18T00:00:00"), std::vector<std::string>{next});
  EXPECT_TRUE(ids("status=completed").empty());
  // Empty values count as no bound, so all four orders come back.
  EXPECT_EQ(ids("startDate=&endDate=").size(), 4u);

  // Text that is no date, a 13th month and a 25th hour are refused, not ignored or rolled over.
  for (const char* bad : {"startDate=yesterday", "endDate=2026-13-01T00:00:00", "startDate=2026-12-17T25:00:00"}) {
    auto r = raw(bad);
    EXPECT_EQ(r.status, 400) << bad;
    // The message names the parameter at fault, which is the text before the "=".
    const std::string key = std::string(bad).substr(0, std::string(bad).find('='));
    EXPECT_EQ(message(r),
              "Invalid " + key + ": expected an RFC 3339 date-time or a local date-time such as 2026-12-17T00:00:00")
        << bad;
  }
}

// Four orders, one of each kind, are shared out among the lists. Expected ids run from newest to
// oldest, so the order of creation here matters.
TEST_F(OrderRoutesTest, TheFixedLists) {
  // 3150 is the full total, so this sale is settled at once and must stay out of the active list.
  Json paid = created(sale(Json::array({pay("card", 3150)})));
  Json open = sale();
  open["tableId"] = "t-2";
  Json pending = created(open);
  Json delivery = sale();
  delivery["orderType"] = "delivery";
  delivery["orderContext"] = "curbside";
  delivery["tableId"] = nullptr;
  Json away = created(delivery);
  // Differs from the delivery only in its type; context and missing table are the same, so the two
  // lists below can only tell them apart by orderType.
  Json pickup = delivery;
  pickup["orderType"] = "pickup";
  Json takeaway = created(pickup);

  auto ids = [&](const std::string& path) {
    auto r = get(path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    std::vector<std::string> out;
    const Json data = r.json()["data"];
    for (const auto& o : data) out.push_back(o["id"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids("/v1/orders/active"), (V{takeaway["id"], away["id"], pending["id"]}));
  EXPECT_EQ(ids("/v1/orders/delivery"), (V{away["id"]}));
  EXPECT_EQ(ids("/v1/orders/takeaway"), (V{takeaway["id"]}));
  // The table list keeps the settled order as well, unlike the active list.
  EXPECT_EQ(ids("/v1/orders/table"), (V{pending["id"], paid["id"]}));
  EXPECT_EQ(ids("/v1/orders/sales"), (V{paid["id"]}));
  EXPECT_EQ(ids("/v1/orders?status=in_progress"), V{});
  // Compares the raw text, so the order of the keys and the explicit null cursor of an empty list
  // are fixed too.
  EXPECT_EQ(get("/v1/orders?status=in_progress").body, R"({"success":true,"data":[],"nextCursor":null})");

  // This route answers 200 to a limit that is not a number, where the order lists answer 400. The
  // quantity is 4 orders × 2 burgers = 8, so unpaid orders count.
  auto ranking = get("/v1/orders/most-ordered?limit=abc");
  ASSERT_EQ(ranking.status, 200);
  EXPECT_EQ(ranking.json()["data"],
            Json::array({Json{{"productId", "p-burger"}, {"productName", "Burger"}, {"totalQuantity", 8}}}));
  // A limit of 0 still gives the one product, not an empty ranking.
  EXPECT_EQ(get("/v1/orders/most-ordered?limit=0").json()["data"].size(), 1u);

  // Reading needs orders.read, writing orders.write.
  const std::string courier = tokenOf("courier", "3333");
  EXPECT_EQ(get("/v1/orders", courier).status, 200);
  // The body is one the cashier could post, so the refusal comes from the courier's missing
  // permission.
  auto refused = post("/v1/orders", sale(), courier);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(message(refused), "Forbidden");
}

// The list as one line per order: the same orders in the same order with the same own fields,
// without the records they relate to.
TEST_F(OrderRoutesTest, TheSummaryViewLeavesOutTheRelations) {
  const Json paid = created(sale(Json::array({pay("card", 3150)})));
  Json open = sale();
  open["tableId"] = "t-2";
  const Json pending = created(open);

  auto data = [&](const std::string& path) {
    auto r = get(path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.status == 200 ? r.json()["data"] : Json::array();
  };
  const Json full = data("/v1/orders");
  const Json summary = data("/v1/orders?view=summary");
  ASSERT_EQ(full.size(), 2u);
  ASSERT_EQ(summary.size(), full.size());
  // Only these keys may differ between the two views. A new relation on the order has to be added
  // here, or it is compared as one of the order's own fields.
  const std::set<std::string> relations{"customer", "table",        "items",        "payments",
                                        "refunds",  "openedByUser", "closedByUser", "deliveryPerson"};
  for (size_t i = 0; i < full.size(); ++i) {
    // Makes sure the full view does carry items; otherwise the check on relations would prove
    // nothing.
    EXPECT_FALSE(full[i]["items"].empty());
    for (const auto& [key, value] : full[i].items()) {
      if (relations.contains(key)) {
        // A relation may be absent, null or empty. The test for the key comes first because
        // summary is const, and reading a missing key of a const object is not allowed.
        EXPECT_TRUE(!summary[i].contains(key) || summary[i][key].is_null() || summary[i][key].empty()) << key;
      } else {
        EXPECT_EQ(summary[i][key], value) << key;
      }
    }
    // The other direction: the summary may not bring in a field with a value that the full view
    // lacks.
    for (const auto& [key, value] : summary[i].items()) EXPECT_TRUE(full[i].contains(key) || value.is_null()) << key;
  }
  EXPECT_EQ(summary[0]["id"], pending["id"]);
  EXPECT_EQ(summary[1]["grandTotal"], paid["grandTotal"]);

  // With paging, filters and an empty view (the whole form).
  const Json second = data("/v1/orders?view=summary&limit=1&offset=1");
  // Newest first, the offset skips the pending order and leaves the paid one.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["id"], paid["id"]);
  EXPECT_EQ(data("/v1/orders?view=summary&status=in_progress"), Json::array());
  EXPECT_EQ(data("/v1/orders?view="), full);

  // The value must match exactly, case included. The whole form has no name of its own: it is
  // asked for by an empty or absent view, and "full" is refused.
  for (const char* bad : {"full", "SUMMARY", "summary,items"}) {
    auto r = get(std::string("/v1/orders?view=") + bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(message(r), "Invalid view: expected summary") << bad;
  }
}

// Every order list read a page at a time: the pages joined by their cursors are the whole
// list, each order once, also across orders that share their creation stamp; a limit and
// an offset answer as they always have; a cursor that is not one of the list is refused.
TEST_F(OrderRoutesTest, ListsReadByCursorGiveEveryOrderOnce) {
  std::vector<std::string> ids;
  for (int i = 0; i < 9; ++i) {
    // Every third order is a paid in_shop sale, the next a delivery, the next a pickup. That gives
    // 3 sales, 3 deliveries, 3 pickups and 6 active orders, so pages are cut from lists of
    // different lengths.
    Json body = sale(i % 3 == 0 ? Json::array({pay("card", 3150)}) : Json::array());
    body["tableId"] = nullptr;
    body["orderContext"] = "counter";
    if (i % 3 == 1) body["orderType"] = "delivery";
    if (i % 3 == 2) body["orderType"] = "pickup";
    ids.push_back(created(body)["id"]);
  }
  // Four orders share one stamp and three another: pages must split them by id alone.
  auto stampOf = [&](const std::string& id) {
    // Read as the stored text, so the copy written to the other orders is identical and the stamps
    // really tie.
    std::string stamp;
    EXPECT_TRUE(db().query("SELECT created_at FROM `orders` WHERE id = ?", db::params(id), [&](db::Row& r) -> Status {
      stamp = r.getText(0);
      return ok();
    }));
    return stamp;
  };
  // Each pair copies the stamp of order `to` onto order `from`: 1, 2 and 3 take that of 4, while 6
  // and 7 take that of 8. With the newest first and a limit of 2, the first page ends inside the
  // group 6 to 8.
  for (const auto& [from, to] : std::vector<std::pair<size_t, size_t>>{{1, 4}, {2, 4}, {3, 4}, {6, 8}, {7, 8}})
    ASSERT_TRUE(db().exec("UPDATE `orders` SET created_at = ? WHERE id = ?", db::params(stampOf(ids[to]), ids[from])));

  auto page = [&](const std::string& path) {
    auto r = get(path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.status == 200 ? r.json() : Json::object();
  };
  auto idsOf = [](const Json& data) {
    std::vector<std::string> out;
    for (const auto& o : data) out.push_back(o["id"]);
    return out;
  };
  for (const std::string route : {"/v1/orders", "/v1/orders?view=summary", "/v1/orders/active", "/v1/orders/delivery",
                                  "/v1/orders/takeaway", "/v1/orders/table", "/v1/orders/sales"}) {
    // One route already has a query, so further parameters must be joined to it with "&".
    const std::string sep = route.find('?') == std::string::npos ? "?" : "&";
    // Without a limit the whole list comes at once and has no cursor; it is the reference that the
    // joined pages are measured against.
    const Json whole = page(route);
    ASSERT_TRUE(whole["nextCursor"].is_null()) << route;
    const std::vector<std::string> all = idsOf(whole["data"]);
    ASSERT_FALSE(all.empty()) << route;
    for (int limit : {1, 2, 3, 4}) {
      std::vector<std::string> joined;
      std::string cursor;
      // Nine orders at a limit of 1 take ten requests, nine full pages and an empty one. The bound
      // of 20 stops a cursor that would never end.
      for (int turn = 0; turn < 20; ++turn) {
        const Json p =
            page(route + sep + "limit=" + std::to_string(limit) + (cursor.empty() ? "" : "&cursor=" + cursor));
        const auto got = idsOf(p["data"]);
        joined.insert(joined.end(), got.begin(), got.end());
        // A page has a cursor exactly when it is full, even if nothing follows. Three orders at a
        // limit of 3 give a full page with a cursor, then an empty page without one.
        EXPECT_EQ(p["nextCursor"].is_string(), static_cast<int>(got.size()) == limit) << route << " " << limit;
        if (!p["nextCursor"].is_string()) break;
        cursor = p["nextCursor"];
      }
      EXPECT_EQ(joined, all) << route << " limit " << limit;
    }
    // limit and offset as before; a cursor and an offset together skip after the cursor.
    const Json window = page(route + sep + "limit=2&offset=1");
    // The expected slice is cut to the length of the list, so a list of fewer than three orders
    // does not run past its end.
    EXPECT_EQ(idsOf(window["data"]), std::vector<std::string>(all.begin() + std::min<size_t>(1, all.size()),
                                                              all.begin() + std::min<size_t>(3, all.size())))
        << route;
    // Needs three orders: the cursor stands after the first, the offset skips the second, and the
    // third is left.
    if (all.size() >= 3) {
      const std::string first = page(route + sep + "limit=1")["nextCursor"];
      EXPECT_EQ(idsOf(page(route + sep + "limit=1&offset=1&cursor=" + first)["data"]), std::vector<std::string>{all[2]})
          << route;
    }
  }

  for (const std::string bad :
       {"nonsense", "%7B%7D", "WyJjdXN0b21lcnMiLCJ4IiwieSJd", "WyJvcmRlcnMiXQ", "WyJvcmRlcnMiLG51bGwsIngiXQ"}) {
    auto r = get("/v1/orders/active?limit=2&cursor=" + bad);
    EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    // Only the start of the message is fixed; what follows may differ with the reason for the
    // refusal.
    EXPECT_TRUE(message(r).starts_with("Invalid cursor: ")) << bad << " " << r.body;
  }
  for (const std::string bad : {"limit=-1", "limit=x", "offset=-3"})
    EXPECT_EQ(get("/v1/orders/sales?" + bad).status, 400) << bad;
}

TEST_F(OrderRoutesTest, TheRoutesAreDocumented) {
  auto doc = docs::swaggerDocument().toJson();
  for (const char* path : {"/v1/orders", "/v1/orders/active", "/v1/orders/most-ordered", "/v1/orders/{id}",
                           "/v1/orders/{id}/status", "/v1/orders/{id}/items", "/v1/orders/{id}/payments"})
    EXPECT_TRUE(doc["paths"].contains(path)) << path;
  EXPECT_TRUE(doc["paths"]["/v1/orders/{id}"].contains("patch"));
  std::set<std::string> listParameters;
  for (const auto& parameter : doc["paths"]["/v1/orders"]["get"]["parameters"])
    listParameters.insert(parameter["name"]);
  // The sets must be equal, so a parameter added to the list route or taken from it has to be
  // changed here as well. Their order does not matter.
  EXPECT_EQ(listParameters,
            (std::set<std::string>{"status", "startDate", "endDate", "limit", "offset", "cursor", "view"}));
  // Looks at the whole document, so a reference left open by some other route fails this test too.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

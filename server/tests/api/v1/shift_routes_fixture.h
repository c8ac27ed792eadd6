#pragma once
// The real application with staff of every role, and the shift routes asked as any of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/product.h"
#include "model/shift.h"
#include "repository/shift_repository.h"
#include "service/permission_service.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

class ShiftRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{{"owner", "owner"},
                                                                                   {"manager", "manager"},
                                                                                   {"cashier", "cashier"},
                                                                                   {"cashier2", "cashier"},
                                                                                   {"waiter", "waiter"},
                                                                                   {"stock", "inventory"},
                                                                                   {"rider", "delivery_person"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  int booked_ = 0;  // movements bookMovements wrote
  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  HttpResult get(const std::string& path, const std::string& as) { return server_.get(path, token(as)); }
  HttpResult post(const std::string& path, const Json& body, const std::string& as) {
    return server_.post(path, body, token(as));
  }
  HttpResult postRaw(const std::string& path, const std::string& body, const std::string& as) {
    return server_.request("POST", path, body, token(as));
  }

  // Opens a shift for `as` and gives its id.
  std::string openShift(const std::string& as, int64_t openingCash = 10000) {
    auto r = post("/v1/shifts/open", Json{{"openingCash", openingCash}}, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  // `n` drawer movements booked straight into the store on `shift`, each with a long note;
  // groups of seven share their time to the nanosecond.
  void bookMovements(const std::string& shift, int n) {
    ASSERT_TRUE(server_.db().Transaction([&](db::Db tx) -> Status {
      for (int i = 0; i < n; ++i, ++booked_) {
        if (booked_ % 7 == 0) clock_.advanceNanos(1000);
        model::CashMovement m{.shiftId = shift,
                              .licenseId = 1,
                              .type = booked_ % 2 ? "cash_in" : "cash_out",
                              .amount = booked_,
                              .createdById = "cashier"};
        m.note = "movement " + std::to_string(booked_) + std::string(200, 'n');
        NV_TRY(db::insert(tx, m));
      }
      return ok();
    }));
  }
  // Products named by their ids, at the given base prices.
  void addProducts(std::initializer_list<std::pair<const char*, int64_t>> products) {
    for (auto [id, price] : products) {
      model::Product p{.id = id, .licenseId = 1, .name = id, .basePrice = price};
      ASSERT_TRUE(db::insert(server_.db(), p));
    }
  }
  // The lines of an order of `quantity` meals ("p-meal").
  static Json mealLines(int quantity) { return Json::array({Json{{"productId", "p-meal"}, {"quantity", quantity}}}); }
  static std::string idOf(const Json& j) { return j.value("id", std::string()); }

  // A counter sale rung up by `as` on `shift`, with its lines and payments.
  HttpResult counterOrder(const std::string& as, const std::string& shift, Json items, Json payments) {
    return post("/v1/orders",
                Json{{"orderType", "pickup"},
                     {"orderChannel", "pos"},
                     {"orderContext", "counter"},
                     {"shiftId", shift},
                     {"items", std::move(items)},
                     {"payments", std::move(payments)}},
                as);
  }
  // A counter sale of one product on the member's own shift; gives the stored order.
  Json sellOne(const std::string& as, const std::string& shift, const std::string& product, Json payment) {
    auto r = counterOrder(as, shift, Json::array({Json{{"productId", product}, {"quantity", 1}}}),
                          Json::array({std::move(payment)}));
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"] : Json::object();
  }
  // A void or a refund posted to `path` by `member` from `shift`, for a customer's reason.
  void reverseAs(const std::string& member, const std::string& shift, const std::string& path, Json body) {
    body["shiftId"] = shift;
    body["reason"] = "customer";
    auto r = post(path, body, member);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
  }

  int64_t countOf(const std::string& table) {
    int64_t n = -1;
    EXPECT_TRUE(server_.db().query("SELECT COUNT(*) FROM " + table, {}, [&](db::Row& row) -> Status {
      n = row.getInt(0);
      return ok();
    }));
    return n;
  }

  ScopedClock clock_;
  TestServer server_;
};

}  // namespace
}  // namespace norvale::testing

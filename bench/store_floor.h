/*
 * Seeds a store, opens one shift and one session in it, and then has parallel clients write sales
 * into it. openFloor has to come first: it fills the FloorStore that floorRun hands to its clients
 * and that floorSale takes its ids from. The clients share that one struct and floorSale only
 * reads it, so counters, stock and shift totals move on in the tables alone. Each sale is a single
 * transaction, and its number n decides what is sold.
 */
#pragma once
// The floor under a sale: its rows written straight into a store by many threads, commits grouped by the store.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "config/config_store.h"
#include "db/database.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/auth.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"
#include "model/staff.h"
#include "store_seed.h"
#include "till_load.h"

namespace norvale::bench {

// Owns the open store, so it has to outlive the run. The shift and session are as they were at
// opening: sales change their rows in the tables, not these copies, of which only the ids are used
// later.
struct FloorStore {
  std::unique_ptr<db::Store> store;
  model::Shift shift;
  model::Session session;
  std::vector<model::Inventory> inventories;
};

// Every call adds another shift and session, while the catalogue is filled only where it is
// missing. Later lookups go by kBenchLicense, so the store must belong to that account.
inline FloorStore openFloor(const std::string& dir) {
  seedCatalogue(dir + "/pos.db");
  // Seeding initialised the configuration from its own store, which closed when seedCatalogue
  // returned.
  config::resetForTests();
  FloorStore f;
  f.store = must(db::NewSQLite(dir + "/pos.db"), "open store");
  f.store->setSqlLog(db::SqlLog::Off);
  db::Db d = f.store->handle();
  f.shift = model::Shift{.staffId = kBenchStaff, .licenseId = kBenchLicense, .status = "open"};
  f.shift.openedAt = Time::now();
  must(db::insert(d, f.shift), "shift");
  f.session.licenseId = kBenchLicense;
  f.session.staffId = kBenchStaff;
  f.session.accessTokenHash = "a";
  f.session.refreshTokenHash = "r";
  must(db::insert(d, f.session), "session");
  // Must not come back empty: floorSale picks a row by line index modulo the size of this list.
  // The sort fixes which row each line uses.
  f.inventories = must(db::find<model::Inventory>(d, db::where("license_id = ?", kBenchLicense), "variant_id ASC"),
                       "inventories");
  return f;
}

// One sale's rows: session stamp, both counters, the order and its lines (taxed), the
// payment, the drawer's sale and change movements, stock levels and movements, the
// shift's totals and the audit row — in one transaction of the store.
inline Status floorSale(FloorStore& f, int n) {
  // NV_TRY leaves the lambda at the first failing step, and that error reaches floorRun as the
  // sale's result.
  return f.store->handle().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::updateFields<model::Session>(tx, {db::set("last_seen_at", Time::now())},
                                            db::where("id = ?", f.session.id)));
    const std::string today = Time::now().inLocal().dateText();
    int64_t number = 0, token = 0;
    // The GLOBAL row numbers orders across all days, the dated row gives tokens that begin at 1
    // each day. The first sale on a counter takes 1 and stores 2; later ones take the stored
    // number and raise it by one.
    for (auto [date, out] : {std::pair{std::string("GLOBAL"), &number}, std::pair{today, &token}}) {
      auto counter =
          db::first<model::OrderCounter>(tx, db::where("license_id = ? AND business_date = ?", kBenchLicense, date));
      if (!counter) {
        model::OrderCounter fresh{.id = db::newUuid(), .licenseId = kBenchLicense, .businessDate = date, .nextNumber = 2};
        NV_TRY(db::insert(tx, fresh));
        *out = 1;
      } else {
        *out = counter->nextNumber;
        NV_TRY(db::updateFields<model::OrderCounter>(tx, {db::setExpr("next_number", "next_number + 1")},
                                                     db::where("id = ?", counter->id)));
      }
    }
    model::Order o;
    o.orderNumber = number;
    o.tokenNumber = token;
    o.businessDate = today;
    o.tokenId = std::to_string(kBenchLicense) + "-" + std::to_string(token);
    o.orderType = "pickup";
    o.orderChannel = "pos";
    o.orderContext = "counter";
    o.status = "completed";
    o.paymentStatus = "paid";
    // Must agree with the lines written below: an odd n sells 1200 + 2 * 800 = 2800 with tax 60 +
    // 80 = 140, an even n sells 1200 with tax 60.
    o.subtotalAmount = (n % 2) ? 2800 : 1200;
    o.taxAmount = (n % 2) ? 140 : 60;
    o.grandTotal = o.netTotalAmount = o.paidAmount = o.subtotalAmount + o.taxAmount;
    // Cash is rounded up to the next full 1000: 2940 is paid with 3000 and gives 60 back, 1260
    // with 2000 and gives 740.
    const int64_t tender = (o.grandTotal + 999) / 1000 * 1000;
    o.changeAmount = tender - o.grandTotal;
    o.licenseId = kBenchLicense;
    o.shiftId = f.shift.id;
    o.openedByUserId = kBenchStaff;
    o.startTime = Time::now();
    o.endTime = Time::now();
    NV_TRY(db::insert(tx, o));
    for (int line = 0; line < ((n % 2) ? 2 : 1); ++line) {
      model::OrderItem item;
      item.orderId = o.id;
      item.productId = line ? kBenchProductB : kBenchProductA;
      item.variantId = item.productId + "-v";
      item.quantity = line ? 2 : 1;
      item.price = item.salePrice = line ? 800 : 1200;
      item.total = item.price * item.quantity;
      item.taxAmount = item.total * 5 / 100;
      item.productName = item.productId;
      item.variantName = "Regular";
      item.licenseId = kBenchLicense;
      NV_TRY(db::insert(tx, item));
      // With a single inventory row, both lines draw on it.
      const auto& inv = f.inventories[static_cast<size_t>(line) % f.inventories.size()];
      NV_TRY(db::updateFields<model::Inventory>(tx, {db::setExpr("stock", "stock - ?", item.quantity)},
                                                db::where("id = ?", inv.id)));
      model::InventoryMovement im;
      im.inventoryId = inv.id;
      im.licenseId = kBenchLicense;
      im.type = "SALE";
      im.quantity = -item.quantity;
      im.reference = "order-item:" + o.id + ":" + item.id;
      NV_TRY(db::insert(tx, im));
    }
    model::Payment p;
    p.orderId = o.id;
    p.amount = o.grandTotal;
    p.tenderAmount = tender;
    p.changeAmount = o.changeAmount;
    p.paymentMethod = "cash";
    p.status = "completed";
    p.kind = "payment";
    p.paidAt = Time::now();
    p.licenseId = kBenchLicense;
    p.shiftId = f.shift.id;
    NV_TRY(db::insert(tx, p));
    // The full tender goes in here and the change goes out as a second movement, so the two net to
    // the order's total: 3000 - 60 = 2940.
    model::CashMovement sale{.shiftId = f.shift.id,
                             .licenseId = kBenchLicense,
                             .type = "sale",
                             .purpose = "sale",
                             .amount = tender,
                             .referenceId = p.id,
                             .createdById = kBenchStaff};
    NV_TRY(db::insert(tx, sale));
    model::CashMovement change{.shiftId = f.shift.id,
                               .licenseId = kBenchLicense,
                               .type = "cash_out",
                               .purpose = "order_change",
                               .amount = o.changeAmount,
                               .referenceId = o.id,
                               .createdById = kBenchStaff};
    NV_TRY(db::insert(tx, change));
    // Added in SQL onto the stored values, because the shift in f is shared by all clients and
    // does not follow the sales. Expected cash rises by tender less change, which is the grand
    // total.
    NV_TRY(db::updateFields<model::Shift>(
        tx,
        {db::setExpr("total_cash_in", "total_cash_in + ?", tender),
         db::setExpr("total_cash_out", "total_cash_out + ?", o.changeAmount),
         db::setExpr("total_sales", "total_sales + ?", o.grandTotal),
         db::setExpr("expected_cash", "expected_cash + ?", o.grandTotal)},
        db::where("id = ?", f.shift.id)));
    model::AuditLog a;
    a.licenseId = kBenchLicense;
    a.staffId = kBenchStaff;
    a.action = "create";
    a.resource = "orders";
    a.route = "/v1/orders";
    a.method = "POST";
    a.statusCode = 201;
    a.success = true;
    return db::insert(tx, a);
  });
}

// The clients need no state of their own, hence the empty None. A returned text reports a failed
// sale, nullopt a written one.
inline Run floorRun(FloorStore& f, int count, int clients) {
  struct None {};
  return runParallel<None>(
      count, clients, [] { return None{}; },
      [&](int n, None&) -> std::optional<std::string> {
        if (auto st = floorSale(f, n); !st) return "floor sale: " + st.error().message();
        return std::nullopt;
      });
}

}  // namespace norvale::bench

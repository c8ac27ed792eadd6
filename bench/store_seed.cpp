/*
 * Fills a store with a catalogue, past days of shifts and sales, an optional busy today and back
 * office rows, and keeps such stores between runs. seedHistory runs the steps in order: the
 * catalogue first, because sales draw on its staff and priced variants, then the days from oldest
 * to newest, today, the back office and last the order counter. One SaleWriter goes through all
 * the sales and carries the order number and the random sequence along. Shift totals and token
 * counters gather in memory and are written at the end of each day's transaction. keepSeeded seeds
 * only when the file is absent, then has bringUpToDate migrate it.
 */
#include "store_seed.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "app/store_upgrade.h"
#include "bench_util.h"
#include "config/config_store.h"
#include "db/database.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/customer.h"
#include "model/finance.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"
#include "model/staff.h"
#include "security/password.h"

namespace norvale::bench {
namespace {

// The configuration is initialised last, from the store already migrated. The caller owns the
// store, and dropping the pointer closes it.
std::unique_ptr<db::Store> openMigrated(const std::string& storePath) {
  if (auto dir = std::filesystem::path(storePath).parent_path(); !dir.empty()) std::filesystem::create_directories(dir);
  auto store = must(db::NewSQLite(storePath), "open store");
  store->setSqlLog(db::SqlLog::Off);
  must(app::CheckVersionAndMigrate(store->handle()), "migrate");
  config::Init(store->handle());
  return store;
}

// An account already in the configuration wins, so a store with its own data is seeded under its
// own licence; otherwise kBenchLicense is written. Needs the configuration initialised by
// openMigrated.
int64_t accountOf(db::Db d) {
  if (auto id = config::GetLicenseID()) return *id;
  must(config::UpdateConfig(d, "license_id", std::to_string(kBenchLicense)), "license");
  return kBenchLicense;
}

// A variant that can be sold, held in memory so that SaleWriter picks its items without a query
// for each.
struct SaleLine {
  std::string productId, variantId, productName, variantName;
  int64_t price = 0;
};

}  // namespace

// Can be run again on the same store: rows are looked up by their fixed ids and only missing ones
// are inserted. The tax settings are written every time.
void seedCatalogue(const std::string& storePath) {
  auto store = openMigrated(storePath);
  db::Db d = store->handle();
  const int64_t license = accountOf(d);
  must(config::UpdateConfig(d, "enable_tax", "true"), "enable tax");
  // The same 5 percent that the seeded sales work out for themselves as total * 5 / 100; change
  // both together.
  must(config::UpdateConfig(d, "tax_rate", "5"), "tax rate");
  for (auto [id, name, role, pin] : {std::tuple{kBenchStaff, "Bench Cashier", "cashier", kBenchPin},
                                     std::tuple{kBenchOwner, "Bench Owner", "owner", kBenchOwnerPin}}) {
    if (db::first<model::Staff>(d, db::where("id = ?", id))) continue;
    model::Staff staff{.id = id, .licenseId = license, .name = name, .role = role, .status = "active"};
    staff.pin = must(security::hashPin(pin), "hash pin");
    must(db::insert(d, staff), "staff");
  }
  std::string morePin;  // one hash for all: a hash takes a twentieth of a second
  for (int n = 0; n < kBenchMoreCashiers; ++n) {
    const std::string id = benchCashier(n);
    if (db::first<model::Staff>(d, db::where("id = ?", id))) continue;
    // Hashed only once a cashier turns out to be missing, so a store that has them all pays
    // nothing for it.
    if (morePin.empty()) morePin = must(security::hashPin(kBenchMorePin), "hash pin");
    model::Staff staff{
        .id = id, .licenseId = license, .name = "Bench " + id, .role = "cashier", .status = "active", .pin = morePin};
    must(db::insert(d, staff), "staff");
  }
  // Product A stands for everything below: if it is there, the category, both products, their
  // variants and their stock are taken to be there too.
  if (db::first<model::Product>(d, db::where("id = ?", kBenchProductA))) return;
  model::Category cat;
  cat.id = "bench-cat";
  cat.licenseId = license;
  cat.name = "Bench";
  must(db::insert(d, cat), "category");
  for (auto [id, price] : {std::pair{kBenchProductA, 1200}, std::pair{kBenchProductB, 800}}) {
    model::Product p;
    p.id = id;
    p.licenseId = license;
    p.categoryId = cat.id;
    p.name = id;
    p.basePrice = price;
    p.isActive = true;
    p.trackInventory = true;
    p.inventoryMode = model::InventoryModeTrack;
    must(db::insert(d, p), "product");
    model::ProductVariant v;
    // floorSale builds the variant id in the same way, from the product id and "-v".
    v.id = std::string(id) + "-v";
    v.licenseId = license;
    v.productId = id;
    v.name = "Regular";
    v.sellingPrice = price;
    v.isDefault = true;
    must(db::insert(d, v), "variant");
    model::Inventory inv;
    inv.licenseId = license;
    inv.variantId = v.id;
    // floorSale takes at most two units of a variant per sale, so this lasts for 50 million sales.
    inv.stock = 100000000;
    inv.trackInventory = true;
    must(db::insert(d, inv), "inventory");
  }
}

namespace {

// Writes the seeded sales: an order with one to three lines of the account's products, tax,
// a cash (with change) or card payment and, for cash, the drawer's sale movement; now and then
// a cancelled order. Numbers continue the account's counter.
struct SaleWriter {
  int64_t license = 0;
  // Must be filled before the first write, which takes a random number modulo its size.
  std::vector<SaleLine> lines;
  bool randomIds = false;
  // The next number to give out; seedHistory sets it from the GLOBAL counter and stores it back at
  // the end.
  int64_t orderNumber = 1;
  // The fixed seed repeats the same choices on each run with the same options and catalogue. One
  // more or one fewer draw in write changes all the sales after it.
  std::mt19937_64 rng{42};

  std::string newId() { return randomIds ? db::newRandomUuid() : db::newUuid(); }

  // One sale at `at` on `shift` with the day's next token; `cashOnly` books every sale in
  // cash and none cancelled (a till's busy day).
  Status write(db::Db tx, model::Shift& shift, const Time& at, const std::string& businessDate, int64_t& token,
               bool cashOnly) {
    model::Order order;
    order.id = newId();
    order.orderNumber = orderNumber++;
    order.tokenNumber = token++;
    order.businessDate = businessDate;
    order.tokenId = std::to_string(license) + "-" + std::to_string(order.tokenNumber);
    order.orderType = (rng() % 3 == 0) ? model::OrderTypeInShop : model::OrderTypePickup;
    order.orderChannel = model::ChannelPOS;
    order.orderContext = model::ContextCounter;
    order.licenseId = license;
    order.shiftId = shift.id;
    order.openedByUserId = shift.staffId;
    order.closedByUserId = shift.staffId;
    order.startTime = at;
    order.createdAt = at;
    // About one order in a hundred. The draw stands before the cashOnly test, so it is taken from
    // the sequence in either case.
    const bool cancelled = rng() % 100 == 0 && !cashOnly;

    std::vector<model::OrderItem> items(1 + rng() % 3);
    int64_t subtotal = 0, tax = 0;
    for (auto& item : items) {
      // Picked anew for each item, so one order can hold the same variant twice.
      const SaleLine& line = lines[rng() % lines.size()];
      item.id = newId();
      item.orderId = order.id;
      item.productId = line.productId;
      item.variantId = line.variantId;
      item.quantity = 1 + static_cast<int64_t>(rng() % 2);
      item.price = item.salePrice = line.price;
      item.total = item.price * item.quantity;
      // Rounded down per item and then summed, so the order's tax can be less than 5 percent of
      // its subtotal: two items of 333 give 16 + 16 = 32, not 33.
      item.taxAmount = item.total * 5 / 100;
      item.productName = line.productName;
      if (!line.variantName.empty()) item.variantName = line.variantName;
      item.licenseId = license;
      item.createdAt = at;
      subtotal += item.total;
      tax += item.taxAmount;
    }
    order.subtotalAmount = subtotal;
    order.taxAmount = tax;
    order.grandTotal = subtotal + tax;
    order.netTotalAmount = order.grandTotal;
    order.updatedAt = at.addSeconds(30);
    // A cancelled order owes its whole total and gets no end time.
    if (cancelled) {
      order.status = model::StatusCancelled;
      order.paymentStatus = model::PaymentUnpaid;
      order.balanceAmount = order.grandTotal;
    } else {
      order.status = model::StatusCompleted;
      order.paymentStatus = model::PaymentPaid;
      order.paidAmount = order.grandTotal;
      order.endTime = at.addSeconds(30);
    }
    // Six in ten are cash. With cashOnly set, no number is drawn here.
    const bool cash = cashOnly || rng() % 10 < 6;
    // Card payments keep the exact total and so have no change. Cash of 1260 becomes a tender of
    // 2000 with 740 back.
    int64_t tender = order.grandTotal;
    if (cash && !cancelled) tender = (order.grandTotal + 999) / 1000 * 1000;  // rounded up: change given
    if (!cancelled) order.changeAmount = tender - order.grandTotal;
    NV_TRY(db::insert(tx, order));
    for (auto& item : items) NV_TRY(db::insert(tx, item));
    // The order and its items stay on record, but a cancelled sale has no payment, no drawer
    // movement and no share in the shift's totals.
    if (cancelled) return ok();

    model::Payment p;
    p.id = newId();
    p.orderId = order.id;
    p.amount = order.grandTotal;
    p.tenderAmount = tender;
    p.changeAmount = tender - order.grandTotal;
    p.paymentMethod = cash ? model::PaymentMethodCash : model::PaymentMethodCard;
    p.status = model::PaymentStatusCompleted;
    p.kind = model::PaymentKindPayment;
    // A sale of the last minute is paid by now.
    p.paidAt = std::min(at.addSeconds(30), Time::now());
    p.createdAt = p.updatedAt = p.paidAt;
    p.takenByUserId = shift.staffId;
    p.licenseId = license;
    p.shiftId = shift.id;
    NV_TRY(db::insert(tx, p));
    if (cash) {
      // The change goes back over the counter with the tender: the drawer books only the
      // amount it kept, and no change movement.
      model::CashMovement sale{.id = newId(),
                               .shiftId = shift.id,
                               .licenseId = license,
                               .type = "sale",
                               .purpose = "sale",
                               .amount = p.amount,
                               .referenceId = p.id,
                               .createdById = shift.staffId,
                               .createdAt = p.paidAt};
      NV_TRY(db::insert(tx, sale));
      // Raised in the caller's struct only; storeShiftTotals must run after the shift's last sale
      // to bring the totals into its row.
      shift.totalCashIn += p.amount;
    } else {
      shift.totalCardPayments += p.amount;
    }
    shift.totalSales += p.amount;
    return ok();
  }
};

// Expected cash is the opening cash plus cash in less cash out; card sales count only towards the
// sales total. Opened with 20000, one cash sale of 1260 and one card sale of 2940 give 21260
// expected and 4200 in sales. A closed shift is booked as counted exactly, with no difference.
Status storeShiftTotals(db::Db tx, model::Shift& s, bool closed) {
  s.expectedCash = s.openingCash + s.totalCashIn - s.totalCashOut;
  if (closed) {
    s.closingCash = s.expectedCash;
    s.difference = 0;
  }
  // Limits the update to the totals, leaving the shift's other columns as they were inserted.
  static const db::Columns kTotals = db::Columns::only({"expected_cash", "closing_cash", "difference", "total_sales",
                                                        "total_cash_in", "total_cash_out", "total_card_payments"});
  NV_TRY(db::update(tx, s, kTotals, db::where("id = ?", s.id)));
  return ok();
}

// The day's counter of tokens: its next number, and a write of it once the day is seeded.
struct DayCounter {
  // Empty when the day had no counter yet; store then inserts a row instead of updating one.
  std::optional<model::OrderCounter> row;
  int64_t next = 1;
  // Continues a day that already has orders, so its tokens do not start over.
  static Result<DayCounter> read(db::Db tx, int64_t license, const std::string& businessDate) {
    DayCounter c;
    if (auto found = db::first<model::OrderCounter>(
            tx, db::where("license_id = ? AND business_date = ?", license, businessDate))) {
      c.row = *found;
      c.next = found->nextNumber;
    }
    return c;
  }
  // Belongs in the same transaction as read and the sales between them. Three sales on a new day
  // take tokens 1, 2 and 3 and leave 4 here.
  Status store(db::Db tx, int64_t license, const std::string& businessDate) {
    if (row) {
      row->nextNumber = next;
      NV_TRY(db::update(tx, *row, db::Columns::only({"next_number"}), db::where("id = ?", row->id)));
      return ok();
    }
    model::OrderCounter fresh{
        .id = db::newUuid(), .licenseId = license, .businessDate = businessDate, .nextNumber = next};
    return db::insert(tx, fresh);
  }
};

// The busy today: `count` cash sales on one open shift of the first cashier.
void seedToday(db::Db d, SaleWriter& sales, int64_t count) {
  const Time now = Time::now().inLocal();
  const Time start = localMidnight(now);
  // Sales are spread from midnight to one minute ago, so that those ending 30 seconds after their
  // start are over by now. At 10:00 the span is 35940 seconds, and sale 500 of 1000 falls at
  // 04:59:30. Just after midnight the span is held at 1 and every sale starts at midnight.
  const int64_t span = std::max<int64_t>(1, (now.unixSeconds() - 60) - start.unixSeconds());
  model::Shift shift{.id = kBenchOpenShift,
                     .staffId = kBenchStaff,
                     .licenseId = sales.license,
                     .openedAt = start,
                     .openingCash = 20000,
                     .status = "open"};
  shift.createdAt = shift.updatedAt = start;
  const std::string businessDate = start.dateText();
  must(d.Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, shift));
    NV_ASSIGN_OR_RETURN(DayCounter counter, DayCounter::read(tx, sales.license, businessDate));
    for (int64_t n = 0; n < count; ++n)
      NV_TRY(sales.write(tx, shift, start.addSeconds(span * n / count), businessDate, counter.next, true));
    // The shift stays open, so no closing cash is set.
    NV_TRY(storeShiftTotals(tx, shift, false));
    return counter.store(tx, sales.license, businessDate);
  }),
       "seed today");
}

// Customers, vendors, purchases, expenses and audit rows over the `days` before today.
void seedBackOffice(db::Db d, const HistoryOptions& o, int64_t license, int64_t days) {
  const Time now = Time::now();
  const int64_t span = days * 24 * 3600;
  // Spaces n rows evenly, oldest first, and strictly inside the period: for 3 rows over 4 days
  // they lie 3, 2 and 1 days back.
  auto at = [&](int64_t i, int64_t n) { return now.addSeconds(-span * (n - i) / (n + 1)); };
  auto id = [&] { return o.randomIds ? db::newRandomUuid() : db::newUuid(); };
  // Gathers the vendor ids as they are inserted, for the purchases to refer to.
  std::vector<std::string> vendors;
  must(d.Transaction([&](db::Db tx) -> Status {
    for (int64_t i = 0; i < o.customers; ++i) {
      model::Customer c{.id = id(), .licenseId = license, .name = fmt::format("Customer {:05}", i)};
      c.phone = fmt::format("+9715{:08}", i);
      if (i % 10 == 0) c.balance = 1000 + i;
      c.createdAt = c.updatedAt = at(i, o.customers);
      NV_TRY(db::insert(tx, c));
    }
    for (int64_t i = 0; i < o.vendors; ++i) {
      model::Supplier v{.id = id(), .licenseId = license, .name = fmt::format("Vendor {}", i)};
      v.phone = fmt::format("+97150{:07}", i);
      v.isActive = true;
      v.createdAt = v.updatedAt = at(i, o.vendors);
      vendors.push_back(v.id);
      NV_TRY(db::insert(tx, v));
    }
    // Without vendors no purchases are written, whatever number was asked for.
    for (int64_t i = 0; i < o.purchases && !vendors.empty(); ++i) {
      // Vendors take turns. The index also rebuilds the name given to that vendor above.
      const size_t v = static_cast<size_t>(i) % vendors.size();
      model::Purchase p{.id = id(), .licenseId = license, .purchaseNo = fmt::format("PO-{:05}", i)};
      p.vendorId = vendors[v];
      p.vendorName = fmt::format("Vendor {}", v);
      // Multiples of 9 are multiples of 3 too, so they are tested first: purchases 0 and 9 are
      // cancelled, 3 and 6 pending, the others up to 9 received.
      p.status = i % 9 == 0 ? model::PurchaseStatus::Cancelled
                            : (i % 3 == 0 ? model::PurchaseStatus::Pending : model::PurchaseStatus::Received);
      p.createdAt = p.updatedAt = at(i, o.purchases);
      if (p.status.value() == model::PurchaseStatus::Received) p.receivedAt = p.createdAt;
      p.taxRate = 5;
      std::vector<model::PurchaseItem> items(2);
      for (size_t k = 0; k < items.size(); ++k) {
        auto& item = items[k];
        item.id = id();
        item.purchaseId = p.id;
        // Forty stock products in rotation, the second item one further than the first: purchase
        // 39 holds numbers 39 and 0.
        item.productId = fmt::format("custom-stock-{}", (i + static_cast<int64_t>(k)) % 40);
        item.productName = fmt::format("Stock {}", (i + static_cast<int64_t>(k)) % 40);
        item.quantity = 2;
        item.unitPrice = 1500 + i % 300;
        item.taxRate = 5;
        // Rounded to the nearest unit, halves up, unlike the tax of sales: a unit price of 1505
        // gives 150.5, stored as 151.
        item.taxAmount = (item.unitPrice * 2 * 5 + 50) / 100;
        item.total = item.unitPrice * 2 + item.taxAmount;
        item.createdAt = item.updatedAt = p.createdAt;
        p.subtotal += item.unitPrice * 2;
        p.taxAmount += item.taxAmount;
      }
      p.totalAmount = p.subtotal + p.taxAmount;
      // Waits for the loop above, which sums the items into the purchase's totals.
      NV_TRY(db::insert(tx, p));
      for (auto& item : items) NV_TRY(db::insert(tx, item));
    }
    for (int64_t i = 0; i < o.expenses; ++i) {
      model::Expense e{.id = id(), .licenseId = license};
      e.category = i % 2 ? "rent" : "utilities";
      e.description = fmt::format("Expense {}", i);
      e.amount = 5000 + i;
      e.expenseDate = e.createdAt = e.updatedAt = at(i, o.expenses);
      e.paymentSource = "credit";
      e.attachments = "[]";
      NV_TRY(db::insert(tx, e));
    }
    for (int64_t i = 0; i < o.auditRows; ++i) {
      model::AuditLog a{.id = id(), .licenseId = license, .staffId = kBenchOwner, .action = "create"};
      a.resource = "customers";
      a.route = "/v1/customers";
      a.method = "POST";
      a.statusCode = 201;
      a.success = true;
      a.metadata.bytes = "{}";
      a.createdAt = at(i, o.auditRows);
      NV_TRY(db::insert(tx, a));
    }
    return ok();
  }),
       "seed the back office");
}

}  // namespace

// Adds to what the store holds: a second call writes another full set of sales and back office
// rows, with order numbers carried on.
void seedHistory(const std::string& storePath, const HistoryOptions& o) {
  seedCatalogue(storePath);
  auto store = openMigrated(storePath);
  db::Db d = store->handle();
  SaleWriter sales;
  sales.license = accountOf(d);
  sales.randomIds = o.randomIds;
  const int64_t license = sales.license;
  // The store's own synchronous = FULL stays: its log's pages reach the file only when a
  // commit syncs the log (one sync per seeded day).
  must(d.exec("PRAGMA cache_size = -262144"), "cache size");

  // Sorted by id, so that the rota below comes out the same for the same members.
  std::vector<std::string> staff;
  for (const auto& s : must(db::find<model::Staff>(d, db::where("license_id = ? AND status = ?", license, "active"),
                                                   "id ASC"),
                            "staff"))
    staff.push_back(s.id);
  if (staff.empty()) die("the account has no active member");

  for (const auto& v :
       must(db::find<model::ProductVariant>(d, db::where("license_id = ?", license), "id ASC"), "variants")) {
    auto p = db::first<model::Product>(d, db::where("id = ?", v.productId));
    // A variant without its product or without a price above zero cannot be sold and is left out.
    if (!p || v.sellingPrice <= 0) continue;
    sales.lines.push_back({p->id, v.id, p->name, v.name, v.sellingPrice});
  }
  if (sales.lines.empty()) die("the account has no product with a price");

  auto global = db::first<model::OrderCounter>(d, db::where("license_id = ? AND business_date = ?", license, "GLOBAL"));
  sales.orderNumber = global ? global->nextNumber : 1;
  // The stamp of this format goes only on a store whose every order this seeder writes now
  // or wrote before in the same format: a store grown from older orders is not stamped.
  const bool stamp = !db::first<model::Order>(d, {}, true) || seededInThisFormat(storePath);

  // A number of days takes precedence over years. The result must be above zero, since the next
  // line divides by it.
  const int64_t days = o.days > 0 ? o.days : static_cast<int64_t>(o.years) * 365;
  // 100 orders over 30 days make 3 a day and 10 left over, so the first 10 days get 4. At least
  // one order is written per day: 10 orders over 30 days become 30.
  const int64_t perDay = std::max<int64_t>(1, o.orders / days);
  const int64_t extra = o.orders - perDay * days;  // spread over the first days
  constexpr int64_t kOpenSeconds = 14 * 3600;      // 08:00 to 22:00
  const Time today = Time::now().inLocal();
  const CivilTime todayCivil = today.civil();
  // Counting back in calendar days rather than seconds keeps each opening at 08:00 local time
  // across clock changes.
  const auto todayDays = std::chrono::sys_days{std::chrono::year{todayCivil.year} / todayCivil.month / todayCivil.day};

  const auto started = std::chrono::steady_clock::now();
  int64_t written = 0;
  constexpr int64_t kOpeningCash = 20000;

  // Oldest day first, so that order numbers rise with the dates.
  for (int64_t day = days; day >= 1; --day) {
    const std::chrono::year_month_day ymd{todayDays - std::chrono::days{day}};
    const CivilTime opening{.year = static_cast<int>(ymd.year()),
                            .month = static_cast<int>(static_cast<unsigned>(ymd.month())),
                            .day = static_cast<int>(static_cast<unsigned>(ymd.day())),
                            .hour = 8};
    const Time open = Time::fromLocalCivil(opening);
    const std::string businessDate = open.dateText();
    const int64_t count = perDay + (days - day < extra ? 1 : 0);

    must(d.Transaction([&](db::Db tx) -> Status {
      // One shift per member working that day.
      const size_t members = std::min<size_t>(staff.size(), 3);
      std::vector<model::Shift> shifts(members);
      for (size_t i = 0; i < members; ++i) {
        auto& s = shifts[i];
        s.id = sales.newId();
        // The rota moves on by one member each day. With 5 members, day 7 has numbers 2, 3 and 4;
        // nobody gets two shifts, as there are never more shifts than members.
        s.staffId = staff[(static_cast<size_t>(day) + i) % staff.size()];
        s.licenseId = license;
        s.openedAt = open.addSeconds(static_cast<int64_t>(i) * 60);
        // 22:10, after the last sale has been paid.
        s.closedAt = open.addSeconds(kOpenSeconds + 600);
        s.openingCash = kOpeningCash;
        s.status = "closed";
        s.createdAt = s.openedAt;
        s.updatedAt = *s.closedAt;
        // First, so that the store's running sums of the shift follow its rows.
        NV_TRY(db::insert(tx, s));
      }
      NV_ASSIGN_OR_RETURN(DayCounter counter, DayCounter::read(tx, license, businessDate));
      for (int64_t n = 0; n < count; ++n) {
        auto& shift = shifts[static_cast<size_t>(n) % members];
        // From 08:10 to before 21:50, plus up to 29 seconds at random. Three sales start near 0,
        // 16400 and 32800 seconds after 08:10.
        const Time at =
            open.addSeconds(600 + (kOpenSeconds - 1200) * n / count + static_cast<int64_t>(sales.rng() % 30));
        NV_TRY(sales.write(tx, shift, at, businessDate, counter.next, false));
      }
      // Only now do the shifts hold the sums of all their sales.
      for (auto& s : shifts) NV_TRY(storeShiftTotals(tx, s, true));
      return counter.store(tx, license, businessDate);
    }),
         "seed a day");
    written += count;
    if (!o.quiet && day % 100 == 0) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::fprintf(stderr, "seed: %lld orders in %.0f s\n", static_cast<long long>(written), secs);
    }
  }
  if (o.today > 0) seedToday(d, sales, o.today);
  seedBackOffice(d, o, license, days);

  // Comes after seedToday, which takes order numbers too. The next order made in this store
  // continues from here.
  if (global) {
    global->nextNumber = sales.orderNumber;
    must(db::update(d, *global, db::Columns::only({"next_number"}), db::where("id = ?", global->id)), "counter");
  } else {
    model::OrderCounter fresh{
        .id = db::newUuid(), .licenseId = license, .businessDate = "GLOBAL", .nextNumber = sales.orderNumber};
    must(db::insert(d, fresh), "counter");
  }
  // Copies the log into the database file and cuts the log to zero length, so the file holds the
  // whole store by itself.
  must(d.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  if (!stamp) return;
  // Written last, once all the rows are in the store.
  std::ofstream file(seedStampPath(storePath), std::ios::trunc);
  file << kSeedFormat << "\n";
  if (!file.flush()) die("could not write " + seedStampPath(storePath));
}

// Takes the option at argv[i] together with its value and leaves i on the value, for the caller's
// loop to step past. An unknown name or a missing value returns false and changes nothing. Every
// option needs a value, --random-ids too, where 0 means off; text that is not a number reads as 0.
bool readSeedOption(int argc, char** argv, int& i, HistoryOptions& o) {
  if (i + 1 >= argc) return false;
  const std::string a = argv[i];
  const int64_t v = std::atoll(argv[i + 1]);
  int64_t* target = a == "--orders"       ? &o.orders
                    : a == "--days"       ? &o.days
                    : a == "--today"      ? &o.today
                    : a == "--customers"  ? &o.customers
                    : a == "--vendors"    ? &o.vendors
                    : a == "--purchases"  ? &o.purchases
                    : a == "--expenses"   ? &o.expenses
                    : a == "--audit-rows" ? &o.auditRows
                                          : nullptr;
  if (target) {
    *target = v;
  } else if (a == "--years") {
    o.years = static_cast<int>(v);
  } else if (a == "--random-ids") {
    o.randomIds = v != 0;
  } else {
    return false;
  }
  ++i;
  return true;
}

// Spreads the orders over five years of 365 days, 1825 days in all.
void keepSeeded(const std::string& storePath, int64_t orders) {
  keepSeeded(storePath, HistoryOptions{.orders = orders, .years = 5});
}

// The path alone decides whether a store is reused: an existing file is not compared with the
// options, so other amounts need another path.
void keepSeeded(const std::string& storePath, const HistoryOptions& options) {
  (void)dropStoreOfAnOlderSeeder(storePath);
  if (!std::filesystem::exists(storePath)) {
    std::printf("\nseeding %lld orders into %s (kept for later runs)...\n", static_cast<long long>(options.orders),
                storePath.c_str());
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    std::filesystem::create_directories(std::filesystem::path(storePath).parent_path());
    HistoryOptions quiet = options;
    quiet.quiet = true;
    seedHistory(storePath, quiet);
    // The configuration was initialised from the store that seedHistory has just closed.
    config::resetForTests();
    std::printf("seeded in %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  bringUpToDate(storePath);
}

void bringUpToDate(const std::string& storePath) {
  const auto t0 = std::chrono::steady_clock::now();
  // Opening runs the migrations. Closing the last connection makes SQLite copy its log back into
  // the file and remove it.
  openMigrated(storePath).reset();
  config::resetForTests();
  std::error_code ec;
  // A missing log sets ec and is the expected case. One with content means that the database file
  // alone lacks some of the data, so the program ends.
  const auto log = std::filesystem::file_size(storePath + "-wal", ec);
  if (!ec && log > 0) {
    std::fprintf(stderr, "%s: its log was not copied back into the file\n", storePath.c_str());
    std::exit(1);
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Silent for the usual quick opening; only a migration that takes noticeable time is reported.
  if (took > 1) std::printf("kept store brought up to date with this build in %.1f s\n", took);
}

}  // namespace norvale::bench

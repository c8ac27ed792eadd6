// The order lists and the other lists of what a shop accumulates, on a store of --small
// orders against one of --large orders (100,000 and 1,000,000 unless told), over loopback
// against the real server program. Every store holds 200 orders a day (the small one over
// 500 days, the large one over 5,000), so that a day's list is the same length on both,
// and beside them, one for each hundred orders, customers (every tenth owing), purchases
// and expenses, one vendor for each thousand and an audit row for each ten.
//
// 1. Each list route as the screens read it: the active and delivery lists (empty on these
//    stores), a page of 100 of the table, takeaway, sales and whole order lists, a page of
//    100 after a cursor 90 % of the way down the whole list and the table list, the whole
//    list of one past day by its dates (with and without view=summary, as Reports reads
//    it), a page of 100 of the shifts, customers (also searched), vendors, purchases,
//    expenses and audit log, and a page of 10 of the last shift's movements. Each figure is
//    the median of --reps requests (15 unless told); the two stores are timed in pairs back
//    to back. A list that costs what it answers takes the same on both: each route's median
//    ratio (large / small) with its range against 1.5 x. The page of 100 at OFFSET 90 % is
//    printed beside them, without a target: OFFSET reads every row it skips.
// 2. The whole order list (GET /v1/orders, every order of the account, a page at a time).
// 3. The whole order list by a date range that holds every order (startDate 2000, endDate
//    2100) beside the same list without dates, and one day's list by its dates, on a store of
//    --range-small orders against one of --range-large (20,000 and 200,000 unless told; 200 a
//    day), once with random ids (as older or imported data have) and once with ids led by the
//    time of their making (as the server writes them), in pairs back to back (--range-pairs,
//    3 unless told; 0 leaves it out): the whole lists against 12 x, the day's list against
//    1.5 x.
//
// A list that grows with the store takes ten times as long on ten times the orders; one
// whose every page searched again from the newest order took some ninety times as long.
// The two stores are seeded once by the benchmark's seeder (kept beside the order
// benchmark's big store), each served by a server of its own on a copy, and read in pairs
// back to back (small, large, small, large ...; --pairs N, 5 unless told). Prints each
// pair's times and the bytes read, the median time ratio with its range against its
// target, and each server's peak resident memory.
//
//   norvale-bench-order-list [--small N] [--large N] [--pairs N] [--reps N] [--whole-pairs N]
//                            [--range-small N] [--range-large N] [--range-pairs N] [--store-dir DIR]
//                            [--server PATH]
//
// (--whole-pairs: the pairs of step 2, --pairs unless told; 0 leaves it out. --store-dir: where
// the kept stores are, the system's temporary folder unless told.)

#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "bench_util.h"
#include "config/config_store.h"
#include "core/log.h"
#include "db/database.h"
#include "db/keyset.h"
#include "db/orm.h"
#include "repository/order_repository.h"
#include "server_process.h"
#include "store_seed.h"

namespace {

using namespace norvale;
using namespace norvale::bench;
using Clock = std::chrono::steady_clock;
using db::Json;

// The ratio of the large list's time to the small one's that still counts as growing
// with the store (10 x the orders; a little for the larger store's colder pages).
constexpr double kTargetRatio = 12.0;
// A list that costs what it answers: the same on ten times the orders, within this.
constexpr double kRouteTargetRatio = 1.5;

// The cursor after the order `share` of the way down a list of the account (the whole list,
// or the orders of one type), read from the store before its server starts.
std::string cursorAt(const std::string& storeFile, double share, const std::string& orderType) {
  auto store = must(db::NewSQLite(storeFile), "open the store");
  store->setSqlLog(db::SqlLog::Off);
  db::Db d = store->handle();
  const std::string where = orderType.empty() ? "license_id = ?" : "license_id = ? AND order_type = ?";
  db::Params params{db::toValue(kBenchLicense)};
  if (!orderType.empty()) params.push_back(orderType);
  int64_t count = 0;
  must(d.query("SELECT COUNT(*) FROM `orders` WHERE " + where, params,
               [&](db::Row& r) -> Status {
                 count = r.getInt(0);
                 return ok();
               }),
       "count the orders");
  std::string id;
  auto at = params;
  at.push_back(static_cast<int64_t>(static_cast<double>(count) * share));
  must(d.query("SELECT id FROM `orders` WHERE " + where + " ORDER BY created_at DESC, id DESC LIMIT 1 OFFSET ?", at,
               [&](db::Row& r) -> Status {
                 id = r.getText(0);
                 return ok();
               }),
       "find the order");
  const auto& order = repository::orderListOrder();
  auto key = must(order.keyOf(d, "id", id), "read its key");
  if (!key) die("no order " + std::to_string(share * 100) + " % of the way down");
  return db::cursorText(order, *key);
}

// The id of the account's last shift, which the last day's sales were booked on.
std::string lastShift(const std::string& storeFile) {
  auto store = must(db::NewSQLite(storeFile), "open the store");
  store->setSqlLog(db::SqlLog::Off);
  std::string id;
  must(store->handle().query("SELECT id FROM `shifts` WHERE license_id = ? ORDER BY created_at DESC LIMIT 1",
                             db::params(kBenchLicense),
                             [&](db::Row& r) -> Status {
                               id = r.getText(0);
                               return ok();
                             }),
       "find the last shift");
  return id;
}

int64_t ordersIn(const std::string& storeFile) {
  auto store = must(db::NewSQLite(storeFile), "open the store");
  store->setSqlLog(db::SqlLog::Off);
  int64_t n = 0;
  must(store->handle().query("SELECT COUNT(*) FROM `orders`", {},
                             [&](db::Row& r) -> Status {
                               n = r.getInt(0);
                               return ok();
                             }),
       "count the orders");
  return n;
}

std::filesystem::path& storeDir() {
  static std::filesystem::path dir = std::filesystem::temp_directory_path();
  return dir;
}

constexpr int64_t kOrdersADay = 200;

// The kept store of `orders` orders at 200 a day, its ids random or led by their time; with
// what else a shop accumulates when `backOffice`.
HistoryOptions storeShape(int64_t orders, bool randomIds, bool backOffice) {
  HistoryOptions o{.orders = orders, .days = std::max<int64_t>(1, orders / kOrdersADay), .randomIds = randomIds};
  if (backOffice) {
    o.customers = o.purchases = o.expenses = orders / 100;
    o.vendors = orders / 1000;
    o.auditRows = orders / 10;
  }
  return o;
}

std::string storePath(const HistoryOptions& o) {
  const std::string name =
      "orders-" + std::to_string(o.orders) + "-days" + std::to_string(o.days) + (o.randomIds ? "-random" : "");
  return (storeDir() / name / "pos.db").string();
}

// Midnight of the day `daysBack` before today, and of the day after, as RFC 3339 texts in the
// local offset (percent-encoded for a query).
std::pair<std::string, std::string> dayBounds(int daysBack) {
  const Time today = localMidnight();
  auto text = [](const Time& t) {
    std::string s = t.inLocal().rfc3339();
    std::string out;
    for (char ch : s) out += ch == '+' ? std::string("%2B") : std::string(1, ch);
    return out;
  };
  return {text(today.addSeconds(-86400LL * daysBack)),
          text(today.addSeconds(-86400LL * (daysBack - 1)).addNanos(-1000))};
}

// A server on a copy of the kept store of that shape (seeded first when missing), with the
// owner signed in.
struct ListStore {
  ListStore(const std::filesystem::path& root, const HistoryOptions& shape)
      : orders(shape.orders), dir(root / (std::to_string(shape.orders) + (shape.randomIds ? "-random" : ""))) {
    const std::string source = storePath(shape);
    keepSeeded(source, shape);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::copy_file(source, dir / "data" / "pos.db");
    if (const int fd = open((dir / "data" / "pos.db").c_str(), O_RDONLY); fd >= 0) {
      if (fsync(fd) != 0) die("could not flush the copy of the store");
      close(fd);
    }
    const std::string copy = (dir / "data" / "pos.db").string();
    cursor90 = cursorAt(copy, 0.9, "");
    tableCursor90 = cursorAt(copy, 0.9, "in_shop");
    offset90 = static_cast<int64_t>(static_cast<double>(ordersIn(copy)) * 0.9);
    shift = lastShift(copy);
    server.emplace(dir.string());
    httplib::Client c("127.0.0.1", server->port());
    auto r = c.Post("/v1/auth/login", Json{{"staffId", kBenchOwner}, {"pin", kBenchOwnerPin}}.dump(),
                    "application/json");
    if (!r || r->status != 200) die("the owner could not sign in");
    token = Json::parse(r->body)["data"]["accessToken"].get<std::string>();
  }

  struct Read {
    double seconds = 0;
    size_t bytes = 0;
  };
  // A whole list (every order unless told), read and let go as it arrives.
  Read list(const std::string& path = "/v1/orders") const {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(1800, 0);
    Read out;
    const auto t0 = Clock::now();
    auto r = c.Get(path, httplib::Headers{{"Authorization", "Bearer " + token}}, [&](const char*, size_t n) {
      out.bytes += n;
      return true;
    });
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r || r->status != 200) die(path + " failed on the store of " + std::to_string(orders) + " orders");
    return out;
  }

  // The median of `reps` reads of one route (in milliseconds) over one kept connection;
  // every read must answer 200.
  double routeMs(const std::string& path, int reps) const {
    httplib::Client c("127.0.0.1", server->port());
    c.set_keep_alive(true);
    c.set_read_timeout(600, 0);
    std::vector<double> took;
    for (int i = 0; i < reps; ++i) {
      const auto t0 = Clock::now();
      auto r = c.Get(path, httplib::Headers{{"Authorization", "Bearer " + token}});
      took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!r || r->status != 200)
        die(path + " failed on the store of " + std::to_string(orders) + " orders" + (r ? ": " + r->body : ""));
    }
    return median(took);
  }

  int64_t orders;
  std::filesystem::path dir;
  std::optional<Server> server;
  std::string token;
  std::string cursor90, tableCursor90, shift;
  int64_t offset90 = 0;
};

// One list route as a screen reads it; its path on a store.
struct Route {
  std::string label;
  std::function<std::string(const ListStore&)> path;
  bool target = true;
};

// The whole list of one day, `daysBack` before today, by its dates, as Reports reads it.
std::string dayPath(int daysBack, bool summary) {
  const auto [from, to] = dayBounds(daysBack);
  return "/v1/orders?startDate=" + from + "&endDate=" + to + (summary ? "&view=summary" : "");
}

std::vector<Route> routes() {
  auto fixed = [](std::string p) { return [p](const ListStore&) { return p; }; };
  return {
      {"orders/active (empty)", fixed("/v1/orders/active")},
      {"orders/delivery (empty)", fixed("/v1/orders/delivery")},
      {"orders/table, 100", fixed("/v1/orders/table?limit=100")},
      {"orders/takeaway, 100", fixed("/v1/orders/takeaway?limit=100")},
      {"orders/sales, 100", fixed("/v1/orders/sales?limit=100")},
      {"orders, 100", fixed("/v1/orders?limit=100")},
      {"orders, 100 after a cursor at 90 %",
       [](const ListStore& s) { return "/v1/orders?limit=100&cursor=" + s.cursor90; }},
      {"orders/table, 100 after a cursor at 90 %",
       [](const ListStore& s) { return "/v1/orders/table?limit=100&cursor=" + s.tableCursor90; }},
      {"orders of a day 10 days back, whole", fixed(dayPath(10, false))},
      {"orders of a day 10 days back, summary", fixed(dayPath(10, true))},
      {"shifts, 100", fixed("/v1/shifts?limit=100")},
      {"customers, 100", fixed("/v1/customers?limit=100")},
      {"customers searched, 100", fixed("/v1/customers?search=ann&limit=100")},
      {"vendors, 100", fixed("/v1/vendors?limit=100")},
      {"purchases, 100", fixed("/v1/purchases?limit=100")},
      {"expenses, 100", fixed("/v1/expenses?limit=100")},
      {"audit/logs, 100", fixed("/v1/audit/logs?limit=100")},
      // The last day's shift holds about 10 movements on the small store and 100 on the
      // large one: a page that both fill.
      {"last shift's cash-movements, 10",
       [](const ListStore& s) { return "/v1/shifts/" + s.shift + "/cash-movements?limit=10"; }},
      {"orders, 100 at OFFSET 90 % (no target)",
       [](const ListStore& s) { return "/v1/orders?limit=100&offset=" + std::to_string(s.offset90); }, false},
  };
}

// Step 3: the whole list by a date range that holds every order, the same list without
// dates and one day's list, on the two stores of each id shape in pairs back to back.
bool rangeLists(const std::filesystem::path& root, int64_t small, int64_t large, int pairs) {
  const std::string range = "/v1/orders?startDate=2000-01-01T00:00:00Z&endDate=2100-01-01T00:00:00Z";
  const std::string day = dayPath(10, true);
  struct Figure {
    std::string label;
    std::string path;
    double target;
  };
  const std::vector<Figure> figures{{"whole list by dates", range, kTargetRatio},
                                    {"whole list, no dates", "/v1/orders", kTargetRatio},
                                    {"a day by its dates, summary", day, kRouteTargetRatio}};
  bool met = true;
  std::vector<std::string> verdicts;
  for (bool randomIds : {true, false}) {
    const char* shape = randomIds ? "random ids" : "time-ordered ids";
    ListStore a(root / "range", storeShape(small, randomIds, false));
    ListStore b(root / "range", storeShape(large, randomIds, false));
    for (const auto& f : figures) {  // warms the system's file cache
      a.list(f.path);
      b.list(f.path);
    }
    std::printf("%lld against %lld orders (200 a day), %s, %d pairs back to back\n", static_cast<long long>(small),
                static_cast<long long>(large), shape, pairs);
    std::vector<std::vector<double>> ratios(figures.size());
    for (int r = 0; r < pairs; ++r) {
      for (size_t k = 0; k < figures.size(); ++k) {
        const auto x = a.list(figures[k].path);
        const auto y = b.list(figures[k].path);
        ratios[k].push_back(y.seconds / x.seconds);
        std::printf("pair %d, %-28s %8.3f s (%6.1f MB), %8.3f s (%6.1f MB), %5.1f x\n", r + 1,
                    (figures[k].label + ":").c_str(), x.seconds, x.bytes / 1e6, y.seconds, y.bytes / 1e6,
                    ratios[k].back());
      }
    }
    for (size_t k = 0; k < figures.size(); ++k) {
      const Spread sp = spreadOf(ratios[k]);
      const bool ok = sp.median <= figures[k].target;
      met = met && ok;
      verdicts.push_back(
          fmt::format("{:<48}{:7.2f} x  (range {:.2f} - {:.2f}, {} pairs back to back; target <= {:.1f} x: {})",
                      fmt::format("{}, {}", figures[k].label, shape), sp.median, sp.low, sp.high, sp.count,
                      figures[k].target, ok ? "met" : "MISSED"));
    }
    a.server->stop();
    b.server->stop();
  }
  std::printf("\n%lld / %lld orders, time of the list:\n", static_cast<long long>(large),
              static_cast<long long>(small));
  for (const auto& v : verdicts) std::printf("%s\n", v.c_str());
  std::printf("\n");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-order-list");
  int64_t small = 100'000, large = 1'000'000;
  int64_t rangeSmall = 20'000, rangeLarge = 200'000;
  int pairs = 5, reps = 15, wholePairs = -1, rangePairs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--small") {
      small = std::max<int64_t>(1, std::atoll(v));
      ++i;
    } else if (a == "--large") {
      large = std::max<int64_t>(1, std::atoll(v));
      ++i;
    } else if (a == "--pairs") {
      pairs = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--reps") {
      reps = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--whole-pairs") {
      wholePairs = std::max(0, std::atoi(v));
      ++i;
    } else if (a == "--range-small") {
      rangeSmall = std::max<int64_t>(kOrdersADay, std::atoll(v));
      ++i;
    } else if (a == "--range-large") {
      rangeLarge = std::max<int64_t>(kOrdersADay, std::atoll(v));
      ++i;
    } else if (a == "--range-pairs") {
      rangePairs = std::max(0, std::atoi(v));
      ++i;
    } else if (a == "--store-dir") {
      storeDir() = std::filesystem::absolute(v);
      ++i;
    } else if (a == "--server") {
      serverBinary() = std::filesystem::absolute(v).string();
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--small N] [--large N] [--pairs N] [--reps N] [--whole-pairs N] [--range-small N] "
                   "[--range-large N] [--range-pairs N] [--store-dir DIR] [--server PATH]\n",
                   argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  signal(SIGPIPE, SIG_IGN);
  log::setSinkForTests([](std::string_view, void*) {}, nullptr);
  const auto root = std::filesystem::temp_directory_path() / ("norvale-bench-list-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);

  if (wholePairs < 0) wholePairs = pairs;
  bool allMet = true;
  if (rangePairs > 0) allMet = rangeLists(root, rangeSmall, rangeLarge, rangePairs) && allMet;
  ListStore smallStore(root, storeShape(small, false, true)), largeStore(root, storeShape(large, false, true));

  // 1. Each list route, the two stores in pairs back to back.
  const auto all = routes();
  for (const auto& route : all) {  // warms the statements and the pages each route reads
    smallStore.routeMs(route.path(smallStore), 2);
    largeStore.routeMs(route.path(largeStore), 2);
  }
  std::printf("Each list route, median of %d reads: %lld against %lld orders, %d pairs back to back\n", reps,
              static_cast<long long>(small), static_cast<long long>(large), pairs);
  std::vector<std::vector<double>> routeRatios(all.size()), smallMs(all.size()), largeMs(all.size());
  for (int r = 0; r < pairs; ++r) {
    for (size_t k = 0; k < all.size(); ++k) {
      const double a = smallStore.routeMs(all[k].path(smallStore), reps);
      const double b = largeStore.routeMs(all[k].path(largeStore), reps);
      smallMs[k].push_back(a);
      largeMs[k].push_back(b);
      routeRatios[k].push_back(b / a);
    }
    std::printf("pair %d done\n", r + 1);
  }
  const std::string smallMsLabel = fmt::format("{} ms", small), largeMsLabel = fmt::format("{} ms", large);
  std::printf("\n%-42s %12s %12s %8s  %s\n", "route", smallMsLabel.c_str(), largeMsLabel.c_str(), "ratio",
              "(large / small: range, verdict)");
  for (size_t k = 0; k < all.size(); ++k) {
    const Spread sp = spreadOf(routeRatios[k]);
    const bool met = sp.median <= kRouteTargetRatio;
    if (all[k].target) allMet = allMet && met;
    std::printf("%-42s %12.2f %12.2f %7.2fx  (range %.2f - %.2f; %s)\n", all[k].label.c_str(), median(smallMs[k]),
                median(largeMs[k]), sp.median, sp.low, sp.high,
                all[k].target ? (met ? "target <= 1.5 x: met" : "target <= 1.5 x: MISSED") : "no target");
  }
  std::printf("every list with a target: %s\n\n", allMet ? "met" : "MISSED");

  if (wholePairs == 0) {
    smallStore.server->stop();
    largeStore.server->stop();
    std::filesystem::remove_all(root);
    return 0;
  }

  // 2. The whole order list. The first read of each warms the system's file cache.
  smallStore.list();
  largeStore.list();

  std::printf("GET /v1/orders, every order: %lld against %lld orders\n", static_cast<long long>(small),
              static_cast<long long>(large));
  std::vector<double> ratios;
  for (int r = 0; r < wholePairs; ++r) {
    const auto a = smallStore.list();
    const auto b = largeStore.list();
    ratios.push_back(b.seconds / a.seconds);
    std::printf("pair %d: %lld orders %.2f s (%.0f MB), %lld orders %.2f s (%.0f MB), %.1f x\n", r + 1,
                static_cast<long long>(small), a.seconds, a.bytes / 1e6, static_cast<long long>(large), b.seconds,
                b.bytes / 1e6, ratios.back());
  }
  const long smallPeak = smallStore.server->peakRssKb(), largePeak = largeStore.server->peakRssKb();
  smallStore.server->stop();
  largeStore.server->stop();
  std::filesystem::remove_all(root);

  const Spread s = spreadOf(ratios);
  const std::string label = fmt::format("{} / {} orders, list time", large, small);
  std::printf("\n%-40s%7.1f x   (range %.1f - %.1f, %zu pairs back to back; target <= %.0f x: %s)\n", label.c_str(),
              s.median, s.low, s.high, s.count, kTargetRatio, s.median <= kTargetRatio ? "met" : "MISSED");
  std::printf("%-40s%7.1f MB  (%lld orders), %.1f MB (%lld orders)\n", "servers' peak RSS", smallPeak / 1024.0,
              static_cast<long long>(small), largePeak / 1024.0, static_cast<long long>(large));
  std::printf("every list with a target: %s\n", allMet && s.median <= kTargetRatio ? "met" : "MISSED");
  return 0;
}

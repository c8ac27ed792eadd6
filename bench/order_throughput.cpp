// Order throughput and report times over loopback against the real server program.
//
// A realistic sale (two products taxed at 5 % with tracked stock, paid in cash with
// change given) is posted by C concurrent tills.
//
//   empty store   8 tills (fresh shift), 1 till, 32 tills, then the same shift filled to
//                 --long-shift sales;
//   the floor     the same sale's rows written straight into a store by C threads through
//                 the store's own transactions, so commits are grouped as in the server;
//   big store     a store of --big-orders orders over five years (seeded once by the
//                 benchmark's seeder and kept in --big-store): 8 tills, the reports and
//                 lists one by one, a till alone and while the reports run, and the floor
//                 on that store.
//
// The machine's speed drifts within minutes, so a figure that compares two set-ups comes
// only from pairs of runs back to back (A, B, A, B ...; --pairs N, 5 unless told): 8 tills
// on a fresh shift of the filled store against its long shift; 8 tills on a second empty
// store against the floor, and against the big store; a till alone on the big store
// against one while the reports run; the floor on an empty store against on the big one.
// Each such figure is printed as the median of its pairs with their range, and only these
// medians carry a verdict ("met" / "MISSED") against a comparison's target. The single runs
// print sales per second, p50 / p99 / p99.9 latency and CPU per sale (the server's, from
// /proc, and the benchmark's own); the reports' times and the servers' peak resident memory
// are measured against targets of their own.
//
//   norvale-bench-orders [--sales N] [--long-shift N] [--big-orders N] [--big-store PATH]
//                        [--no-big] [--pairs N] [--trace FILE] [--server PATH]
//                        [--fresh-only [--tills N] | --big-only | --layers |
//                         --stalls [--burst N] [--against PATH]]
//
// --server runs another build of the server program (to compare two builds side by side);
// --fresh-only stops after the first run of 8 tills (or --tills N) on the empty store;
// --big-only runs only the big store's 8 tills and their pairs with the empty store;
// --layers compares the store's own layers under SQLite with SQLite's own (8 tills in pairs,
// on an empty store and, unless --no-big, on copies of the big store); --stalls times a single
// sale at 8 tills on an empty store, on a shift right after a burst of --burst sales (50,000)
// and on a copy of the big store, this build's server against --against's in pairs, each
// build's median p99 held to 50 ms.

#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.h"
#include "core/log.h"
#include "db/database.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/auth.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"
#include "model/staff.h"
#include "bench_util.h"
#include "server_process.h"
#include "store_seed.h"
#include "store_floor.h"
#include "till_load.h"

namespace {

using namespace norvale;
using namespace norvale::bench;

// ---- reports on the big store ----

struct Report {
  const char* name;
  std::string path;
  double targetMs;
};

std::vector<Report> reportsFor(const CivilTime& day) {
  const std::string date = fmt::format("{:04d}-{:02d}-{:02d}", day.year, day.month, day.day);
  const std::string month = fmt::format("{:04d}-{:02d}", day.year, day.month);
  return {
      {"daily report", "/v1/reports/daily?date=" + date, 50},
      {"VAT report, one day", "/v1/reports/vat?startDate=" + date + "&endDate=" + date, 50},
      {"VAT report, one month", fmt::format("/v1/reports/vat?year={}&month={}", day.year, day.month), 50},
      {"order list, one day", "/v1/orders?startDate=" + date + "&endDate=" + date, 50},
      {"monthly report", "/v1/reports/monthly?month=" + month, 100},
      {"product report, one month", "/v1/reports/products?month=" + month, 200},
  };
}

// The big store's file: the one given, `pos.db` in the folder given, else one kept in the
// system's temporary folder.
std::string bigStorePath(const std::string& given, int64_t orders) {
  if (!given.empty()) {
    return std::filesystem::is_directory(given) ? (std::filesystem::path(given) / "pos.db").string() : given;
  }
  return (std::filesystem::temp_directory_path() / ("norvale-bench-store-" + std::to_string(orders)) / "pos.db")
      .string();
}

// The figures of pairs run back to back: each pair's value, then the median and the range.
struct Pairs {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  bool empty() const { return values.empty(); }
};

// "label   median (range low - high, N pairs; target: met)"; `scale` turns a ratio into the
// unit shown (100 for a per cent).
void printPairs(const char* label, const Pairs& pairs, const char* unit, double scale, int decimals,
                const char* target = nullptr, bool (*meets)(double) = nullptr) {
  if (pairs.empty()) return;
  const Spread s = spreadOf(pairs.values);
  std::string line = fmt::format("{:<40}{:7.{}f}{}  (range {:.{}f} - {:.{}f}, {} pairs back to back", label,
                                 scale * s.median, decimals, unit, scale * s.low, decimals, scale * s.high, decimals,
                                 s.count);
  if (target) line += fmt::format("; target {}: {}", target, meets(s.median) ? "met" : "MISSED");
  std::printf("%s)\n", line.c_str());
}

// ---- the store's own layers against SQLite's ----

// The settings of the store's layers compared (see server/src/db/layers.h).
struct LayerSetting {
  const char* label;
  const char* value;
};

// 8 tills on a server with the layers as built against the same server with fewer of them,
// in pairs back to back, on an empty store and on a copy of the big store for each: sales
// per second and p99 latency. A layer is worth keeping where it buys at least 10 %.
void compareLayers(const std::filesystem::path& root, int sales, int pairs, const std::string& bigSource) {
  const LayerSetting built{"own layer (log)", "log"};
  const std::vector<LayerSetting> others = {{"SQLite's own layers", "sqlite"}};
  struct Place {
    std::string name;
    std::string source;  // a store to copy, or empty for an empty store
  };
  std::vector<Place> places = {{"empty store", ""}};
  if (!bigSource.empty()) places.push_back({"big store", bigSource});
  std::vector<std::pair<std::string, std::pair<Pairs, Pairs>>> figures;  // label, (sales/s, p99)
  int n = 0;
  for (const auto& place : places) {
    for (const auto& other : others) {
      struct Started {
        std::unique_ptr<Server> server;
        Session till;
      };
      auto start = [&](const LayerSetting& layers) {
        const auto dir = root / ("layers-" + std::to_string(n++));
        std::filesystem::create_directories(dir / "data");
        const std::vector<std::pair<std::string, std::string>> env = {{"NORVALE_STORE_LAYERS", layers.value}};
        Started s;
        if (place.source.empty()) {
          seedCatalogue((dir / "data" / "pos.db").string());
          config::resetForTests();
        } else {
          std::filesystem::copy_file(place.source, dir / "data" / "pos.db");
        }
        s.server = std::make_unique<Server>(dir.string(), env);
        s.till = signIn(s.server->port(), kBenchStaff, kBenchPin, true);
        postSales(*s.server, s.till, 200, 8);
        return s;
      };
      auto a = start(built);
      auto b = start(other);
      Pairs speed, tail;
      for (int r = 0; r < pairs; ++r) {
        // Each pair runs its two in the other order than the one before, so that a drift
        // of the machine's speed within a pair favours neither.
        Run ra, rb;
        if (r % 2 == 0) {
          ra = postSales(*a.server, a.till, sales, 8);
          rb = postSales(*b.server, b.till, sales, 8);
        } else {
          rb = postSales(*b.server, b.till, sales, 8);
          ra = postSales(*a.server, a.till, sales, 8);
        }
        speed.add(ra.perSecond() / rb.perSecond());
        tail.add(rb.p(0.99) / ra.p(0.99));
        std::printf("%s, pair %d: %s %.1f sales/s p99 %.2f ms, %s %.1f sales/s p99 %.2f ms\n", place.name.c_str(),
                    r + 1, built.label, ra.perSecond(), ra.p(0.99), other.label, rb.perSecond(), rb.p(0.99));
        std::fflush(stdout);
      }
      figures.push_back({place.name + ": own / " + other.label, {speed, tail}});
    }
  }
  std::printf("\n");
  for (const auto& [label, f] : figures) {
    printPairs((label + ", sales/s").c_str(), f.first, " x", 1, 2, ">= 1.10 to keep",
               [](double m) { return m >= 1.10; });
    printPairs((label + ", p99 lower by").c_str(), f.second, " x", 1, 2, ">= 1.10 to keep",
               [](double m) { return m >= 1.10; });
  }
}

// ---- a single sale's wait, 8 tills, on three stores ----

// A server program and the label its figures go under.
struct Build {
  std::string label;
  std::string binary;
};

// The big store copied into `dir`/data, flushed to disk: the copy's gigabytes would otherwise
// be written back while the server runs, and its commits' flushes would wait behind them.
void copyBigStore(const std::string& source, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "data");
  std::filesystem::copy_file(source, dir / "data" / "pos.db");
  if (const int fd = open((dir / "data" / "pos.db").c_str(), O_RDONLY); fd >= 0) {
    if (fsync(fd) != 0) die("could not flush the copy of the big store");
    close(fd);
  }
}

std::string runFigures(const Run& r) {
  return fmt::format("{:.1f} sales/s p50 {:.2f} p99 {:.2f} max {:.2f} ms", r.perSecond(), r.p(0.50), r.p(0.99),
                     r.p(1.0));
}

// 8 tills posting single sales on an empty store, on a long open shift (right after a burst of
// `burst` sales on it) and on a copy of the big store (unless `bigSource` is empty). Each build
// gets a server and a store of its own for each; their runs alternate in pairs back to back
// (the order swapped every other pair), and a build's p99 is the median of its runs' p99, held
// to the 50 ms a till may wait for a sale.
void compareStalls(const std::filesystem::path& root, int sales, int pairs, int burst, const std::string& bigSource,
                   int64_t bigOrders, const std::vector<Build>& builds) {
  struct Place {
    std::string name;
    int burst = 0;       // sales posted on the shift before the runs
    std::string source;  // a store to copy, or empty for an empty store
  };
  std::vector<Place> places = {{"empty store", 0, ""}, {fmt::format("shift of {} sales", burst), burst, ""}};
  if (!bigSource.empty()) places.push_back({fmt::format("store of {} orders", bigOrders), 0, bigSource});
  struct Figures {
    Pairs p50, p99, max, speed;
  };
  std::vector<std::pair<std::string, std::vector<Figures>>> table;
  int n = 0;
  for (const auto& place : places) {
    struct Started {
      std::unique_ptr<Server> server;
      Session till;
    };
    std::vector<Started> started;
    for (const auto& build : builds) {
      const auto dir = root / ("stalls-" + std::to_string(n++));
      if (place.source.empty()) {
        std::filesystem::create_directories(dir / "data");
        seedCatalogue((dir / "data" / "pos.db").string());
        config::resetForTests();
      } else {
        copyBigStore(place.source, dir);
      }
      const std::string own = serverBinary();
      serverBinary() = build.binary;
      Started s;
      s.server = std::make_unique<Server>(dir.string());
      serverBinary() = own;
      s.till = signIn(s.server->port(), kBenchStaff, kBenchPin, true);
      postSales(*s.server, s.till, 50, 1);
      if (place.burst > 0) {
        const Run b = postSales(*s.server, s.till, place.burst, 8);
        std::printf("%s, %s: the burst of %d sales %s\n", place.name.c_str(), build.label.c_str(), place.burst,
                    runFigures(b).c_str());
        std::fflush(stdout);
      }
      started.push_back(std::move(s));
    }
    std::vector<Figures> figures(builds.size());
    for (int r = 0; r < pairs; ++r) {
      std::vector<Run> runs(builds.size());
      for (size_t k = 0; k < builds.size(); ++k) {
        const size_t i = r % 2 == 0 ? k : builds.size() - 1 - k;
        runs[i] = postSales(*started[i].server, started[i].till, sales, 8);
      }
      std::string line = fmt::format("{}, pair {}:", place.name, r + 1);
      for (size_t i = 0; i < builds.size(); ++i) {
        figures[i].p50.add(runs[i].p(0.50));
        figures[i].p99.add(runs[i].p(0.99));
        figures[i].max.add(runs[i].p(1.0));
        figures[i].speed.add(runs[i].perSecond());
        line += fmt::format("{} {} {}", i ? "," : "", builds[i].label, runFigures(runs[i]));
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
    table.push_back({place.name, std::move(figures)});
  }
  std::printf("\n");
  for (const auto& [place, figures] : table) {
    for (size_t i = 0; i < builds.size(); ++i) {
      const std::string label = place + ", " + builds[i].label;
      const Spread p50 = spreadOf(figures[i].p50.values), max = spreadOf(figures[i].max.values);
      std::printf("%-40s p50 %.2f ms, max %.2f ms (worst %.2f), %.0f sales/s (medians of %zu runs)\n", label.c_str(),
                  p50.median, max.median, max.high, spreadOf(figures[i].speed.values).median, p50.count);
      printPairs(("  p99 of a sale, 8 tills"), figures[i].p99, " ms", 1, 2, "< 50 ms", [](double m) { return m < 50; });
    }
    if (builds.size() == 2) {
      Pairs lower;
      for (size_t r = 0; r < figures[0].p99.values.size(); ++r)
        lower.add(figures[1].p99.values[r] / figures[0].p99.values[r]);
      printPairs(fmt::format("  p99 lower than {} by", builds[1].label).c_str(), lower, " x", 1, 2);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-orders");
  int sales = 2000, longShift = 10000, tillSales = 600, freshTills = 8, pairs = 5;
  int64_t bigOrders = 1'000'000;
  bool big = true, freshOnly = false, bigOnly = false, layers = false, stalls = false;
  int burst = 50000;
  std::string bigStore, against;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--sales") {
      sales = std::atoi(v);
      ++i;
    } else if (a == "--long-shift") {
      longShift = std::atoi(v);
      ++i;
    } else if (a == "--big-orders") {
      bigOrders = std::atoll(v);
      ++i;
    } else if (a == "--big-store") {
      bigStore = v;
      ++i;
    } else if (a == "--till-sales") {
      tillSales = std::atoi(v);
      ++i;
    } else if (a == "--no-big") {
      big = false;
    } else if (a == "--trace") {
      serverTraceFile() = std::filesystem::absolute(v).string();
      ++i;
    } else if (a == "--server") {
      serverBinary() = std::filesystem::absolute(v).string();
      ++i;
    } else if (a == "--fresh-only") {
      freshOnly = true;
    } else if (a == "--pairs") {
      // Each pair on the long shift's store opens a fresh shift for a cashier of its own.
      pairs = std::clamp(std::atoi(v), 1, kBenchMoreCashiers);
      ++i;
    } else if (a == "--tills") {
      freshTills = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--big-only") {
      bigOnly = true;
    } else if (a == "--layers") {
      layers = true;
    } else if (a == "--stalls") {
      stalls = true;
    } else if (a == "--burst") {
      burst = std::max(0, std::atoi(v));
      ++i;
    } else if (a == "--against") {
      against = std::filesystem::absolute(v).string();
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sales N] [--long-shift N] [--till-sales N] [--no-big | --big-store PATH "
                   "[--big-orders N]] [--pairs N]\n"
                   "       [--fresh-only [--tills N] | --big-only | --layers | --stalls [--burst N] [--against PATH]]\n"
                   "       [--server PATH] [--trace FILE]\n",
                   argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  signal(SIGPIPE, SIG_IGN);
  log::setSinkForTests([](std::string_view, void*) {}, nullptr);

  const auto root = std::filesystem::temp_directory_path() / ("norvale-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  long peakRssKb = 0;

  std::printf("realistic sale: 1 or 2 lines, 5 %% tax, tracked stock, cash with change; %d sales per run, %d pairs\n\n",
              sales, pairs);

  if (stalls) {
    std::string source;
    if (big) {
      source = bigStorePath(bigStore, bigOrders);
      keepSeeded(source, bigOrders);
    }
    std::vector<Build> builds = {{"this build", serverBinary()}};
    if (!against.empty()) builds.push_back({"the other build", against});
    compareStalls(root, sales, pairs, burst, source, bigOrders, builds);
    std::filesystem::remove_all(root);
    return 0;
  }

  if (layers) {
    std::string source;
    if (big) {
      source = bigStorePath(bigStore, bigOrders);
      keepSeeded(source, bigOrders);
    }
    compareLayers(root, sales, pairs, source);
    std::filesystem::remove_all(root);
    return 0;
  }

  // ---- the empty store ----
  Run fresh8, one, many;
  Pairs longPairs;  // long shift / fresh shift of the same store
  if (!bigOnly) {
    EmptyStore empty((root / "empty").string());
    Server& server = empty.server;
    const Session& s = empty.till;
    if (freshOnly) {
      fresh8 = postSales(server, s, sales, freshTills);
      printRun(fmt::format("empty store, {} tills, fresh shift", freshTills).c_str(), fresh8);
      server.stop();
      std::filesystem::remove_all(root);
      return 0;
    }
    fresh8 = postSales(server, s, sales, 8);
    printRun("empty store, 8 tills, fresh shift", fresh8);
    one = postSales(server, s, sales / 2, 1);
    printRun("empty store, 1 till", one);
    many = postSales(server, s, sales, 32);
    printRun("empty store, 32 tills", many);
    const int posted = 50 + sales + sales / 2 + sales;
    if (longShift > posted) postSales(server, s, longShift - posted, 8);
    // What the shift's length costs, apart from what the store's growth costs: 8 tills on a
    // shift just opened by another cashier of the same store (a new one each pair) and on the
    // long shift, the one first in one pair second in the next, so that a drift of the
    // machine's speed within a pair favours neither.
    for (int r = 0; r < pairs; ++r) {
      const Session other = signIn(server.port(), benchCashier(r).c_str(), kBenchMorePin, true);
      Run freshAgain, longAgain;
      if (r % 2 == 0) {
        freshAgain = postSales(server, other, sales, 8);
        longAgain = postSales(server, s, sales, 8);
      } else {
        longAgain = postSales(server, s, sales, 8);
        freshAgain = postSales(server, other, sales, 8);
      }
      longPairs.add(longAgain.perSecond() / freshAgain.perSecond());
      std::printf("pair %d: fresh shift %.1f, shift of %d sales %.1f sales/s (%.2f x)\n", r + 1,
                  freshAgain.perSecond(), std::max(longShift, posted) + r * sales, longAgain.perSecond(),
                  longPairs.values.back());
    }
    peakRssKb = std::max(peakRssKb, server.peakRssKb());
  }

  // A second empty store, the A of the pairs with the floor and with the big store.
  std::optional<EmptyStore> again;
  if (!bigOnly || big) again.emplace((root / "empty-again").string());
  // The server's CPU per sale, 8 tills, on the second empty store in the pairs with the floor
  // and in those beside the big store (whose server runs meanwhile, the system writing back
  // its pages).
  Pairs pairCpu, bigPairCpu;
  // The floor's own CPU per sale in the same pairs: the store's work alone, no server, as a
  // yardstick of the machine's speed at the time (on a shared machine it swings by a third
  // within minutes, and the server's CPU per sale with it).
  Pairs floorCpu;

  // ---- the floor ----
  Run floor8, floor32;
  Pairs floorPairs;  // 8 tills / floor
  if (!bigOnly) {
    FloorStore f = openFloor((root / "floor").string());
    floorRun(f, 50, 1);
    floor8 = floorRun(f, sales, 8);
    printRun("floor, 8 threads (grouped commits)", floor8);
    floor32 = floorRun(f, sales, 32);
    printRun("floor, 32 threads (grouped commits)", floor32);
    for (int r = 0; r < pairs; ++r) {
      const Run tills = postSales(again->server, again->till, sales, 8);
      const Run floor = floorRun(f, sales, 8);
      floorPairs.add(tills.perSecond() / floor.perSecond());
      pairCpu.add(1000 * tills.serverCpu / tills.sales);
      floorCpu.add(1000 * floor.ownCpu / floor.sales);
      std::printf("pair %d: 8 tills %.1f, floor %.1f sales/s (%.1f %%), server CPU %.3f ms/sale, floor's own %.3f\n",
                  r + 1, tills.perSecond(), floor.perSecond(), 100 * floorPairs.values.back(), pairCpu.values.back(),
                  floorCpu.values.back());
    }
  }

  // ---- the big store ----
  Run big8;
  Pairs bigPairs;         // big store / empty store
  Pairs duringPairs;      // till p99 during the reports / alone
  Pairs floorBigPairs;    // the floor on the big store / on an empty one
  std::vector<std::pair<Report, std::vector<double>>> reportTimes;
  if (big) {
    const std::string source = bigStorePath(bigStore, bigOrders);
    keepSeeded(source, bigOrders);
    const auto bigDir = root / "big";
    copyBigStore(source, bigDir);
    std::printf("\nbig store: %s (%.0f MB)\n", source.c_str(),
                static_cast<double>(std::filesystem::file_size(source)) / 1e6);
    Server server(bigDir.string());
    const Session till = signIn(server.port(), kBenchStaff, kBenchPin, true);
    const Session owner = signIn(server.port(), kBenchOwner, kBenchOwnerPin, false);
    postSales(server, till, 50, 1);
    big8 = postSales(server, till, sales, 8);
    printRun("big store, 8 tills", big8);
    for (int r = 0; r < pairs; ++r) {
      const Run empty = postSales(again->server, again->till, sales, 8);
      const Run bigAgain = postSales(server, till, sales, 8);
      bigPairs.add(bigAgain.perSecond() / empty.perSecond());
      bigPairCpu.add(1000 * empty.serverCpu / empty.sales);
      std::printf("pair %d: empty store %.1f, big store %.1f sales/s (%.2f x), server CPU %.3f ms/sale\n", r + 1,
                  empty.perSecond(), bigAgain.perSecond(), bigPairs.values.back(), bigPairCpu.values.back());
    }
    if (!bigOnly) {
      // A day and a month in the middle of the history.
      const CivilTime day = Time::now().addSeconds(-200LL * 86400).inLocal().civil();
      const auto reports = reportsFor(day);
      auto ownerClient = connect(server.port());
      for (const auto& r : reports) {
        std::vector<double> ms;
        size_t bytes = 0;
        for (int i = 0; i < 7; ++i) {
          const auto t0 = Clock::now();
          if (auto e = get(*ownerClient, r.path, owner.token, &bytes)) die(*e);
          ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("%-34s median %7.1f ms  max %7.1f ms  (%zu bytes; target < %.0f ms)\n", r.name, median(ms),
                    *std::max_element(ms.begin(), ms.end()), bytes, r.targetMs);
        reportTimes.push_back({r, ms});
      }
      std::fflush(stdout);

      // A till alone, then the till while an owner runs the reports one after another.
      for (int r = 0; r < pairs; ++r) {
        const Run alone = postSales(server, till, tillSales, 1);
        std::atomic<bool> tillDone{false};
        std::atomic<int> reportsRun{0};
        std::thread owners([&] {
          auto c = connect(server.port());
          while (!tillDone.load())
            for (const auto& report : reports) {
              if (tillDone.load()) break;
              if (auto e = get(*c, report.path, owner.token)) die(*e);
              ++reportsRun;
            }
        });
        const Run during = postSales(server, till, tillSales, 1);
        tillDone = true;
        owners.join();
        duringPairs.add(during.p(0.99) / alone.p(0.99));
        std::printf("pair %d: a till alone p99 %.2f ms, during %d reports p99 %.2f ms (%.2f x)\n", r + 1,
                    alone.p(0.99), reportsRun.load(), during.p(0.99), duringPairs.values.back());
      }
    }
    peakRssKb = std::max(peakRssKb, server.peakRssKb());

    // What the store itself loses on the big store, without the server: the floor's sale
    // written straight into an empty store and into this one.
    server.stop();
    if (!bigOnly) {
      FloorStore emptyFloor = openFloor((root / "floor-again").string());
      FloorStore bigFloor = openFloor((bigDir / "data").string());
      floorRun(emptyFloor, 50, 1);
      floorRun(bigFloor, 50, 1);
      for (int r = 0; r < pairs; ++r) {
        const Run onEmpty = floorRun(emptyFloor, sales, 8);
        const Run onBig = floorRun(bigFloor, sales, 8);
        floorBigPairs.add(onBig.perSecond() / onEmpty.perSecond());
        std::printf("pair %d: floor on the empty store %.1f, on the big store %.1f sales/s (%.2f x)\n", r + 1,
                    onEmpty.perSecond(), onBig.perSecond(), floorBigPairs.values.back());
      }
    }
  }

  if (again) peakRssKb = std::max(peakRssKb, again->server.peakRssKb());

  // ---- the figures ----
  std::printf("\n");
  printPairs("8 tills / grouped floor", floorPairs, " % ", 100, 1, ">= 60 %", [](double m) { return m >= 0.6; });
  printPairs("server CPU per sale, 8 tills", pairCpu, " ms", 1, 3, "< 0.5 ms", [](double m) { return m < 0.5; });
  printPairs("  the same, beside the big store", bigPairCpu, " ms", 1, 3, "< 0.5 ms", [](double m) { return m < 0.5; });
  printPairs("  the floor's own CPU per sale, 8 threads", floorCpu, " ms", 1, 3);
  printPairs("long shift / fresh shift, 8 tills", longPairs, " x ", 1, 2, ">= 0.95", [](double m) { return m >= 0.95; });
  if (!bigOnly) {
    // One run's own tail: its slowest thousandth against its slowest hundredth.
    const double tail = many.p(0.999) / many.p(0.99);
    std::printf("%-40s%7.2f x   (one run of 32 tills; target < 3: %s)\n", "32 tills: p99.9 / p99", tail,
                tail < 3 ? "met" : "MISSED");
  }
  if (big) {
    printPairs("big store / empty store, 8 tills", bigPairs, " x ", 1, 2, ">= 0.95", [](double m) { return m >= 0.95; });
    printPairs("  the floor's, without the server", floorBigPairs, " x ", 1, 2);
    for (const auto& [r, ms] : reportTimes) {
      const double m = median(ms);
      std::printf("%-40s%7.1f ms  (median of %zu; target < %.0f ms: %s)\n", r.name, m, ms.size(), r.targetMs,
                  m < r.targetMs ? "met" : "MISSED");
    }
    printPairs("till p99 during reports / alone", duringPairs, " x ", 1, 2, "< 3", [](double m) { return m < 3; });
  }
  std::printf("%-40s%7.1f MB  (target < 60 MB: %s)\n", "servers' peak RSS", peakRssKb / 1024.0,
              peakRssKb < 60 * 1024 ? "met" : "MISSED");
  std::filesystem::remove_all(root);
  return 0;
}

#pragma once
// Tills over loopback: a cashier signed in on a shift, the sale it posts, and runs of many tills timed.

#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "config/config_store.h"
#include "db/orm.h"
#include "server_process.h"
#include "store_seed.h"

namespace norvale::bench {

using Clock = std::chrono::steady_clock;
using db::Json;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- HTTP ----

// A till's connection: generous timeouts (a till waits for its answer), keep-alive.
inline std::unique_ptr<httplib::Client> connect(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  c->set_connection_timeout(60);
  c->set_read_timeout(300);
  c->set_write_timeout(300);
  return c;
}

// Posts and checks the status; the failure text when it went wrong.
inline std::optional<std::string> post(httplib::Client& c, const std::string& path, const std::string& body,
                                const std::string& token, int expect, Json* out = nullptr) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  auto r = c.Post(path, h, body, "application/json");
  if (!r) return path + ": " + httplib::to_string(r.error());
  if (r->status != expect) return path + " answered " + std::to_string(r->status) + ": " + r->body.substr(0, 300);
  if (out) *out = Json::parse(r->body);
  return std::nullopt;
}

inline std::optional<std::string> get(httplib::Client& c, const std::string& path, const std::string& token,
                               size_t* bytes = nullptr) {
  httplib::Headers h{{"Authorization", "Bearer " + token}};
  auto r = c.Get(path, h);
  if (!r) return path + ": " + httplib::to_string(r.error());
  if (r->status != 200) return path + " answered " + std::to_string(r->status) + ": " + r->body.substr(0, 300);
  if (bytes) *bytes = r->body.size();
  return std::nullopt;
}

struct Session {
  std::string staff, token, shiftId;
};

inline Session signIn(int port, const char* staff, const char* pin, bool openShift) {
  auto c = connect(port);
  Json login;
  if (auto e = post(*c, "/v1/auth/login", Json{{"staffId", staff}, {"pin", pin}}.dump(), "", 200, &login)) die(*e);
  Session s{staff, login["data"]["accessToken"].get<std::string>(), {}};
  if (openShift) {
    Json shift;
    if (auto e = post(*c, "/v1/shifts/open", Json{{"staffId", staff}, {"openingCash", 10000}}.dump(), s.token, 201,
                      &shift))
      die(*e);
    s.shiftId = shift["data"]["id"].get<std::string>();
  }
  return s;
}

// Two products at 5 % tax (added on top), tracked stock, paid in cash rounded up to the
// next 10.00: the drawer gives change.
inline std::string saleBody(int n, const std::string& staff, const std::string& shiftId) {
  Json items = Json::array();
  items.push_back({{"productId", kBenchProductA}, {"quantity", 1}, {"price", 0}});
  int64_t total = 1200 + 60;
  if (n % 2) {
    items.push_back({{"productId", kBenchProductB}, {"quantity", 2}, {"price", 0}});
    total += 1600 + 80;
  }
  const int64_t tender = (total + 999) / 1000 * 1000;
  return Json{{"orderType", "pickup"},
              {"orderChannel", "pos"},
              {"orderContext", "counter"},
              {"openedByUserId", staff},
              {"shiftId", shiftId},
              {"items", items},
              {"payments", Json::array({{{"amount", total},
                                         {"tenderAmount", tender},
                                         {"paymentMethod", "cash"},
                                         {"shiftId", shiftId}}})}}
      .dump();
}

// ---- measuring ----

// A high percentile of a run's latencies (the nearest value at or above it).
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Run {
  int sales = 0;
  int clients = 0;
  double secs = 0, serverCpu = 0, serverSystemCpu = 0, ownCpu = 0;
  std::vector<double> latencies;
  double perSecond() const { return sales / secs; }
  double p(double q) const { return percentile(latencies, q); }
};

// Runs `work(n, thread state)` for n in [0, count) on `clients` threads. The first
// failure stops every thread; it is reported once, by the caller's thread.
template <class State, class MakeState, class Work>
inline Run runParallel(int count, int clients, MakeState makeState, Work work, const Server* server = nullptr) {
  Run run;
  run.sales = count;
  run.clients = clients;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex failureMutex;
  std::string failure;
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  const Server::Cpu serverCpu0 = server ? server->cpuSeconds() : Server::Cpu{};
  const double ownCpu0 = processCpuSeconds();
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      State state = makeState();
      for (int n; !failed.load() && (n = next.fetch_add(1)) < count;) {
        const auto t0 = Clock::now();
        if (auto e = work(n, state)) {
          std::lock_guard lock(failureMutex);
          if (!failed.exchange(true)) failure = *e;
          return;
        }
        latencies[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed) die(failure);
  run.secs = seconds(Clock::now() - started);
  if (server) {
    const Server::Cpu cpu = server->cpuSeconds();
    run.serverCpu = cpu.total - serverCpu0.total;
    run.serverSystemCpu = cpu.system - serverCpu0.system;
  }
  run.ownCpu = processCpuSeconds() - ownCpu0;
  for (auto& l : latencies) run.latencies.insert(run.latencies.end(), l.begin(), l.end());
  return run;
}

inline Run postSales(const Server& server, const Session& s, int count, int clients) {
  return runParallel<std::unique_ptr<httplib::Client>>(
      count, clients, [&] { return connect(server.port()); },
      [&](int n, std::unique_ptr<httplib::Client>& c) { return post(*c, "/v1/orders", saleBody(n, s.staff, s.shiftId), s.token, 201); },
      &server);
}

inline void printRun(const char* label, const Run& r) {
  std::printf(
      "%-34s %7.1f sales/s  p50 %6.2f  p99 %7.2f  p99.9 %7.2f ms  server CPU %.3f ms/sale (system %.3f)  own CPU %.3f "
      "ms/sale\n",
      label, r.perSecond(), r.p(0.50), r.p(0.99), r.p(0.999), 1000 * r.serverCpu / r.sales,
      1000 * r.serverSystemCpu / r.sales, 1000 * r.ownCpu / r.sales);
  std::fflush(stdout);
}

// A server on a new empty store (the catalogue seeded) with a cashier signed in on a fresh
// shift, the connections and the statements warmed by a few sales.
struct EmptyStore {
  explicit EmptyStore(const std::string& dir)
      : server(seeded(dir)), till(signIn(server.port(), kBenchStaff, kBenchPin, true)) {
    postSales(server, till, 50, 1);
  }
  Server server;
  Session till;

 private:
  static const std::string& seeded(const std::string& dir) {
    seedCatalogue(dir + "/data/pos.db");
    config::resetForTests();
    return dir;
  }
};

}  // namespace norvale::bench

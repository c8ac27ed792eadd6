// Order throughput and report times over loopback against the real server program.
//
// A realistic sale (two products taxed at 5 % with tracked stock, paid in cash with
// change given) is posted by C concurrent tills; every ratio below is measured in this
// one run:
//
//   empty store   8 tills (fresh shift), 1 till, 32 tills, then the same shift filled to
//                 --long-shift sales and 8 tills again, beside 8 tills on a shift just
//                 opened on that same store;
//   the floor     the same sale's rows written straight into a store by C threads through
//                 the store's own transactions, so commits are grouped as in the server;
//   big store     a store of --big-orders orders over five years (seeded once by the
//                 benchmark's seeder and kept in --big-store): 8 tills, a till alone, the
//                 reports and lists one by one, and the till again while they run; then,
//                 with --rounds, the floor on that store against the floor on an empty one.
//
// Prints sales per second, p50 / p99 / p99.9 latency, CPU per sale (the server's, from
// /proc, and the benchmark's own), the servers' peak resident memory and the ratios.
//
//   norvale-bench-orders [--sales N] [--long-shift N] [--big-orders N] [--big-store PATH]
//                        [--no-big] [--rounds N] [--trace FILE] [--server PATH]
//                        [--fresh-only [--tills N] | --big-only]
//
// --server runs another build of the server program (to compare two builds side by side);
// --fresh-only stops after the first run of 8 tills (or --tills N) on the empty store;
// --big-only runs only the big store's 8 tills. --rounds N (up to 8) adds N - 1 pairs of runs of 8
// tills back to back: a fresh shift of the same store against the long shift, and a
// second empty store against the floor and against the big store; it prints the medians
// of their ratios and of the server's CPU per sale on the second empty store, apart for
// the pairs with the floor and those beside the big store (the machine's speed drifts in
// the minutes between the runs each first ratio compares).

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
#include "store_seed.h"
#include "bench_util.h"

namespace {

using namespace norvale;
using namespace norvale::bench;
using Clock = std::chrono::steady_clock;
using db::Json;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ---- the server program ----

std::string g_traceFile;
std::string g_serverBinary = NORVALE_SERVER_BINARY;

// A loopback port that is free at this moment, picked by the system. (A port of a fixed
// range can be the local end of one of the system's own connections, the benchmark's
// among them: the server then cannot listen on it.)
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("no socket to find a free port with");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool found = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  close(fd);
  if (!found) die("no free loopback port");
  return ntohs(a.sin_port);
}

class Server {
 public:
  // Starts the server on a free port and waits until it answers; one that ends before
  // answering (its port was taken in between) is started again on another port.
  explicit Server(const std::string& dir) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (start(dir, freeLoopbackPort())) return;
    }
    die("the server ended at its start on five ports in turn");
  }
  ~Server() { stop(); }
  int port() const { return port_; }

  // The server's CPU time so far, in seconds: all of it, and the part spent in the system
  // (the network, the files, the wakings of threads).
  struct Cpu {
    double total = 0, system = 0;
  };
  Cpu cpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
      size_t next = text.find(' ', at);
      fields.push_back(text.substr(at, next - at));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    // Fields after the name start at "state" (3rd); utime and stime are the 14th and 15th.
    if (fields.size() < 13) return {};
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double user = std::stod(fields[11]) / ticks, system = std::stod(fields[12]) / ticks;
    return {user + system, system};
  }

  long peakRssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // False when the server ended before it answered.
  bool start(const std::string& dir, int port) {
    pid_ = fork();
    if (pid_ < 0) die("could not start the server");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int out = g_traceFile.empty() ? open("/dev/null", O_WRONLY)
                                    : open(g_traceFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      setenv("PORT", std::to_string(port).c_str(), 1);
      setenv("NORVALE_SQL_LOG", g_traceFile.empty() ? "off" : "all", 1);
      execl(g_serverBinary.c_str(), g_serverBinary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    port_ = port;
    // A big store may take a while to bring its indexes up to date.
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      httplib::Client c("127.0.0.1", port);
      if (auto r = c.Get("/health"); r && r->status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    die("server did not become healthy");
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

// ---- HTTP ----

// A till's connection: generous timeouts (a till waits for its answer), keep-alive.
std::unique_ptr<httplib::Client> connect(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  c->set_connection_timeout(60);
  c->set_read_timeout(300);
  c->set_write_timeout(300);
  return c;
}

// Posts and checks the status; the failure text when it went wrong.
std::optional<std::string> post(httplib::Client& c, const std::string& path, const std::string& body,
                                const std::string& token, int expect, Json* out = nullptr) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  auto r = c.Post(path, h, body, "application/json");
  if (!r) return path + ": " + httplib::to_string(r.error());
  if (r->status != expect) return path + " answered " + std::to_string(r->status) + ": " + r->body.substr(0, 300);
  if (out) *out = Json::parse(r->body);
  return std::nullopt;
}

std::optional<std::string> get(httplib::Client& c, const std::string& path, const std::string& token,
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

Session signIn(int port, const char* staff, const char* pin, bool openShift) {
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
std::string saleBody(int n, const std::string& staff, const std::string& shiftId) {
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

double percentile(std::vector<double> v, double p) {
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
Run runParallel(int count, int clients, MakeState makeState, Work work, const Server* server = nullptr) {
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

Run postSales(const Server& server, const Session& s, int count, int clients) {
  return runParallel<std::unique_ptr<httplib::Client>>(
      count, clients, [&] { return connect(server.port()); },
      [&](int n, std::unique_ptr<httplib::Client>& c) { return post(*c, "/v1/orders", saleBody(n, s.staff, s.shiftId), s.token, 201); },
      &server);
}

void printRun(const char* label, const Run& r) {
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

// ---- the store's floor: the sale's rows written straight, commits grouped by the store ----

struct FloorStore {
  std::unique_ptr<db::Store> store;
  model::Shift shift;
  model::Session session;
  std::vector<model::Inventory> inventories;
};

FloorStore openFloor(const std::string& dir) {
  seedCatalogue(dir + "/pos.db");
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
  f.inventories = must(db::find<model::Inventory>(d, db::where("license_id = ?", kBenchLicense), "variant_id ASC"),
                       "inventories");
  return f;
}

// One sale's rows: session stamp, both counters, the order and its lines (taxed), the
// payment, the drawer's sale and change movements, stock levels and movements, the
// shift's totals and the audit row — in one transaction of the store.
Status floorSale(FloorStore& f, int n) {
  return f.store->handle().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::updateFields<model::Session>(tx, {db::set("last_seen_at", Time::now())},
                                            db::where("id = ?", f.session.id)));
    const std::string today = Time::now().inLocal().dateText();
    int64_t number = 0, token = 0;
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
    o.subtotalAmount = (n % 2) ? 2800 : 1200;
    o.taxAmount = (n % 2) ? 140 : 60;
    o.grandTotal = o.netTotalAmount = o.paidAmount = o.subtotalAmount + o.taxAmount;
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

Run floorRun(FloorStore& f, int count, int clients) {
  struct None {};
  return runParallel<None>(
      count, clients, [] { return None{}; },
      [&](int n, None&) -> std::optional<std::string> {
        if (auto st = floorSale(f, n); !st) return "floor sale: " + st.error().message();
        return std::nullopt;
      });
}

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

std::string bigStorePath(const std::string& given, int64_t orders) {
  if (!given.empty()) return given;
  return (std::filesystem::temp_directory_path() / ("norvale-bench-store-" + std::to_string(orders)) / "pos.db")
      .string();
}

}  // namespace

int main(int argc, char** argv) {
  int sales = 2000, longShift = 10000, tillSales = 600, freshTills = 8, rounds = 1;
  int64_t bigOrders = 1'000'000;
  bool big = true, freshOnly = false, bigOnly = false;
  std::string bigStore;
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
      g_traceFile = std::filesystem::absolute(v).string();
      ++i;
    } else if (a == "--server") {
      g_serverBinary = std::filesystem::absolute(v).string();
      ++i;
    } else if (a == "--fresh-only") {
      freshOnly = true;
    } else if (a == "--rounds") {
      rounds = std::clamp(std::atoi(v), 1, kBenchMoreCashiers);
      ++i;
    } else if (a == "--tills") {
      freshTills = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--big-only") {
      bigOnly = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--sales N] [--long-shift N] [--till-sales N] [--no-big | --big-store PATH "
                   "[--big-orders N]] [--rounds N]\n"
                   "       [--fresh-only [--tills N] | --big-only] [--server PATH] [--trace FILE]\n",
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

  std::printf("realistic sale: 1 or 2 lines, 5 %% tax, tracked stock, cash with change; %d sales per run\n\n", sales);

  // ---- the empty store ----
  Run fresh8, one, many, long8, sameStoreFresh;
  std::vector<double> longPairs;  // long shift / fresh shift, a pair run back to back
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
    // What the shift's length costs, apart from what the store's growth costs: 8 tills on
    // a shift just opened by another cashier of the same store (a new one each time). It
    // runs before the long shift's run, on the smaller store.
    int cashiers = 0;
    auto freshOnThisStore = [&] {
      const Session other = signIn(server.port(), benchCashier(cashiers++).c_str(), kBenchMorePin, true);
      return postSales(server, other, sales, 8);
    };
    sameStoreFresh = freshOnThisStore();
    printRun("the same store, a fresh shift", sameStoreFresh);
    long8 = postSales(server, s, sales, 8);
    char label[64];
    std::snprintf(label, sizeof label, "shift of %d sales, 8 tills", std::max(longShift, posted));
    printRun(label, long8);
    // Pairs back to back: 8 tills on a fresh shift of this store, then on the long shift.
    for (int r = 1; r < rounds; ++r) {
      const Run freshAgain = freshOnThisStore();
      const Run longAgain = postSales(server, s, sales, 8);
      longPairs.push_back(longAgain.perSecond() / freshAgain.perSecond());
      std::printf("pair %d: fresh shift %.1f, long shift %.1f sales/s (%.2f x)\n", r, freshAgain.perSecond(),
                  longAgain.perSecond(), longPairs.back());
    }
    peakRssKb = std::max(peakRssKb, server.peakRssKb());
  }

  // A second empty store for the pairs of runs back to back (--rounds).
  std::optional<EmptyStore> again;
  if (rounds > 1 && !bigOnly) again.emplace((root / "empty-again").string());
  // The server's CPU per sale, 8 tills, in the pairs with the floor, and in those with the
  // big store (whose server runs beside it, the system writing back its pages the while).
  std::vector<double> pairCpu, bigPairCpu;

  // ---- the floor ----
  Run floor8, floor32;
  std::vector<double> floorPairs;  // 8 tills / floor, a pair run back to back
  if (!bigOnly) {
    FloorStore f = openFloor((root / "floor").string());
    floorRun(f, 50, 1);
    floor8 = floorRun(f, sales, 8);
    printRun("floor, 8 threads (grouped commits)", floor8);
    floor32 = floorRun(f, sales, 32);
    printRun("floor, 32 threads (grouped commits)", floor32);
    for (int r = 1; again && r < rounds; ++r) {
      const Run tills = postSales(again->server, again->till, sales, 8);
      const Run floor = floorRun(f, sales, 8);
      floorPairs.push_back(tills.perSecond() / floor.perSecond());
      pairCpu.push_back(1000 * tills.serverCpu / tills.sales);
      std::printf("pair %d: 8 tills %.1f, floor %.1f sales/s (%.1f %%), server CPU %.3f ms/sale\n", r,
                  tills.perSecond(), floor.perSecond(), 100 * floorPairs.back(), pairCpu.back());
    }
  }

  // ---- the big store ----
  Run big8, tillAlone, tillDuringReports;
  std::vector<double> interleaved;  // big store / empty store, a pair run back to back
  std::vector<double> floorBigPairs;  // the same for the floor
  std::vector<std::pair<Report, std::vector<double>>> reportTimes;
  if (big) {
    const std::string source = bigStorePath(bigStore, bigOrders);
    if (!std::filesystem::exists(source)) {
      std::printf("\nseeding %lld orders into %s (kept for later runs)...\n", static_cast<long long>(bigOrders),
                  source.c_str());
      std::fflush(stdout);
      const auto t0 = Clock::now();
      seedHistory(source, HistoryOptions{.orders = bigOrders, .years = 5, .quiet = true});
      config::resetForTests();
      std::printf("seeded in %.0f s\n", seconds(Clock::now() - t0));
    }
    const auto bigDir = root / "big";
    std::filesystem::create_directories(bigDir / "data");
    std::filesystem::copy_file(source, bigDir / "data" / "pos.db");
    // The copy's gigabytes would otherwise be written back to the disk while the server
    // runs, and its commits' flushes would wait behind them.
    if (const int fd = open((bigDir / "data" / "pos.db").c_str(), O_RDONLY); fd >= 0) {
      if (fsync(fd) != 0) die("could not flush the copy of the big store");
      close(fd);
    }
    std::printf("\nbig store: %s (%.0f MB)\n", source.c_str(),
                static_cast<double>(std::filesystem::file_size(source)) / 1e6);
    Server server(bigDir.string());
    const Session till = signIn(server.port(), kBenchStaff, kBenchPin, true);
    const Session owner = signIn(server.port(), kBenchOwner, kBenchOwnerPin, false);
    postSales(server, till, 50, 1);
    big8 = postSales(server, till, sales, 8);
    printRun("big store, 8 tills", big8);
    // The machine's speed drifts within minutes: pairs of runs back to back, on the second
    // empty store and on the big one, give the ratio without the minutes between them.
    for (int r = 1; again && r < rounds; ++r) {
      const Run empty = postSales(again->server, again->till, sales, 8);
      const Run bigAgain = postSales(server, till, sales, 8);
      interleaved.push_back(bigAgain.perSecond() / empty.perSecond());
      bigPairCpu.push_back(1000 * empty.serverCpu / empty.sales);
      std::printf("pair %d: empty store %.1f, big store %.1f sales/s (%.2f x), server CPU %.3f ms/sale\n", r,
                  empty.perSecond(), bigAgain.perSecond(), interleaved.back(), bigPairCpu.back());
    }
    if (bigOnly) {
      server.stop();
      std::filesystem::remove_all(root);
      return 0;
    }
    tillAlone = postSales(server, till, tillSales, 1);
    printRun("big store, 1 till alone", tillAlone);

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
      std::printf("%-34s median %7.1f ms  max %7.1f ms  (%zu bytes; target < %.0f ms)\n", r.name, percentile(ms, 0.5),
                  *std::max_element(ms.begin(), ms.end()), bytes, r.targetMs);
      reportTimes.push_back({r, ms});
    }
    std::fflush(stdout);

    // The till again while an owner runs the reports one after another.
    std::atomic<bool> tillDone{false};
    std::atomic<int> reportsRun{0};
    std::thread owners([&] {
      auto c = connect(server.port());
      while (!tillDone.load())
        for (const auto& r : reports) {
          if (tillDone.load()) break;
          if (auto e = get(*c, r.path, owner.token)) die(*e);
          ++reportsRun;
        }
    });
    tillDuringReports = postSales(server, till, tillSales, 1);
    tillDone = true;
    owners.join();
    printRun("big store, 1 till during reports", tillDuringReports);
    std::printf("%-34s %d reports answered meanwhile\n", "", reportsRun.load());
    peakRssKb = std::max(peakRssKb, server.peakRssKb());

    // What the store itself loses on the big store, without the server: the floor's sale
    // written straight into this store against into an empty one, pairs back to back.
    server.stop();
    if (again) {
      FloorStore emptyFloor = openFloor((root / "floor-again").string());
      FloorStore bigFloor = openFloor((bigDir / "data").string());
      floorRun(emptyFloor, 50, 1);
      floorRun(bigFloor, 50, 1);
      for (int r = 1; r < rounds; ++r) {
        const Run onEmpty = floorRun(emptyFloor, sales, 8);
        const Run onBig = floorRun(bigFloor, sales, 8);
        floorBigPairs.push_back(onBig.perSecond() / onEmpty.perSecond());
        std::printf("pair %d: floor on the empty store %.1f, on the big store %.1f sales/s (%.2f x)\n", r,
                    onEmpty.perSecond(), onBig.perSecond(), floorBigPairs.back());
      }
    }
  }

  if (again) peakRssKb = std::max(peakRssKb, again->server.peakRssKb());

  // ---- the figures ----
  auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
  // The median of the pairs run back to back (--rounds), under the figure it repeats.
  auto pairsLine = [&](const std::vector<double>& pairs, const char* how, const char* shown, double scale,
                       const char* target, bool (*meets)(double)) {
    if (pairs.empty()) return;
    const double median = percentile(pairs, 0.5);
    const std::string label = fmt::format("the same, {}", how);
    const std::string value = fmt::format(fmt::runtime(shown), scale * median);
    std::printf("  %-36s%s  (median of %zu; %s: %s)\n", label.c_str(), value.c_str(), pairs.size(), target,
                verdict(meets(median)));
  };
  std::printf("\n");
  const double share = fresh8.perSecond() / floor8.perSecond();
  std::printf("8 tills / grouped floor               %5.1f %%   (target >= 60 %%: %s)\n", 100 * share,
              verdict(share >= 0.6));
  pairsLine(floorPairs, "pairs back to back", "{:5.1f} % ", 100, "target >= 60 %", [](double m) { return m >= 0.6; });
  const double cpu = 1000 * fresh8.serverCpu / fresh8.sales;
  std::printf(
      "server CPU per sale, 8 tills          %5.3f ms  (target < 1 ms: %s; in the system %.3f); the benchmark's own "
      "%.3f ms\n",
      cpu, verdict(cpu < 1.0), 1000 * fresh8.serverSystemCpu / fresh8.sales, 1000 * fresh8.ownCpu / fresh8.sales);
  pairsLine(pairCpu, "pairs with the floor", "{:5.3f} ms", 1, "target < 1 ms", [](double m) { return m < 1.0; });
  pairsLine(bigPairCpu, "beside the big store", "{:5.3f} ms", 1, "target < 1 ms", [](double m) { return m < 1.0; });
  const double longRatio = long8.perSecond() / sameStoreFresh.perSecond();
  std::printf("long shift / fresh shift, 8 tills     %5.2f x   (target >= 0.9: %s)\n", longRatio,
              verdict(longRatio >= 0.9));
  pairsLine(longPairs, "pairs back to back", "{:5.2f} x ", 1, "target >= 0.9", [](double m) { return m >= 0.9; });
  std::printf("  %-36s%5.2f x   (the store's growth as well)\n", "against the empty store's first run",
              long8.perSecond() / fresh8.perSecond());
  const double tail = many.p(0.999) / many.p(0.99);
  std::printf("32 tills: p99.9 / p99                 %5.2f x   (target < 3: %s)\n", tail, verdict(tail < 3));
  if (big) {
    const double bigRatio = big8.perSecond() / fresh8.perSecond();
    std::printf("big store / empty store, 8 tills      %5.2f x   (target >= 0.9: %s)\n", bigRatio,
                verdict(bigRatio >= 0.9));
    pairsLine(interleaved, "pairs back to back", "{:5.2f} x ", 1, "target >= 0.9", [](double m) { return m >= 0.9; });
    if (!floorBigPairs.empty())
      std::printf("  %-36s%5.2f x   (median of %zu; the store's own writes, without the server)\n",
                  "the floor's, pairs back to back", percentile(floorBigPairs, 0.5), floorBigPairs.size());
    for (const auto& [r, ms] : reportTimes) {
      const double m = percentile(ms, 0.5);
      std::printf("%-38s %5.1f ms  (target < %.0f ms: %s)\n", r.name, m, r.targetMs, verdict(m < r.targetMs));
    }
    const double during = tillDuringReports.p(0.99) / tillAlone.p(0.99);
    std::printf("till p99 during reports / alone       %5.2f x   (target < 3: %s)\n", during, verdict(during < 3));
  }
  std::printf("servers' peak RSS                     %5.1f MB  (target < 60 MB: %s)\n", peakRssKb / 1024.0,
              verdict(peakRssKb < 60 * 1024));
  std::filesystem::remove_all(root);
  return 0;
}

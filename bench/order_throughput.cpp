// Order throughput over loopback against the real server program.
//
// One staff member signs in and opens a shift; N sales (one or two lines, one cash
// payment each) are posted by C concurrent clients. Prints sales per second, p50/p99
// latency and the server's peak resident memory, and — in the same run — the store's
// own floor: the same sale's rows written directly, one transaction per sale.
//
//   norvale-bench-orders [--sales N] [--clients C]

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/store_upgrade.h"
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
#include "security/password.h"

namespace {

using namespace norvale;
using Clock = std::chrono::steady_clock;
using db::Json;

constexpr int64_t kLicense = 1001;
constexpr const char* kStaff = "bench-cashier";
constexpr const char* kPin = "1234";
constexpr const char* kProductA = "bench-coffee";
constexpr const char* kProductB = "bench-muffin";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().message());
  return std::move(*r);
}
void must(Status s, const char* what) {
  if (!s) die(std::string(what) + ": " + s.error().message());
}

// A store with the account, the cashier and two stocked products.
void seed(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  auto store = must(db::NewSQLite(dataDir + "/pos.db"), "open store");
  store->setSqlLog(db::SqlLog::Off);
  db::Db d = store->handle();
  must(app::CheckVersionAndMigrate(d), "migrate");
  config::Init(d);
  must(config::UpdateConfig(d, "license_id", std::to_string(kLicense)), "license");
  model::Staff staff{
      .id = kStaff, .licenseId = kLicense, .name = "Bench Cashier", .role = "cashier", .status = "active"};
  staff.pin = must(security::hashPin(kPin), "hash pin");
  must(db::insert(d, staff), "staff");
  model::Category cat;
  cat.id = "bench-cat";
  cat.licenseId = kLicense;
  cat.name = "Bench";
  must(db::insert(d, cat), "category");
  for (auto [id, price] : {std::pair{kProductA, 1200}, std::pair{kProductB, 800}}) {
    model::Product p;
    p.id = id;
    p.licenseId = kLicense;
    p.categoryId = cat.id;
    p.name = id;
    p.basePrice = price;
    must(db::insert(d, p), "product");
    model::ProductVariant v;
    v.id = std::string(id) + "-v";
    v.licenseId = kLicense;
    v.productId = id;
    v.name = "Regular";
    v.sellingPrice = price;
    v.isDefault = true;
    must(db::insert(d, v), "variant");
    model::Inventory inv;
    inv.licenseId = kLicense;
    inv.variantId = v.id;
    inv.stock = 100000000;
    must(db::insert(d, inv), "inventory");
  }
}

struct Server {
  pid_t pid = -1;
  int port = 0;
};

// With a trace file, the server writes its statement log there.
std::string g_traceFile;

Server startServer(const std::string& dir, int port) {
  Server s;
  s.port = port;
  s.pid = fork();
  if (s.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = g_traceFile.empty() ? open("/dev/null", O_WRONLY)
                                  : open(g_traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    setenv("PORT", std::to_string(port).c_str(), 1);
    setenv("NORVALE_SQL_LOG", g_traceFile.empty() ? "off" : "all", 1);
    execl(NORVALE_SERVER_BINARY, NORVALE_SERVER_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    httplib::Client c("127.0.0.1", port);
    if (auto r = c.Get("/health"); r && r->status == 200) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  die("server did not become healthy");
}

long peakRssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

Json call(httplib::Client& c, const std::string& path, const Json& body, const std::string& token, int expect) {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  auto r = c.Post(path, h, body.dump(), "application/json");
  if (!r) die("request failed: " + path);
  if (r->status != expect) die(path + " answered " + std::to_string(r->status) + ": " + r->body);
  return Json::parse(r->body);
}

Json saleBody(int n, const std::string& shiftId) {
  Json items = Json::array();
  items.push_back({{"productId", kProductA}, {"quantity", 1}, {"price", 0}});
  int64_t total = 1200;
  if (n % 2) {
    items.push_back({{"productId", kProductB}, {"quantity", 2}, {"price", 0}});
    total += 1600;
  }
  return Json{
      {"orderType", "pickup"},
      {"orderChannel", "pos"},
      {"orderContext", "counter"},
      {"openedByUserId", kStaff},
      {"shiftId", shiftId},
      {"items", items},
      {"payments",
       Json::array({{{"amount", total}, {"tenderAmount", total}, {"paymentMethod", "cash"}, {"shiftId", shiftId}}})}};
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The same sale's rows written directly: numbering, order, lines, payment, drawer
// movement, stock, shift totals, session stamp and audit row, one transaction per sale.
double storeFloor(const std::string& dataDir, int sales) {
  seed(dataDir);
  auto store = must(db::NewSQLite(dataDir + "/pos.db"), "open store");
  store->setSqlLog(db::SqlLog::Off);
  db::Db d = store->handle();
  model::Shift shift{.staffId = kStaff, .licenseId = kLicense, .status = "open"};
  shift.openedAt = Time::now();
  must(db::insert(d, shift), "shift");
  model::Session session;
  session.licenseId = kLicense;
  session.staffId = kStaff;
  session.accessTokenHash = "a";
  session.refreshTokenHash = "r";
  must(db::insert(d, session), "session");
  model::OrderCounter orderCounter{
      .id = db::newUuid(), .licenseId = kLicense, .businessDate = "GLOBAL", .nextNumber = 1};
  must(db::insert(d, orderCounter), "counter");
  auto inventories = must(db::find<model::Inventory>(d), "inventories");

  const auto started = Clock::now();
  for (int n = 0; n < sales; ++n) {
    must(d.Transaction([&](db::Db tx) -> Status {
      NV_TRY(db::updateFields<model::Session>(tx, {db::set("last_seen_at", Time::now())},
                                              db::where("id = ?", session.id)));
      NV_TRY(db::updateFields<model::OrderCounter>(tx, {db::setExpr("next_number", "next_number + 1")},
                                                   db::where("id = ?", orderCounter.id)));
      model::Order o;
      o.orderNumber = n + 1;
      o.tokenNumber = n + 1;
      o.businessDate = Time::now().dateText();
      o.tokenId = std::to_string(kLicense) + "-" + std::to_string(n + 1);
      o.orderType = "pickup";
      o.orderChannel = "pos";
      o.orderContext = "counter";
      o.status = "completed";
      o.paymentStatus = "paid";
      o.subtotalAmount = o.grandTotal = o.netTotalAmount = o.paidAmount = (n % 2) ? 2800 : 1200;
      o.licenseId = kLicense;
      o.shiftId = shift.id;
      o.openedByUserId = kStaff;
      o.startTime = Time::now();
      NV_TRY(db::insert(tx, o));
      model::OrderItem item;
      item.orderId = o.id;
      item.productId = kProductA;
      item.quantity = 1;
      item.price = item.salePrice = item.total = 1200;
      item.productName = kProductA;
      item.licenseId = kLicense;
      NV_TRY(db::insert(tx, item));
      model::Payment p;
      p.orderId = o.id;
      p.amount = o.grandTotal;
      p.tenderAmount = o.grandTotal;
      p.paymentMethod = "cash";
      p.status = "completed";
      p.kind = "payment";
      p.paidAt = Time::now();
      p.licenseId = kLicense;
      p.shiftId = shift.id;
      NV_TRY(db::insert(tx, p));
      model::CashMovement m{.shiftId = shift.id,
                            .licenseId = kLicense,
                            .type = "sale",
                            .purpose = "sale",
                            .amount = p.amount,
                            .referenceId = p.id,
                            .createdById = kStaff};
      NV_TRY(db::insert(tx, m));
      NV_TRY(db::updateFields<model::Inventory>(tx, {db::setExpr("stock", "stock - ?", 1)},
                                                db::where("id = ?", inventories[0].id)));
      model::InventoryMovement im;
      im.inventoryId = inventories[0].id;
      im.licenseId = kLicense;
      im.type = "SALE";
      im.quantity = -1;
      im.reference = "order-item:" + o.id + ":" + item.id;
      NV_TRY(db::insert(tx, im));
      NV_TRY(db::updateFields<model::Shift>(tx, {db::setExpr("total_cash_in", "total_cash_in + ?", p.amount)},
                                            db::where("id = ?", shift.id)));
      model::AuditLog a;
      a.licenseId = kLicense;
      a.staffId = kStaff;
      a.action = "create";
      a.resource = "orders";
      a.route = "/v1/orders";
      a.method = "POST";
      a.statusCode = 201;
      a.success = true;
      return db::insert(tx, a);
    }),
         "floor sale");
  }
  const double secs = std::chrono::duration<double>(Clock::now() - started).count();
  return sales / secs;
}

}  // namespace

int main(int argc, char** argv) {
  int sales = 2000, clients = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--sales")
      sales = std::atoi(argv[i + 1]);
    else if (a == "--clients")
      clients = std::atoi(argv[i + 1]);
    else if (a == "--trace")
      g_traceFile = std::filesystem::absolute(argv[i + 1]).string();
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  log::setSinkForTests([](std::string_view, void*) {}, nullptr);

  const auto root = std::filesystem::temp_directory_path() / ("norvale-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  seed((root / "server" / "data").string());
  config::resetForTests();

  const int port = 39000 + getpid() % 1000;
  Server server = startServer((root / "server").string(), port);

  httplib::Client admin("127.0.0.1", port);
  admin.set_tcp_nodelay(true);
  Json login = call(admin, "/v1/auth/login", {{"staffId", kStaff}, {"pin", kPin}}, "", 200);
  const std::string token = login["data"]["accessToken"].get<std::string>();
  Json shift = call(admin, "/v1/shifts/open", {{"staffId", kStaff}, {"openingCash", 10000}}, token, 201);
  const std::string shiftId = shift["data"]["id"].get<std::string>();

  // Warm up the connections and the server's prepared statements.
  for (int i = 0; i < 20; ++i) call(admin, "/v1/orders", saleBody(i, shiftId), token, 201);

  std::atomic<int> next{0};
  std::vector<std::vector<double>> latencies(clients);
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      for (int n; (n = next.fetch_add(1)) < sales;) {
        const auto t0 = Clock::now();
        call(cli, "/v1/orders", saleBody(n, shiftId), token, 201);
        latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(Clock::now() - started).count();
  const long rssKb = peakRssKb(server.pid);
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);

  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  const double perSecond = sales / secs;
  const double floor = storeFloor((root / "floor" / "data").string(), sales);

  std::printf("sales                 %d by %d clients\n", sales, clients);
  std::printf("sales per second      %.1f\n", perSecond);
  std::printf("latency p50 / p99     %.2f ms / %.2f ms\n", percentile(all, 0.50), percentile(all, 0.99));
  std::printf("server peak RSS       %.1f MB\n", rssKb / 1024.0);
  std::printf("store floor           %.1f sales per second (one transaction per sale, no HTTP)\n", floor);
  std::printf("share of the floor    %.1f %%\n", 100.0 * perSecond / floor);
  std::filesystem::remove_all(root);
  return 0;
}

// The server under pressure, over loopback against the real server program.
//
// 1. A day of sales is put in (N orders through POST /v1/orders).
// 2. C clients post sales, first alone, then while R readers fetch the day's whole order
//    list (GET /v1/orders for today, every other reader compressed) in a loop: sales per
//    second and p50/p99 of each run, the list's size and p50, and the server's peak
//    resident memory (VmHWM).
// 3. 4,000 connections are held open from 20 addresses (silent, idle after one request,
//    or stopped part-way through a request's head), then 4,000 from one address (the
//    per-address cap refuses all but 256); /health and a sale are timed while they stay.
// 4. 16 clients read a long closed shift (GET /v1/shifts/:id, about 51 MB) at once: the
//    answer's size and time, and the server's peak and settled memory meanwhile.
// 5. 16 clients read the same shift's movements alone (GET /v1/shifts/:id/cash-movements)
//    at once, in rounds back to back (--movement-rounds, 3 unless told): each round's
//    answer size and times, the server's peak memory during the round (target < 150 MB)
//    and its resident memory once they finished (target < 80 MB), with verdicts over all
//    rounds. With --movements-only 1, steps 1 to 4 are left out.
// 6. With --every-route 1 (and alone): 16 clients at once on every GET route the server
//    documents (its OpenAPI document lists them, so a route added later is measured too), one
//    route after another, on a kept store of 1,000,000 orders over five years with a busy
//    today of --today sales (55,000 unless told) on one open shift, every sale in cash with
//    its drawer movement, and customers, vendors, purchases, expenses and audit rows beside
//    them. A route's path parameters are filled from the store (a shift: the open one; any
//    other: the first of its resource's list), its required query parameters by name (a
//    route that refuses the request without its other parameters gets those it has values
//    for); a reader stops after --read-cap MB (64 unless told) of a longer answer. Each route
//    is read on a server of its own, started on a copy of the store, so that what one route
//    leaves in memory is not counted to the next. For each route: the answers' status and
//    size, the server's peak memory while the 16 read (target < 150 MB) and its resident
//    memory half a second after (target < 80 MB), with the verdicts over every route.
// (GET /health against a bare cpp-httplib server is norvale-bench-health's, in pairs.)
//
//   norvale-bench-pressure [--day 5000] [--sales 1500] [--clients 8] [--readers 16] [--port 3421]
//                          [--shift-movements 150000] [--movement-rounds 3] [--movements-only 0|1]
//                          [--every-route 0|1] [--today 55000] [--read-cap 64] [--store-dir DIR]
//                          [--routes PREFIX] [--server PATH]
//
// (--routes: only the documented routes whose path starts so; --server: another build's server.)

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/store_upgrade.h"
#include "bench_util.h"
#include "config/config_store.h"
#include "db/database.h"
#include "db/orm.h"
#include "model/product.h"
#include "model/shift.h"
#include "model/staff.h"
#include "security/password.h"
#include "server_process.h"
#include "store_seed.h"

namespace {

using namespace norvale;
using namespace norvale::bench;
using Clock = std::chrono::steady_clock;
using db::Json;

constexpr int64_t kLicense = 1001;
constexpr const char* kStaff = "pressure-owner";
constexpr const char* kPin = "1234";
constexpr const char* kProduct = "pressure-coffee";

// A store with the account, an owner and one product.
void seed(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  auto store = must(db::NewSQLite(dataDir + "/pos.db"), "open store");
  store->setSqlLog(db::SqlLog::Off);
  db::Db d = store->handle();
  must(app::CheckVersionAndMigrate(d), "migrate");
  config::Init(d);
  must(config::UpdateConfig(d, "license_id", std::to_string(kLicense)), "license");
  model::Staff staff{.id = kStaff, .licenseId = kLicense, .name = "Owner", .role = "owner", .status = "active"};
  staff.pin = must(security::hashPin(kPin), "hash pin");
  must(db::insert(d, staff), "staff");
  model::Product p;
  p.id = kProduct;
  p.licenseId = kLicense;
  p.name = "Coffee";
  p.basePrice = 1200;
  must(db::insert(d, p), "product");
}

constexpr const char* kLongShift = "pressure-long-shift";

// A closed shift of the owner with `movements` drawer movements (each about 340 bytes of
// JSON: 150,000 of them make an answer of about 51 MB).
void seedLongShift(const std::string& dataDir, int movements) {
  auto store = must(db::NewSQLite(dataDir + "/pos.db"), "open store");
  store->setSqlLog(db::SqlLog::Off);
  db::Db d = store->handle();
  model::Shift shift{.id = kLongShift, .staffId = kStaff, .licenseId = kLicense, .openedAt = Time::now(),
                     .status = "closed"};
  must(db::insert(d, shift), "long shift");
  constexpr int kBatch = 5000;
  for (int done = 0; done < movements; done += kBatch) {
    must(d.Transaction([&](db::Db tx) -> Status {
           for (int i = done; i < std::min(movements, done + kBatch); ++i) {
             model::CashMovement m{.shiftId = kLongShift, .licenseId = kLicense, .type = i % 2 ? "cash_in" : "cash_out",
                                   .amount = 100 + i % 900, .createdById = kStaff};
             m.note = "drawer movement " + std::to_string(i) + " " + std::string(100, 'n');
             NV_TRY(db::insert(tx, m));
           }
           return ok();
         }),
         "movements");
  }
}

pid_t startServer(const std::string& dir, int port) {
  const pid_t self = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    endWithParent(self);
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    setenv("PORT", std::to_string(port).c_str(), 1);
    setenv("LISTEN_ADDRESS", "127.0.0.1", 1);
    setenv("NORVALE_SQL_LOG", "off", 1);
    execl(serverBinary().c_str(), serverBinary().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    httplib::Client c("127.0.0.1", port);
    if (auto r = c.Get("/health"); r && r->status == 200) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  die("server did not become healthy");
}

long statusKb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Api {
  int port;
  std::string token, shiftId;

  Json post(httplib::Client& c, const std::string& path, const Json& body, int expect) const {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    auto r = c.Post(path, h, body.dump(), "application/json");
    if (!r) die("request failed: " + path + " " + httplib::to_string(r.error()));
    if (r->status != expect) die(path + " answered " + std::to_string(r->status) + ": " + r->body);
    return Json::parse(r->body);
  }
  Json sale() const {
    return Json{{"orderType", "pickup"},
                {"orderChannel", "pos"},
                {"orderContext", "counter"},
                {"shiftId", shiftId},
                {"items", Json::array({{{"productId", kProduct}, {"quantity", 1}}})},
                {"payments", Json::array({{{"amount", 1200}, {"paymentMethod", "cash"}}})}};
  }
};

struct SalesRun {
  double perSecond = 0, p50 = 0, p99 = 0;
  size_t lists = 0;
  double listP50 = 0, listBytes = 0;
};

// `sales` sales from `clients` clients; `readers` clients read the day's list meanwhile.
SalesRun runSales(const Api& api, int sales, int clients, int readers) {
  std::atomic<int> next{0};
  std::atomic<bool> done{false};
  std::vector<std::vector<double>> lat(clients), listLat(readers);
  std::vector<size_t> listBytes(readers, 0);
  std::vector<std::thread> readerThreads;
  for (int r = 0; r < readers; ++r)
    readerThreads.emplace_back([&, r] {
      httplib::Client c("127.0.0.1", api.port);
      c.set_keep_alive(true);  // as a browser keeps its connection
      c.set_tcp_nodelay(true);
      c.set_read_timeout(120, 0);
      httplib::Headers h{{"Authorization", "Bearer " + api.token}};
      // Every other reader takes the list compressed, as a browser or `curl --compressed` does.
      if (r % 2 == 1) h.emplace("Accept-Encoding", "gzip, deflate");
      while (!done) {
        const auto t0 = Clock::now();
        auto res = c.Get("/v1/orders?status=completed", h);
        if (!res || res->status != 200) die("list failed");
        listLat[r].push_back(ms(Clock::now() - t0));
        listBytes[r] = res->body.size();
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(readers ? 300 : 0));
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", api.port);
      c.set_keep_alive(true);  // a till keeps its connection between sales
      c.set_tcp_nodelay(true);
      c.set_read_timeout(60, 0);
      while (next++ < sales) {
        const auto t0 = Clock::now();
        api.post(c, "/v1/orders", api.sale(), 201);
        lat[t].push_back(ms(Clock::now() - t0));
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  for (auto& t : readerThreads) t.join();
  std::vector<double> all, lists;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  for (auto& v : listLat) lists.insert(lists.end(), v.begin(), v.end());
  SalesRun out{.perSecond = sales / seconds, .p50 = percentile(all, 0.5), .p99 = percentile(all, 0.99)};
  out.lists = lists.size();
  out.listP50 = percentile(lists, 0.5);
  for (size_t b : listBytes) out.listBytes = std::max<double>(out.listBytes, double(b));
  return out;
}

// How a held connection keeps the server waiting.
enum class Hold { Silent, IdleAfterRequest, PartialHead };

// A TCP connection to the port from `from` (an address of the loopback network); -1 when
// the server refused it at once. With IdleAfterRequest, one keep-alive /health first; with
// PartialHead, the first line of a request and no more.
int openConnection(int port, Hold hold, const char* from = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) die("bind failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("connect failed");
  if (hold == Hold::IdleAfterRequest) {
    const char req[] = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    if (write(fd, req, sizeof req - 1) < 0) die("write failed");
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) die("no answer on an idle connection");
    if (std::string_view(buf, static_cast<size_t>(n)).substr(0, 12) == "HTTP/1.1 503") {
      close(fd);
      return -1;
    }
  } else if (hold == Hold::PartialHead) {
    const char part[] = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (write(fd, part, sizeof part - 1) < 0) die("write failed");
  }
  return fd;
}

std::vector<double> timeHealth(int port, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    httplib::Client c("127.0.0.1", port);  // a fresh connection each time, as a new client would
    c.set_read_timeout(30, 0);
    const auto t0 = Clock::now();
    auto r = c.Get("/health");
    if (!r || r->status != 200) die("health failed");
    out.push_back(ms(Clock::now() - t0));
  }
  return out;
}

// What 16 readers of one path at once took, each, how many bytes each read, the status each
// was answered and whether its request ended well; and whether a reader stopped at the cap.
struct Readers {
  std::vector<double> took;
  std::vector<size_t> sizes;
  std::vector<int> statuses;
  std::vector<char> ended;
  bool cut = false;
};

// 16 readers of `path` at once, each letting the answer go as it arrives, as a till's list
// does, stopping after `capBytes` and waiting at most `timeoutS` for each piece.
Readers readAtOnceCapped(int port, const std::string& token, const std::string& path, size_t capBytes, int timeoutS) {
  Readers out{std::vector<double>(16), std::vector<size_t>(16), std::vector<int>(16), std::vector<char>(16)};
  std::atomic<bool> cut{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 16; ++i) {
    readers.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(timeoutS, 0);
      const auto t0 = Clock::now();
      size_t bytes = 0;
      int status = 0;
      auto r = c.Get(
          path, httplib::Headers{{"Authorization", "Bearer " + token}},
          [&](const httplib::Response& res) {
            status = res.status;
            return true;
          },
          [&](const char*, size_t n) {
            bytes += n;
            if (bytes < capBytes) return true;
            cut = true;
            return false;
          });
      out.took[static_cast<size_t>(i)] = ms(Clock::now() - t0);
      out.sizes[static_cast<size_t>(i)] = bytes;
      out.statuses[static_cast<size_t>(i)] = r ? r->status : status;
      out.ended[static_cast<size_t>(i)] = static_cast<bool>(r);
    });
  }
  for (auto& t : readers) t.join();
  out.cut = cut;
  return out;
}

// The same with every answer read whole; a reader that is not answered 200 ends the benchmark
// with `failure`.
Readers readAtOnce(int port, const std::string& token, const std::string& path, const char* failure) {
  Readers out = readAtOnceCapped(port, token, path, SIZE_MAX, 120);
  for (size_t i = 0; i < out.statuses.size(); ++i) {
    if (!out.ended[i] || out.statuses[i] != 200) die(failure);
  }
  return out;
}

// One GET route as the server documents it: its path with "{name}" parameters, and the names
// of its required and of its other query parameters.
struct DocumentedRoute {
  std::string path;
  std::vector<std::string> requiredQuery, otherQuery;
};

std::vector<DocumentedRoute> documentedGetRoutes(int port) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/v1/swagger/doc.json");
  if (!r || r->status != 200) die("the server's OpenAPI document could not be read");
  const Json doc = Json::parse(r->body);
  const std::string base = doc.value("basePath", std::string());
  std::vector<DocumentedRoute> out;
  for (const auto& [path, ops] : doc["paths"].items()) {
    if (!ops.contains("get")) continue;
    DocumentedRoute route{base + path, {}};
    for (const auto& p : ops["get"].value("parameters", Json::array()))
      if (p.value("in", "") == "query")
        (p.value("required", false) ? route.requiredQuery : route.otherQuery).push_back(p["name"]);
    out.push_back(std::move(route));
  }
  return out;
}

std::string encoded(const std::string& text) {
  std::string out;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", ch);
      out += buf;
    }
  }
  return out;
}

// Step 6: 16 readers of every documented GET route on the kept store; whether every route
// met both targets.
bool everyRoute(const std::string& storeDir, int port, int64_t todaySales, size_t capBytes,
                const std::string& routePrefix) {
  HistoryOptions shape{.orders = 1'000'000,
                       .years = 5,
                       .today = todaySales,
                       .customers = 10'000,
                       .vendors = 1'000,
                       .purchases = 10'000,
                       .expenses = 10'000,
                       .auditRows = 100'000};
  const std::string kept =
      storeDir + "/pressure-" + std::to_string(shape.orders) + "-today" + std::to_string(todaySales) + "/pos.db";
  keepSeeded(kept, shape);
  const std::string dir =
      std::filesystem::temp_directory_path() / ("norvale-pressure-routes-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/data");
  std::filesystem::copy_file(kept, dir + "/data/pos.db");
  pid_t server = startServer(dir, port);
  Api api{.port = port};
  httplib::Client admin("127.0.0.1", port);
  auto signIn = [&] {
    api.token = api.post(admin, "/v1/auth/login", {{"staffId", kBenchOwner}, {"pin", kBenchOwnerPin}},
                         200)["data"]["accessToken"];
  };
  signIn();
  // A server of its own for the next route, on the same store (the reads change nothing the
  // next route reads).
  auto restart = [&] {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    server = startServer(dir, port);
    signIn();
  };
  auto firstId = [&](const std::string& list) -> std::string {
    auto r = admin.Get(list + (list.find('?') == std::string::npos ? "?" : "&") + "limit=1",
                       httplib::Headers{{"Authorization", "Bearer " + api.token}});
    if (!r || r->status != 200) return {};
    const Json data = Json::parse(r->body)["data"];
    const Json first = data.is_array() ? (data.empty() ? Json() : data[0]) : data;
    return first.is_object() ? first.value("id", std::string()) : std::string();
  };

  // Today, as the screens ask for a day.
  const Time midnight = localMidnight();
  const std::map<std::string, std::string> queryValues{{"staffId", kBenchStaff},
                                                       {"shiftId", kBenchOpenShift},
                                                       {"date", midnight.dateText()},
                                                       {"startDate", encoded(midnight.rfc3339())},
                                                       {"endDate", encoded(midnight.addSeconds(86399).rfc3339())},
                                                       {"phone", encoded("+971500000012")},
                                                       {"q", "bench"}};

  std::printf(
      "every GET route the server documents, 16 readers at once (each stops after %zu MB), each route on a server "
      "of its own, on %lld orders over five years with %lld sales today on one open shift; server VmRSS after "
      "start and sign-in %.1f MB\n",
      capBytes >> 20, static_cast<long long>(shape.orders), static_cast<long long>(todaySales),
      statusKb(server, "VmRSS:") / 1024.0);
  bool peakMet = true, afterMet = true;
  double worstPeak = 0, worstAfter = 0;
  int measured = 0, unfilled = 0;
  for (const auto& route : documentedGetRoutes(port)) {
    if (!route.path.starts_with(routePrefix)) continue;
    // The path's parameters.
    std::string path, missing;
    size_t at = 0;
    while (at < route.path.size()) {
      const size_t open = route.path.find('{', at);
      if (open == std::string::npos) {
        path += route.path.substr(at);
        break;
      }
      path += route.path.substr(at, open - at);
      const size_t close = route.path.find('}', open);
      const std::string name = route.path.substr(open + 1, close - open - 1);
      std::string value;
      const std::string resource = path.substr(0, path.size() - 1);  // the list the parameter names one of
      if (name == "staffId") {
        value = kBenchStaff;
      } else if (name == "categoryId") {
        value = firstId("/v1/categories");
      } else if (resource == "/v1/shifts") {
        value = kBenchOpenShift;
      } else {
        value = firstId(resource);
      }
      // A list the store holds nothing of: the route is read for an id it does not have.
      if (value.empty()) value = "none";
      path += encoded(value);
      at = close + 1;
    }
    char sep = '?';
    for (const auto& q : route.requiredQuery) {
      auto v = queryValues.find(q);
      if (v == queryValues.end()) {
        missing = q;
        continue;
      }
      path += sep + q + "=" + v->second;
      sep = '&';
    }
    if (!missing.empty()) {
      ++unfilled;
      std::printf("  %-60s not measured: no value for %s\n", route.path.c_str(), missing.c_str());
      continue;
    }
    // The status alone: the answer is not read.
    int probed = 0;
    (void)admin.Get(
        path, httplib::Headers{{"Authorization", "Bearer " + api.token}},
        [&](const httplib::Response& res) {
          probed = res.status;
          return false;
        },
        [](const char*, size_t) { return false; });
    if (probed == 400) {
      for (const auto& q : route.otherQuery) {
        auto v = queryValues.find(q);
        if (v == queryValues.end()) continue;
        path += sep + q + "=" + v->second;
        sep = '&';
      }
    }
    restart();
    { std::ofstream(std::string("/proc/") + std::to_string(server) + "/clear_refs") << "5"; }
    const Readers r = readAtOnceCapped(port, api.token, path, capBytes, 600);
    const double peak = statusKb(server, "VmHWM:") / 1024.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double after = statusKb(server, "VmRSS:") / 1024.0;
    ++measured;
    worstPeak = std::max(worstPeak, peak);
    worstAfter = std::max(worstAfter, after);
    peakMet = peakMet && peak < 150;
    afterMet = afterMet && after < 80;
    std::map<int, int> statuses;
    for (int st : r.statuses) ++statuses[st];
    std::string answered;
    for (const auto& [st, n] : statuses)
      answered += (answered.empty() ? "" : ", ") + std::to_string(n) + " x " + std::to_string(st);
    const size_t biggest = *std::max_element(r.sizes.begin(), r.sizes.end());
    std::printf("  %-60s %-9s %10.3f MB%s  max %7.0f ms  peak %6.1f MB  after %6.1f MB%s\n", path.substr(0, 60).c_str(),
                answered.c_str(), biggest / 1e6, r.cut ? " (cut)" : "      ", percentile(r.took, 1.0), peak, after,
                peak < 150 && after < 80 ? "" : "  MISSED");
  }
  std::printf("16 readers of each of %d GET routes, peak RSS   %7.1f MB  (worst route; target < 150 MB: %s)\n",
              measured, worstPeak, peakMet ? "met" : "MISSED");
  std::printf("16 readers of each of %d GET routes, RSS after  %7.1f MB  (worst route; target < 80 MB: %s)\n", measured,
              worstAfter, afterMet ? "met" : "MISSED");
  if (unfilled > 0) std::printf("%d documented GET routes not measured (no value for a parameter): MISSED\n", unfilled);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  return peakMet && afterMet && unfilled == 0;
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-pressure");
  int day = 5000, sales = 1500, clients = 8, readers = 16, port = 3421, shiftMovements = 150000;
  int movementRounds = 3, todaySales = 55000, readCapMb = 64;
  bool movementsOnly = false, routesOnly = false;
  std::string storeDir = std::filesystem::temp_directory_path(), routePrefix;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--day")
      day = v;
    else if (a == "--sales")
      sales = v;
    else if (a == "--clients")
      clients = v;
    else if (a == "--readers")
      readers = v;
    else if (a == "--port")
      port = v;
    else if (a == "--shift-movements")
      shiftMovements = v;
    else if (a == "--movement-rounds")
      movementRounds = std::max(1, v);
    else if (a == "--movements-only")
      movementsOnly = v != 0;
    else if (a == "--every-route")
      routesOnly = v != 0;
    else if (a == "--today")
      todaySales = std::max(1, v);
    else if (a == "--read-cap")
      readCapMb = std::max(1, v);
    else if (a == "--store-dir")
      storeDir = argv[i + 1];
    else if (a == "--routes")
      routePrefix = argv[i + 1];
    else if (a == "--server")
      serverBinary() = std::filesystem::absolute(argv[i + 1]).string();
    else
      die("unknown option " + a);
  }
  signal(SIGPIPE, SIG_IGN);
  if (routesOnly)
    return everyRoute(storeDir, port, todaySales, static_cast<size_t>(readCapMb) << 20, routePrefix) ? 0 : 1;
  const std::string dir = std::filesystem::temp_directory_path() / ("norvale-pressure-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  seed(dir + "/data");
  if (shiftMovements > 0) seedLongShift(dir + "/data", shiftMovements);
  const pid_t server = startServer(dir, port);

  Api api{.port = port};
  httplib::Client admin("127.0.0.1", port);
  api.token = api.post(admin, "/v1/auth/login", {{"staffId", kStaff}, {"pin", kPin}}, 200)["data"]["accessToken"];
  api.shiftId = api.post(admin, "/v1/shifts/open", {{"openingCash", 10000}}, 201)["data"]["id"];
  std::printf("after start: VmRSS %ld kB\n", statusKb(server, "VmRSS:"));

  if (!movementsOnly) {
    const auto fillStart = Clock::now();
    runSales(api, day, clients, 0);
    std::printf("day of %d sales put in (%.1f s); VmRSS %ld kB\n", day,
                std::chrono::duration<double>(Clock::now() - fillStart).count(), statusKb(server, "VmRSS:"));

    const SalesRun alone = runSales(api, sales, clients, 0);
    std::printf("sales alone:        %7.0f/s  p50 %6.2f ms  p99 %6.2f ms\n", alone.perSecond, alone.p50, alone.p99);
    const SalesRun read = runSales(api, sales, clients, readers);
    std::printf("sales with %d readers: %7.0f/s  p50 %6.2f ms  p99 %6.2f ms  (p99 ratio %.2f, target <= 2)\n", readers,
                read.perSecond, read.p50, read.p99, read.p99 / alone.p99);
    std::printf("day list: %zu reads, %.1f MB each, p50 %.0f ms\n", read.lists, read.listBytes / 1e6, read.listP50);
    const long peakKb = statusKb(server, "VmHWM:");
    std::printf(
        "peak RSS (VmHWM) %.1f MB (%ld kB, with %d list readers; target < 60 MB: %s); VmRSS after the readers %ld kB\n",
        peakKb / 1024.0, peakKb, readers, peakKb < 60 * 1024 ? "met" : "MISSED", statusKb(server, "VmRSS:"));

    // Idle, silent and slow connections: 4,000 from 20 addresses (200 each, within the
    // per-address cap), a third silent, a third idle after one request, a third stopped
    // part-way through a request's head; /health and sales from another address meanwhile.
    {
      rlimit files{};
      if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        (void)setrlimit(RLIMIT_NOFILE, &files);
      }
    }
    auto underHeld = [&](const char* label, const std::vector<int>& held) {
      const auto health = timeHealth(port, 200);
      std::vector<double> saleLat;
      for (int i = 0; i < 50; ++i) {
        httplib::Client c("127.0.0.1", port);
        const auto t0 = Clock::now();
        api.post(c, "/v1/orders", api.sale(), 201);
        saleLat.push_back(ms(Clock::now() - t0));
      }
      size_t open = 0;
      for (int fd : held) open += fd >= 0;
      std::printf("%s (%zu held): /health p50 %.2f ms p99 %.2f ms (target < 10); sale p50 %.2f ms p99 %.2f ms\n", label,
                  open, percentile(health, 0.5), percentile(health, 0.99), percentile(saleLat, 0.5),
                  percentile(saleLat, 0.99));
      std::printf("  server threads %ld, VmRSS %ld kB\n", statusKb(server, "Threads:"), statusKb(server, "VmRSS:"));
    };
    {
      std::vector<int> held;
      const auto t0 = Clock::now();
      for (int i = 0; i < 4000; ++i) {
        const std::string from = "127.0.1." + std::to_string(10 + i % 20);
        held.push_back(openConnection(port, static_cast<Hold>(i % 3), from.c_str()));
      }
      std::printf("4000 connections opened in %.0f ms\n", ms(Clock::now() - t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      underHeld("4000 idle, silent and slow connections from 20 addresses", held);
      for (int fd : held)
        if (fd >= 0) close(fd);
    }
    {
      // 4,000 from one address: the cap holds 256 of them and refuses the rest at once.
      std::vector<int> held;
      for (int i = 0; i < 4000; ++i) held.push_back(openConnection(port, Hold::IdleAfterRequest, "127.0.2.1"));
      size_t refused = 0;
      for (int fd : held) refused += fd < 0;
      std::printf("4000 connections from one address: %zu refused by the cap\n", refused);
      underHeld("the capped address's connections", held);
      for (int fd : held)
        if (fd >= 0) close(fd);
    }

    // 16 readers of a long shift at once; the peak is measured from here (clear_refs resets it).
    if (shiftMovements > 0) {
      { std::ofstream(std::string("/proc/") + std::to_string(server) + "/clear_refs") << "5"; }
      const long before = statusKb(server, "VmRSS:");
      const Readers readers =
          readAtOnce(port, api.token, std::string("/v1/shifts/") + kLongShift, "the long shift was not read");
      const std::vector<double>& took = readers.took;
      const std::vector<size_t>& sizes = readers.sizes;
      const long peak = statusKb(server, "VmHWM:");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::printf("16 readers of a shift of %d movements (%.1f MB each): p50 %.0f ms, max %.0f ms\n", shiftMovements,
                  sizes[0] / 1e6, percentile(took, 0.5), percentile(took, 1.0));
      std::printf("  server VmRSS before %ld kB, peak (VmHWM) %ld kB (target < 150 MB), after %ld kB\n", before, peak,
                  statusKb(server, "VmRSS:"));
    }
  }  // !movementsOnly

  // 16 readers of the long shift's movements alone, in rounds back to back.
  if (shiftMovements > 0) {
    std::vector<double> peaksMb, aftersMb;
    for (int round = 1; round <= movementRounds; ++round) {
      { std::ofstream(std::string("/proc/") + std::to_string(server) + "/clear_refs") << "5"; }
      const long before = statusKb(server, "VmRSS:");
      const Readers readers = readAtOnce(port, api.token, std::string("/v1/shifts/") + kLongShift + "/cash-movements",
                                         "the long shift's movements were not read");
      const std::vector<double>& took = readers.took;
      const std::vector<size_t>& sizes = readers.sizes;
      const long peak = statusKb(server, "VmHWM:");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const long after = statusKb(server, "VmRSS:");
      peaksMb.push_back(peak / 1024.0);
      aftersMb.push_back(after / 1024.0);
      std::printf(
          "round %d: 16 readers of the movements of a shift of %d (%.1f MB each): p50 %.0f ms, max %.0f ms; "
          "server VmRSS before %.1f MB, peak (VmHWM) %.1f MB, after %.1f MB\n",
          round, shiftMovements, sizes[0] / 1e6, percentile(took, 0.5), percentile(took, 1.0), before / 1024.0,
          peak / 1024.0, after / 1024.0);
    }
    const double worstPeak = *std::max_element(peaksMb.begin(), peaksMb.end());
    const double worstAfter = *std::max_element(aftersMb.begin(), aftersMb.end());
    std::printf("16 movement readers, peak RSS  %7.1f MB  (worst of %d rounds back to back; target < 150 MB: %s)\n",
                worstPeak, movementRounds, worstPeak < 150 ? "met" : "MISSED");
    std::printf("16 movement readers, RSS after %7.1f MB  (worst of %d rounds back to back; target < 80 MB: %s)\n",
                worstAfter, movementRounds, worstAfter < 80 ? "met" : "MISSED");
  }

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}

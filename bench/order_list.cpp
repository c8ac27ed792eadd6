// The whole order list (GET /v1/orders, every order of the account, a page at a time) on a
// store of --small orders against one of --large orders (100,000 and 1,000,000 unless
// told), over loopback against the real server program.
//
// A list that grows with the store takes ten times as long on ten times the orders; one
// whose every page searched again from the newest order took some ninety times as long.
// The two stores are seeded once by the benchmark's seeder (kept beside the order
// benchmark's big store), each served by a server of its own on a copy, and read in pairs
// back to back (small, large, small, large ...; --pairs N, 5 unless told). Prints each
// pair's times and the bytes read, the median time ratio with its range against its
// target, and each server's peak resident memory.
//
//   norvale-bench-order-list [--small N] [--large N] [--pairs N] [--server PATH]

#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "config/config_store.h"
#include "core/log.h"
#include "db/orm.h"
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

std::string storePath(int64_t orders) {
  return (std::filesystem::temp_directory_path() / ("norvale-bench-store-" + std::to_string(orders)) / "pos.db")
      .string();
}

// A server on a copy of the kept store of `orders` orders (seeded first when missing),
// with the owner signed in.
struct ListStore {
  ListStore(const std::filesystem::path& root, int64_t orders) : orders(orders), dir(root / std::to_string(orders)) {
    const std::string source = storePath(orders);
    keepSeeded(source, orders);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::copy_file(source, dir / "data" / "pos.db");
    if (const int fd = open((dir / "data" / "pos.db").c_str(), O_RDONLY); fd >= 0) {
      if (fsync(fd) != 0) die("could not flush the copy of the store");
      close(fd);
    }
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
  // The whole list, read and let go as it arrives.
  Read list() const {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(1800, 0);
    Read out;
    const auto t0 = Clock::now();
    auto r = c.Get("/v1/orders", httplib::Headers{{"Authorization", "Bearer " + token}},
                   [&](const char*, size_t n) {
                     out.bytes += n;
                     return true;
                   });
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r || r->status != 200) die("the order list failed on the store of " + std::to_string(orders) + " orders");
    return out;
  }

  int64_t orders;
  std::filesystem::path dir;
  std::optional<Server> server;
  std::string token;
};

}  // namespace

int main(int argc, char** argv) {
  int64_t small = 100'000, large = 1'000'000;
  int pairs = 5;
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
    } else if (a == "--server") {
      serverBinary() = std::filesystem::absolute(v).string();
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--small N] [--large N] [--pairs N] [--server PATH]\n", argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  signal(SIGPIPE, SIG_IGN);
  log::setSinkForTests([](std::string_view, void*) {}, nullptr);
  const auto root = std::filesystem::temp_directory_path() / ("norvale-bench-list-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);

  ListStore smallStore(root, small), largeStore(root, large);
  // The first read of each warms the server's statements and the system's file cache.
  smallStore.list();
  largeStore.list();

  std::printf("GET /v1/orders, every order: %lld against %lld orders\n", static_cast<long long>(small),
              static_cast<long long>(large));
  std::vector<double> ratios;
  for (int r = 0; r < pairs; ++r) {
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
  return 0;
}

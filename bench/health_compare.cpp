// GET /health throughput of the server program against a bare cpp-httplib server in this
// process that answers the same body, over loopback.
//
// The bare server keeps its connections alive as the server does (up to 100,000 requests a
// connection, the library's idle time, TCP_NODELAY), so both are measured on the same
// handful of connections; the benchmark counts the connections its clients open to make
// sure. The two are run in pairs back to back (server, bare, server, bare ...; --pairs N, 5
// unless told), and the ratio printed is the median of the pairs' ratios with its range.
//
//   norvale-bench-health [--pairs N] [--clients N] [--seconds S] [--server PATH]

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "server_process.h"

namespace {

using namespace norvale::bench;

// Requests the server keeps answering on one connection, as the server program sets it.
constexpr size_t kKeepAliveRequests = 100000;

struct Throughput {
  double perSecond = 0;
  long connections = 0;  // opened by the clients during the run
};

// Requests per second of GET /health from `clients` keep-alive clients for `seconds`.
Throughput healthThroughput(int port, int clients, double seconds) {
  std::atomic<long> count{0}, connections{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_socket_options([&](int) { ++connections; });
      while (!stop) {
        auto r = c.Get("/health");
        if (!r || r->status != 200) die("health failed under load");
        ++count;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  return {static_cast<double>(count) / seconds, connections.load()};
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 5, clients = 4;
  double seconds = 3.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--pairs") {
      pairs = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--clients") {
      clients = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--seconds") {
      seconds = std::max(0.5, std::atof(v));
      ++i;
    } else if (a == "--server") {
      serverBinary() = std::filesystem::absolute(v).string();
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--pairs N] [--clients N] [--seconds S] [--server PATH]\n", argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  signal(SIGPIPE, SIG_IGN);
  const auto dir = std::filesystem::temp_directory_path() / ("norvale-bench-health-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  Server server(dir.string());
  httplib::Client probe("127.0.0.1", server.port());
  auto body = probe.Get("/health");
  if (!body || body->status != 200) die("health failed");

  httplib::Server bare;
  bare.set_tcp_nodelay(true);
  bare.set_keep_alive_max_count(kKeepAliveRequests);
  const std::string healthBody = body->body;
  bare.Get("/health",
           [&](const httplib::Request&, httplib::Response& res) { res.set_content(healthBody, "application/json"); });
  const int barePort = bare.bind_to_any_port("127.0.0.1");
  std::thread bareThread([&] { bare.listen_after_bind(); });
  while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Both warmed: connections made, threads started.
  healthThroughput(server.port(), clients, 0.5);
  healthThroughput(barePort, clients, 0.5);

  std::printf("GET /health, %d keep-alive clients, %.1f s a run\n", clients, seconds);
  std::vector<double> ratios;
  for (int r = 0; r < pairs; ++r) {
    const Throughput ours = healthThroughput(server.port(), clients, seconds);
    const Throughput theirs = healthThroughput(barePort, clients, seconds);
    ratios.push_back(ours.perSecond / theirs.perSecond);
    std::printf("pair %d: server %8.0f/s (%ld connections), bare cpp-httplib %8.0f/s (%ld connections), %.2f x\n",
                r + 1, ours.perSecond, ours.connections, theirs.perSecond, theirs.connections, ratios.back());
  }
  bare.stop();
  bareThread.join();
  server.stop();
  std::filesystem::remove_all(dir);

  const Spread s = spreadOf(ratios);
  std::printf("\n%-40s%7.2f x   (range %.2f - %.2f, %zu pairs back to back; target >= 0.9: %s)\n",
              "/health, server / bare cpp-httplib", s.median, s.low, s.high, s.count,
              s.median >= 0.9 ? "met" : "MISSED");
  return 0;
}

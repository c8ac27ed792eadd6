// GET /health throughput of the server program, run as a shop runs it, against a bare
// cpp-httplib server in this process that answers the same body, over loopback.
//
// The server is started by the client's own server manager: its standard output and error
// come through a pipe that the manager reads on this program's event loop and keeps in the
// bounded server log, a line per request among it, exactly as the client does in a shop (the
// statement log at its default). The bare server keeps its connections alive as the server
// does (up to 100,000 requests a connection, the library's idle time, TCP_NODELAY) and logs
// nothing, so the ratio is what the server's own work and its request log cost beside the
// library's. The benchmark counts the connections its clients open, to make sure both are
// measured on the same handful. The two are run in pairs back to back (server, bare, server,
// bare ...; --pairs N, 5 unless told); the ratio printed is the median of the pairs' ratios
// with its range, and at the end the files of the server log with their sizes.
//
//   norvale-bench-health [--pairs N] [--clients N] [--seconds S] [--server PATH]

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_stats.h"
#include "shell/pos_server_manager.h"

namespace {

using namespace norvale::bench;

// Requests the server keeps answering on one connection, as the server program sets it.
constexpr size_t kKeepAliveRequests = 100000;

// Runs the event loop for `seconds`: the server manager reads the server's output meanwhile.
void runEventLoopFor(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

struct Throughput {
  double perSecond = 0;
  long connections = 0;  // opened by the clients during the run
};

// Requests per second of GET /health from `clients` keep-alive clients for `seconds`.
Throughput healthThroughput(int port, int clients, double seconds) {
  std::atomic<long> count{0}, connections{0};
  std::atomic<bool> stop{false}, counting{false};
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
        if (counting) ++count;
      }
    });
  counting = true;
  const auto started = std::chrono::steady_clock::now();
  runEventLoopFor(seconds);
  counting = false;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  stop = true;
  for (auto& t : threads) t.join();
  return {static_cast<double>(count) / took, connections.load()};
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-health");
  int pairs = 5, clients = 4;
  double seconds = 3.0;
  std::string serverBinary = NORVALE_SERVER_BINARY;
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
      serverBinary = std::filesystem::absolute(v).string();
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--pairs N] [--clients N] [--seconds S] [--server PATH]\n", argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  setenv("POS_LOCAL_SECRET_KEY", "bench-machine-key", 1);
  signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);

  QTemporaryDir support;
  if (!support.isValid()) die("no folder for the server");
  norvale::PosServerManager::Options options;
  options.programSource = QString::fromStdString(serverBinary);
  options.supportFolder = support.path();
  options.port = freeLoopbackPort();
  norvale::PosServerManager manager(options);
  QCoro::waitFor(manager.initializeAndStart());
  if (const auto ready = QCoro::waitFor(manager.waitUntilReady()); !ready)
    die("the server did not start: " + ready.error().toStdString());
  const int port = manager.port();

  httplib::Client probe("127.0.0.1", port);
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
  healthThroughput(port, clients, 0.5);
  healthThroughput(barePort, clients, 0.5);

  std::printf("GET /health, %d keep-alive clients, %.1f s a run; the server started by the client's server manager,\n"
              "its output kept in the bounded server log as in a shop\n",
              clients, seconds);
  std::vector<double> ratios;
  for (int r = 0; r < pairs; ++r) {
    const Throughput ours = healthThroughput(port, clients, seconds);
    const Throughput theirs = healthThroughput(barePort, clients, seconds);
    ratios.push_back(ours.perSecond / theirs.perSecond);
    std::printf("pair %d: server %8.0f/s (%ld connections), bare cpp-httplib %8.0f/s (%ld connections), %.2f x\n",
                r + 1, ours.perSecond, ours.connections, theirs.perSecond, theirs.connections, ratios.back());
  }
  bare.stop();
  bareThread.join();
  QCoro::waitFor(manager.shutdown());

  const Spread s = spreadOf(ratios);
  std::printf("\n%-40s%7.2f x   (range %.2f - %.2f, %zu pairs back to back; target >= 0.9: %s)\n",
              "/health, server / bare cpp-httplib", s.median, s.low, s.high, s.count,
              s.median >= 0.9 ? "met" : "MISSED");
  const QFileInfo log(manager.serverLogPath());
  std::printf("server log (%s, at most %lld bytes a file, %d files):", qPrintable(log.dir().path()),
              static_cast<long long>(options.serverLog.fileBytes), options.serverLog.files);
  for (const QFileInfo& f : log.dir().entryInfoList(QDir::Files, QDir::Name))
    std::printf(" %s %lld", qPrintable(f.fileName()), static_cast<long long>(f.size()));
  std::printf("\n");
  return 0;
}

#include "api/http/server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/http/connection.h"
#include "core/memory.h"
#include "core/text.h"

namespace norvale::api {
namespace {

// At most this many requests are served at once; further ones wait for a free worker.
constexpr size_t kMaxConnectionWorkers = 1024;

// Serves every request that has come whole at once on a worker, reusing workers that
// have finished. A connection between requests, or with a request still coming, holds no
// worker (see connection.h), so idle, silent or slow connections hold back neither new ones
// nor /health. Workers, once started, stay for the next requests.
class ConnectionWorkers final : public httplib::TaskQueue {
 public:
  // Connections waiting between requests come back to `server`'s workers: these.
  ConnectionWorkers(size_t max, httplib::Server& server) : max_(max), server_(server) {
    setConnectionQueue(server_, this);
  }
  ~ConnectionWorkers() override {
    setConnectionQueue(server_, nullptr);
    shutdown();
  }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(fn));
    if (idle_ >= jobs_.size() || workers_.size() >= max_) {
      ready_.notify_one();
    } else {
      workers_.emplace_back([this] { work(); });
    }
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& w : workers_) w.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping, nothing left
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      job = nullptr;
      // The connection is closed: until the next one this worker allocates nothing.
      memory::releaseThreadCache();
    }
  }

  const size_t max_;
  httplib::Server& server_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

std::string statusText(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

// The library listens with a queue of 5 connections not yet accepted. A burst of tills
// (or twenty retries of one sale) beyond that has its handshakes dropped, and under load
// a peer can see its request go unanswered. Listening again on the same socket only
// widens the queue.
void widenAcceptQueue(int sock) {
  int listening = 0;
  socklen_t length = sizeof listening;
  if (sock < 0 || getsockopt(sock, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) return;
  ::listen(sock, SOMAXCONN);
}

}  // namespace

namespace {

// The library compresses with brotli at its slowest setting, about a second per megabyte
// of a long list, while the request waits. A caller that offers brotli with gzip gets
// gzip; one that offers brotli alone gets the answer as it is. The library decides from
// the request's Accept-Encoding after the handler has run, so the offer is narrowed
// here; the request is the library's own (non-const) object, handed to handlers as const.
void withoutBrotli(const httplib::Request& req) {
  auto& headers = const_cast<httplib::Headers&>(req.headers);
  auto [it, end] = headers.equal_range("Accept-Encoding");
  while (it != end) {
    std::string kept;
    std::string_view offer = it->second;
    while (!offer.empty()) {
      const size_t comma = offer.find(',');
      const std::string_view item = text::trimView(offer.substr(0, comma), " \t");
      offer = comma == std::string_view::npos ? std::string_view() : offer.substr(comma + 1);
      const std::string_view coding = text::trimView(item.substr(0, item.find(';')), " \t");
      if (coding.empty() || text::equalsIgnoreCase(coding, "br")) continue;
      if (!kept.empty()) kept += ", ";
      kept += item;
    }
    if (kept.empty()) {
      it = headers.erase(it);
    } else {
      it->second = std::move(kept);
      ++it;
    }
  }
}

}  // namespace

HttpServer::HttpServer(std::unique_ptr<Router> router, ConnectionLimits limits)
    : router_(std::move(router)), server_(NewConnectionServer(limits)) {
  static std::once_flag memoryTuned;
  std::call_once(memoryTuned, [] {
    memory::tuneAllocator();
    // Every connection is a descriptor: the usual soft limit of 1,024 would stop the
    // accepts of a busy shop (or of a peer that opens thousands) long before its memory.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
      (void)setrlimit(RLIMIT_NOFILE, &files);
    }
  });
  auto& s = *server_;
  // Without TCP_NODELAY every keep-alive answer waits for the peer's delayed ACK.
  s.set_tcp_nodelay(true);
  // SO_REUSEADDR only: a second server on a port in use must fail, not share it.
  s.set_socket_options([this](int sock) {
    listeningSocket_ = sock;
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.set_payload_max_length(limits.maxBody);
  s.set_keep_alive_max_count(100000);
  // A worker serves one whole request at a time; the store serialises the work.
  s.new_task_queue = [&s] { return new ConnectionWorkers(kMaxConnectionWorkers, s); };

  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    withoutBrotli(req);
    router_->handle(req, res);
  };
  s.Get(".*", dispatch);
  s.Post(".*", dispatch);
  s.Put(".*", dispatch);
  s.Patch(".*", dispatch);
  s.Delete(".*", dispatch);
  s.Options(".*", dispatch);
  // A request that announces neither a length nor chunks has no body (curl -X POST does
  // that); the library would instead wait for the peer to close and then refuse it.
  s.set_pre_routing_handler([dispatch](const httplib::Request& req, httplib::Response& res) {
    const bool mayHaveBody =
        req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
    if (!mayHaveBody || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    dispatch(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });

  // Answers of the server itself (body too large, unreadable request) in plain text;
  // bodies the router wrote are left alone.
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) -> httplib::Server::HandlerResponse {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(statusText(res.status), "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));
}

HttpServer::~HttpServer() { stop(); }

Status HttpServer::listen(const std::string& host, const std::string& port) {
  const int p = text::parseSmallInt(port).value_or(-1);
  if (p < 0 || p > 65535) return fail(fmt::format("listen tcp: address {}: invalid port", port));
  if (!server_->bind_to_port(host, p)) {
    return fail(fmt::format("listen tcp {}:{}: bind: {}", host, port, std::strerror(errno ? errno : EADDRINUSE)));
  }
  widenAcceptQueue(listeningSocket_);
  if (!server_->listen_after_bind()) return fail(fmt::format("listen tcp {}:{}: accept failed", host, port));
  return ok();
}

Result<int> HttpServer::bindAnyPort(const std::string& host) {
  int p = server_->bind_to_any_port(host);
  if (p < 0) return fail("bind failed");
  widenAcceptQueue(listeningSocket_);
  return p;
}

Status HttpServer::serve() {
  if (!server_->listen_after_bind()) return fail("accept failed");
  return ok();
}

void HttpServer::stop() {
  if (server_) server_->stop();
}

bool HttpServer::running() const { return server_->is_running(); }

}  // namespace norvale::api

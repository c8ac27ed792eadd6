#include "api/http/connection.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api/http/connection_stream.h"
#include "api/http/parked_connection.h"
#include "api/http/parking.h"
#include "api/http/peer_book.h"

namespace norvale::api::conn {
namespace {

// How long a worker waits for more of a request (or for the next one) before it leaves the
// connection to the parking.
constexpr int kLingerMs = 2;

int millis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

// The server's own answers, sent as they stand on a connection it then closes.
void answerAndClose(int sock, std::string_view status, std::string_view body) {
  const std::string answer = fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      status, body.size(), body);
  (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

class ConnectionServer final : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits)
      : limits_(limits),
        peers_(limits.idlePerPeer),
        parking_([this](std::shared_ptr<Connection> c) { readable(std::move(c)); },
                 [this](std::shared_ptr<Connection> c) { expired(std::move(c)); },
                 [this] { return svr_sock_ != INVALID_SOCKET; }, limits.idlePerPeer, peers_) {}
  ~ConnectionServer() override { parking_.closeAll(); }

  void setQueue(httplib::TaskQueue* queue) {
    std::lock_guard lock(queueMutex_);
    queue_ = queue;
  }

 private:
  using Scan = ConnectionStream::Scan;

  bool process_and_close_socket(socket_t sock) override {
    auto c = std::make_shared<Connection>(sock, millis(read_timeout_sec_, read_timeout_usec_),
                                          millis(write_timeout_sec_, write_timeout_usec_), keep_alive_max_count_,
                                          limits_, heldBodies_);
    c->deadline = Clock::now() + std::chrono::milliseconds(limits_.idleMs);
    serve(std::move(c));
    return true;
  }

  // On a worker: the connection's requests for as long as they are whole; then it waits in
  // the parking for more (or is closed).
  void serve(std::shared_ptr<Connection> c) {
    bool lingered = false;
    while (c->left > 0 && svr_sock_ != INVALID_SOCKET) {
      const Scan got = c->stream.readRequest();
      if (got == Scan::Partial && !lingered) {
        // A caller that keeps its connection busy sends its next request (or the rest of
        // this one) at once: a moment's wait here spares it the way through the parking.
        c->stream.sendInterimIfAwaited();
        if (waitFor(c->sock, POLLIN, kLingerMs) > 0) {
          lingered = true;
          continue;
        }
      }
      if (got != Scan::Whole) return settle(std::move(c), got);
      bool closed = false;
      const bool served = process_request(c->stream, c->left == 1, closed, nullptr);
      --c->left;
      ++c->served;
      if (!c->stream.send() || !served || closed || c->stream.peerClosed()) return;
      c->stream.nextRequest();
      lingered = false;
      c->deadline = Clock::now() + std::chrono::milliseconds(limits_.idleMs);
    }
  }

  // A connection whose request is not whole (yet, or ever).
  void settle(std::shared_ptr<Connection> c, Scan got) {
    switch (got) {
      case Scan::Whole:
        return resume(std::move(c));
      case Scan::Partial:
        return wait(std::move(c));
      case Scan::HeadTooLarge:
        return answerAndClose(c->sock, "431 Request Header Fields Too Large", "Request Header Fields Too Large");
      case Scan::BodyTooLarge:
        // Answered before its body is read; the body is then read and dropped, so the
        // peer, still sending, gets the answer rather than a reset connection.
        answerAndClose(c->sock, "413 Request Entity Too Large", "Request Entity Too Large");
        c->wait = Connection::Wait::Drain;
        c->drainLeft = c->stream.bodyStillToCome();
        c->deadline = c->stream.requestDeadline();
        c->stream.discardHeld();
        c->account(0);
        if (c->drainLeft > 0) parking_.park(std::move(c));
        return;
      case Scan::Closed:
        return;
    }
  }

  // Into the parking until more comes: for the next request, or for the rest of this one.
  void wait(std::shared_ptr<Connection> c) {
    if (!c->stream.begun()) {
      c->wait = Connection::Wait::Idle;
      return parking_.park(std::move(c));
    }
    c->wait = Connection::Wait::Request;
    c->deadline = c->stream.headIsWhole() ? c->stream.requestDeadline()
                                          : std::min(c->stream.headDeadline(), c->stream.requestDeadline());
    c->stream.sendInterimIfAwaited();
    if (c->account(c->stream.heldBody()) > limits_.heldBodies && c->stream.heldBody() > 0) {
      peers_.note(c->stream.remoteIp(), PeerBook::Note::Busy);
      return answerAndClose(c->sock, "503 Service Unavailable", "The server is busy: try again");
    }
    parking_.park(std::move(c));
  }

  // On the parking's thread: what came is read there, and only a whole request goes on
  // to a worker, so slow requests never hold one.
  void readable(std::shared_ptr<Connection> c) {
    if (c->wait == Connection::Wait::Drain) return drain(std::move(c));
    const Scan got = c->stream.readRequest();
    if (got == Scan::Whole) c->account(0);
    settle(std::move(c), got);
  }

  // Reads and drops what comes of a refused body, until it is all here or the peer stops.
  void drain(std::shared_ptr<Connection> c) {
    char sink[16 * 1024];
    while (c->drainLeft > 0) {
      const ssize_t n = ::recv(c->sock, sink, static_cast<size_t>(std::min<uint64_t>(sizeof sink, c->drainLeft)), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return parking_.park(std::move(c));
      if (n <= 0) return;
      c->drainLeft -= static_cast<uint64_t>(n);
    }
  }

  // On the parking's thread: a connection whose time ran out. A request that stopped
  // part-way is one the log is told of; one whose head came is answered 408.
  void expired(std::shared_ptr<Connection> c) {
    if (c->wait != Connection::Wait::Request) return;  // closed as it goes
    if (c->stream.headIsWhole()) answerAndClose(c->sock, "408 Request Timeout", "Request Timeout");
    peers_.note(c->stream.remoteIp(), PeerBook::Note::Expired);
  }

  // A whole request: a worker takes it on.
  void resume(std::shared_ptr<Connection> c) {
    std::lock_guard lock(queueMutex_);
    if (!queue_ || svr_sock_ == INVALID_SOCKET) return;  // closed as it goes
    queue_->enqueue([this, c = std::move(c)]() mutable { serve(std::move(c)); });
  }

  const ConnectionLimits limits_;
  std::atomic<size_t> heldBodies_{0};
  PeerBook peers_;
  std::mutex queueMutex_;
  httplib::TaskQueue* queue_ = nullptr;
  Parking parking_;  // last: its thread ends before the rest goes
};

}  // namespace
}  // namespace norvale::api::conn

namespace norvale::api {

std::unique_ptr<httplib::Server> NewConnectionServer(ConnectionLimits limits) {
  return std::make_unique<conn::ConnectionServer>(limits);
}

void setConnectionQueue(httplib::Server& server, httplib::TaskQueue* queue) {
  static_cast<conn::ConnectionServer&>(server).setQueue(queue);
}

}  // namespace norvale::api

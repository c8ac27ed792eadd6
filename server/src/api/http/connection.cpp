#include "api/http/connection.h"

#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/epoll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/log.h"

namespace norvale::api {
namespace {

// What an answer has written is sent once the answer is complete, or as soon as this
// much waits: a streamed list leaves piece by piece, and a larger piece is sent as it
// stands, behind what waits, without being copied.
constexpr size_t kSendAt = 16 * 1024;
constexpr size_t kReadBuffer = 4 * 1024;
// The longest request head taken: the library's own limits allow a target of 8 KB and
// header lines of 8 KB each.
constexpr size_t kMaxHead = 64 * 1024;
// How long a worker waits for more of a request (or for the next one) before it leaves the
// connection to the parking.
constexpr int kLingerMs = 2;

int millis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

// > 0 ready, 0 timed out, < 0 failed.
int waitFor(int sock, short events, int timeoutMs) {
  pollfd p{.fd = sock, .events = events, .revents = 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// The numeric address and port, as the library gives them.
void addressOf(const sockaddr_storage& addr, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST] = {};
  if (addr.ss_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  } else if (addr.ss_family == AF_INET6) {
    port = ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  } else {
    return;
  }
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
    ip = host;
}

// One accepted connection, for all its requests: what it reads is buffered across them,
// what an answer writes is held and sent in one piece.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs)
      : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      addressOf(addr, length, remoteIp_, remotePort_);
    length = sizeof addr;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      addressOf(addr, length, localIp_, localPort_);
  }

  bool is_readable() const override { return inAt_ < inEnd_ || waitFor(sock_, POLLIN, readTimeoutMs_) > 0; }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeoutMs_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (inAt_ < inEnd_) {
      // The library reads a request's head a byte at a time.
      if (size == 1) {
        *ptr = in_[inAt_++];
        return 1;
      }
      const size_t n = std::min(size, inEnd_ - inAt_);
      std::memcpy(ptr, in_.data() + inAt_, n);
      inAt_ += n;
      return static_cast<ssize_t>(n);
    }
    // An interim answer (100 Continue) is out before the body it asks for is awaited.
    if (!out_.empty() && !send()) return -1;
    if (size >= kReadBuffer) return receive(ptr, size);
    if (in_.size() > kReadBuffer) std::vector<char>(kReadBuffer).swap(in_);  // a long head is behind
    const ssize_t got = receive(in_.data(), kReadBuffer);
    if (got <= 0) return got;
    const size_t n = std::min(size, static_cast<size_t>(got));
    std::memcpy(ptr, in_.data(), n);
    inAt_ = n;
    inEnd_ = static_cast<size_t>(got);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (out_.size() + size < kSendAt) {
      out_.append(ptr, size);
    } else if (!sendAll(out_, std::string_view(ptr, size))) {
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }
  int socket() const override { return sock_; }

  // Sends what the answer left waiting; false once the peer is gone.
  bool send() { return out_.empty() || sendAll(out_, {}); }

  const std::string& remoteIp() const { return remoteIp_; }
  bool holdsAnything() const { return inAt_ < inEnd_; }

  enum class Head { Whole, Partial, Closed, TooLarge };
  // Reads what the peer has sent without waiting, until the next request's head is whole
  // in the buffer (the library then parses it without a wait of its own).
  Head readHead() {
    for (;;) {
      if (headIsWhole()) return Head::Whole;
      if (inEnd_ - inAt_ >= kMaxHead) return Head::TooLarge;
      if (inAt_ > 0) {
        std::memmove(in_.data(), in_.data() + inAt_, inEnd_ - inAt_);
        inEnd_ -= inAt_;
        inAt_ = 0;
      }
      if (in_.size() - inEnd_ < kReadBuffer / 2) in_.resize(std::min(in_.size() * 2, kMaxHead + kReadBuffer));
      const ssize_t n = ::recv(sock_, in_.data() + inEnd_, in_.size() - inEnd_, MSG_DONTWAIT);
      if (n == 0) return Head::Closed;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Head::Partial : Head::Closed;
      }
      inEnd_ += static_cast<size_t>(n);
    }
  }

 private:
  // The head ends with an empty line (the library also takes lines ended by a bare LF).
  bool headIsWhole() const {
    const std::string_view held(in_.data() + inAt_, inEnd_ - inAt_);
    return held.find("\n\r\n") != std::string_view::npos || held.find("\n\n") != std::string_view::npos;
  }

 public:

 private:
  ssize_t receive(char* into, size_t size) const {
    for (;;) {
      const ssize_t n = ::recv(sock_, into, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (waitFor(sock_, POLLIN, readTimeoutMs_) <= 0) return -1;
    }
  }

  // Sends `held` and then `more` in as few calls as the socket takes; `held` is emptied.
  bool sendAll(std::string& held, std::string_view more) {
    size_t heldAt = 0, moreAt = 0;
    while (heldAt < held.size() || moreAt < more.size()) {
      iovec parts[2];
      int count = 0;
      if (heldAt < held.size()) parts[count++] = {held.data() + heldAt, held.size() - heldAt};
      if (moreAt < more.size()) parts[count++] = {const_cast<char*>(more.data()) + moreAt, more.size() - moreAt};
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      const ssize_t n = ::sendmsg(sock_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(sock_, POLLOUT, writeTimeoutMs_) > 0) continue;
      if (n <= 0) {
        held.clear();
        return false;
      }
      size_t done = static_cast<size_t>(n);
      const size_t fromHeld = std::min(done, held.size() - heldAt);
      heldAt += fromHeld;
      moreAt += done - fromHeld;
    }
    held.clear();
    return true;
  }

  const int sock_;
  const int readTimeoutMs_, writeTimeoutMs_;
  std::string remoteIp_, localIp_;
  int remotePort_ = 0, localPort_ = 0;
  // What was read and not yet taken: the next request's head at least, once it is whole.
  std::vector<char> in_ = std::vector<char>(kReadBuffer);
  size_t inAt_ = 0, inEnd_ = 0;
  std::string out_;
};

// The peers' open connections, and what was refused or closed of theirs, told to the log
// once per peer and minute rather than once per connection.
class PeerBook {
 public:
  explicit PeerBook(size_t cap) : cap_(cap) {}

  // Counts a new connection of `ip`; false (and counted as refused) when it has `cap` open.
  bool admit(const std::string& ip) {
    std::lock_guard lock(mutex_);
    Peer& p = peers_[ip];
    if (p.open < cap_) {
      ++p.open;
      return true;
    }
    ++p.refused;
    noteLocked(ip, p);
    return false;
  }
  void leave(const std::string& ip, bool expired) {
    std::lock_guard lock(mutex_);
    auto it = peers_.find(ip);
    if (it == peers_.end()) return;
    Peer& p = it->second;
    if (p.open > 0) --p.open;
    if (expired) {
      ++p.expired;
      noteLocked(ip, p);
    }
    if (p.open == 0 && p.refused == 0 && p.expired == 0) peers_.erase(it);
  }

 private:
  struct Peer {
    size_t open = 0;
    size_t refused = 0, expired = 0;  // since the last note
    std::chrono::steady_clock::time_point notedAt{};
  };
  void noteLocked(const std::string& ip, Peer& p) {
    const auto now = std::chrono::steady_clock::now();
    if (p.notedAt != std::chrono::steady_clock::time_point{} && now - p.notedAt < std::chrono::minutes(1)) return;
    if (p.refused > 0)
      log::info("Refused {} connection(s) from {}: it has {} open, the most one address may hold", p.refused, ip,
                cap_);
    if (p.expired > 0)
      log::info("Closed {} connection(s) from {} that sent no whole request in time", p.expired, ip);
    p.refused = p.expired = 0;
    p.notedAt = now;
  }

  const size_t cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Peer> peers_;
};

// One connection between its requests: its stream (with what it has buffered), the
// requests it may still make, and until when it may take to send the next one.
struct Connection {
  Connection(int s, int readMs, int writeMs, size_t requests, PeerBook& book)
      : sock(s), stream(s, readMs, writeMs), left(requests), peers(book) {}
  ~Connection() {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    if (admitted) peers.leave(stream.remoteIp(), expired);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const int sock;
  ConnectionStream stream;
  size_t left;
  PeerBook& peers;
  bool admitted = false;
  bool expired = false;  // closed for its deadline
  bool started = false;  // the next request's first bytes have come
  std::chrono::steady_clock::time_point deadline;
};

// Connections waiting for their next request (or for the rest of its head) hold no
// worker: they wait here, all of them on one thread, and are handed back to the workers
// once they have something to read. A connection that lets its deadline pass is closed.
class Parking {
 public:
  using Resume = std::function<void(std::shared_ptr<Connection>)>;
  // `live` tells whether the server still listens: once it stops, waiting connections close.
  Parking(Resume resume, std::function<bool()> live)
      : resume_(std::move(resume)), live_(std::move(live)), poller_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~Parking() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
    ::close(poller_);
  }

  void park(std::shared_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // closed as it goes
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    e.data.fd = c->sock;
    // A socket that waited here before is still known to the poller (disabled once it
    // fired); a closed one is forgotten by it, however its number comes back.
    if (epoll_ctl(poller_, EPOLL_CTL_ADD, c->sock, &e) != 0 &&
        (errno != EEXIST || epoll_ctl(poller_, EPOLL_CTL_MOD, c->sock, &e) != 0))
      return;
    parked_[c->sock] = std::move(c);
  }

  // Closes every waiting connection (the server stops).
  void closeAll() {
    std::unordered_map<int, std::shared_ptr<Connection>> gone;
    std::lock_guard lock(mutex_);
    for (auto& [fd, c] : parked_) (void)epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
    gone.swap(parked_);
  }

 private:
  void run() {
    std::vector<epoll_event> events(256);
    auto sweptAt = std::chrono::steady_clock::now();
    for (;;) {
      const int n = epoll_wait(poller_, events.data(), static_cast<int>(events.size()), 50);
      std::vector<std::shared_ptr<Connection>> ready, expired;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        if (!live_()) {
          for (auto& [fd, c] : parked_) {
            (void)epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
            expired.push_back(std::move(c));
          }
          parked_.clear();
          continue;
        }
        for (int i = 0; i < n; ++i) {
          auto it = parked_.find(events[static_cast<size_t>(i)].data.fd);
          if (it == parked_.end()) continue;
          ready.push_back(std::move(it->second));
          parked_.erase(it);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - sweptAt >= std::chrono::milliseconds(50)) {
          sweptAt = now;
          for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->second->deadline > now) {
              ++it;
              continue;
            }
            (void)epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
            // A connection that never began its next request simply ends; one that sent
            // part of a head and stopped is one the log is told of.
            it->second->expired = it->second->started;
            expired.push_back(std::move(it->second));
            it = parked_.erase(it);
          }
        }
      }
      for (auto& c : ready) resume_(std::move(c));
      // `expired` closes its connections as it goes.
    }
    closeAll();
  }

  Resume resume_;
  std::function<bool()> live_;
  const int poller_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::thread thread_;
  std::unordered_map<int, std::shared_ptr<Connection>> parked_;
};

class ConnectionServer final : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits)
      : limits_(limits), peers_(limits.perPeer), parking_([this](std::shared_ptr<Connection> c) { resume(std::move(c)); },
                 [this] { return svr_sock_ != INVALID_SOCKET; }) {}
  ~ConnectionServer() override { parking_.closeAll(); }

  void setQueue(httplib::TaskQueue* queue) {
    std::lock_guard lock(queueMutex_);
    queue_ = queue;
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    auto c = std::make_shared<Connection>(sock, millis(read_timeout_sec_, read_timeout_usec_),
                                          millis(write_timeout_sec_, write_timeout_usec_), keep_alive_max_count_,
                                          peers_);
    if (!peers_.admit(c->stream.remoteIp())) {
      static const std::string kRefusal = [] {
        const std::string body = "Too many connections from this address";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      }();
      (void)::send(sock, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      return false;
    }
    c->admitted = true;
    c->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.idleMs);
    serve(std::move(c));
    return true;
  }

  // On a worker: the connection's requests for as long as their heads are whole; then it
  // waits in the parking for more (or is closed).
  void serve(std::shared_ptr<Connection> c) {
    bool lingered = false;
    while (c->left > 0 && svr_sock_ != INVALID_SOCKET) {
      const bool had = c->stream.holdsAnything();
      switch (c->stream.readHead()) {
        case ConnectionStream::Head::Whole:
          break;
        case ConnectionStream::Head::Partial:
          // A caller that keeps its connection busy sends its next request at once: a
          // moment's wait here spares it the way through the parking and back.
          if (!lingered && waitFor(c->sock, POLLIN, kLingerMs) > 0) {
            lingered = true;
            continue;
          }
          if (!c->started && (had || c->stream.holdsAnything())) {
            // The request's first bytes: its head must be whole within the head's time.
            c->started = true;
            c->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.headMs);
          }
          parking_.park(std::move(c));
          return;
        case ConnectionStream::Head::TooLarge: {
          static constexpr std::string_view kTooLarge =
              "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)::send(c->sock, kTooLarge.data(), kTooLarge.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          return;
        }
        case ConnectionStream::Head::Closed:
          return;
      }
      bool closed = false;
      const bool served = process_request(c->stream, c->left == 1, closed, nullptr);
      --c->left;
      if (!c->stream.send() || !served || closed) return;
      c->started = false;
      lingered = false;
      c->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.idleMs);
    }
  }

  // From the parking: the connection has something to read; a worker takes it on.
  void resume(std::shared_ptr<Connection> c) {
    std::lock_guard lock(queueMutex_);
    if (!queue_ || svr_sock_ == INVALID_SOCKET) return;  // closed as it goes
    queue_->enqueue([this, c = std::move(c)]() mutable { serve(std::move(c)); });
  }

  const ConnectionLimits limits_;
  PeerBook peers_;
  std::mutex queueMutex_;
  httplib::TaskQueue* queue_ = nullptr;
  Parking parking_;  // last: its thread ends before the rest goes
};

}  // namespace

std::unique_ptr<httplib::Server> NewConnectionServer(ConnectionLimits limits) {
  return std::make_unique<ConnectionServer>(limits);
}

void SetConnectionQueue(httplib::Server& server, httplib::TaskQueue* queue) {
  static_cast<ConnectionServer&>(server).setQueue(queue);
}

}  // namespace norvale::api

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
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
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

using Clock = std::chrono::steady_clock;

// A header value as the library takes it: blanks around it dropped.
std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Where a request ends, read from its head as the library will read it: after the head, a
// body of the length it declares or in chunks, for the methods whose body the library reads
// (a request that declares neither has none: see the server's pre-routing).
struct Framing {
  enum class Body { None, Length, Chunked, UntilClose };
  size_t headScanned = 0;  // how much was searched for the head's end
  size_t headLength = 0;   // 0 while the head is not whole
  Body body = Body::None;
  uint64_t length = 0;  // of a body with a declared length
  bool expectsContinue = false;
  // Chunks: where the next size line begins (from the request's start), the data so far,
  // and whether the last chunk came (its trailer lines follow).
  size_t chunkAt = 0;
  uint64_t chunked = 0;
  bool trailers = false;
  bool whole = false;  // found whole: the scan is not run again

  void readHead(std::string_view head) {
    size_t at = head.find('\n');
    const std::string_view requestLine = head.substr(0, at);
    const std::string_view method = requestLine.substr(0, requestLine.find(' '));
    std::optional<std::string_view> declared, encoding;
    while (at != std::string_view::npos && at + 1 < head.size()) {
      const size_t from = at + 1;
      at = head.find('\n', from);
      const std::string_view line = trimmed(head.substr(from, at == std::string_view::npos ? at : at - from));
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
      // The library reads the first of a repeated header.
      if (sameText(name, "Content-Length")) {
        if (!declared) declared = value;
      } else if (sameText(name, "Transfer-Encoding")) {
        if (!encoding) encoding = value;
      } else if (sameText(name, "Expect")) {
        expectsContinue = expectsContinue || value == "100-continue";
      }
    }
    const bool carriesBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "PRI" ||
                             (method == "DELETE" && declared);
    if (!carriesBody || (!declared && !encoding && method != "PRI")) {
      body = Body::None;
    } else if (encoding && sameText(*encoding, "chunked")) {
      body = Body::Chunked;
    } else if (declared) {
      body = Body::Length;
      length = std::strtoull(std::string(*declared).c_str(), nullptr, 10);
    } else {
      body = Body::UntilClose;
    }
    chunkAt = headLength;
  }
};

// One accepted connection, for all its requests: what it reads is buffered across them,
// what an answer writes is held and sent in one piece.
class ConnectionStream final : public httplib::Stream {
 public:
  enum class Scan { Whole, Partial, Closed, HeadTooLarge, BodyTooLarge };

  ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs, const ConnectionLimits& limits)
      : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs), limits_(limits) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      addressOf(addr, length, remoteIp_, remotePort_);
    length = sizeof addr;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      addressOf(addr, length, localIp_, localPort_);
  }

  bool is_readable() const override { return inAt_ < inEnd_ || waitFor(sock_, POLLIN, readWaitMs()) > 0; }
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
    if (peerClosed_) return 0;
    if (size >= kReadBuffer) return receive(ptr, size);
    if (in_.size() > kReadBuffer) std::vector<char>(kReadBuffer).swap(in_);  // a long request is behind
    const ssize_t got = receive(in_.data(), kReadBuffer);
    if (got <= 0) return got;
    const size_t n = std::min(size, static_cast<size_t>(got));
    std::memcpy(ptr, in_.data(), n);
    inAt_ = n;
    inEnd_ = static_cast<size_t>(got);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // The interim answer went out already, while the body was awaited.
    if (interimSent_ && !interimDropped_ && std::string_view(ptr, size).starts_with("HTTP/1.1 100 ")) {
      interimDropped_ = true;
      return static_cast<ssize_t>(size);
    }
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
  // The next request has begun: some of it came.
  bool begun() const { return inRequest_; }
  bool headIsWhole() const { return framing_.headLength > 0; }
  bool peerClosed() const { return peerClosed_; }
  Clock::time_point headDeadline() const { return headDeadline_; }
  Clock::time_point requestDeadline() const { return requestDeadline_; }
  // The body bytes here of a request not yet whole.
  size_t heldBody() const {
    const size_t held = inEnd_ - inAt_;
    return headIsWhole() && held > framing_.headLength ? held - framing_.headLength : 0;
  }
  // What of a refused body is still to come (the most a body may be, for one without a
  // declared length).
  uint64_t bodyStillToCome() const {
    if (framing_.body != Framing::Body::Length) return std::numeric_limits<uint64_t>::max();
    const uint64_t here = heldBody();
    return framing_.length > here ? framing_.length - here : 0;
  }

  // Reads what the peer has sent without waiting, until the next request, head and body,
  // is whole in the buffer (the library then reads it without a wait of its own).
  Scan readRequest() {
    for (;;) {
      const Scan s = scan();
      if (s != Scan::Partial || peerClosed_) return s;
      makeRoom();
      const ssize_t n = ::recv(sock_, in_.data() + inEnd_, in_.size() - inEnd_, MSG_DONTWAIT);
      if (n == 0) {
        // A body without a length ends when the peer stops sending.
        if (!headIsWhole() || framing_.body != Framing::Body::UntilClose) return Scan::Closed;
        peerClosed_ = true;
        return Scan::Whole;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Scan::Partial : Scan::Closed;
      }
      if (!inRequest_) begin();
      inEnd_ += static_cast<size_t>(n);
    }
  }

  // A caller that waits for leave to send its body gets it now, not only once a worker
  // takes the request on.
  void sendInterimIfAwaited() {
    if (!headIsWhole() || !framing_.expectsContinue || interimSent_ || framing_.body == Framing::Body::None) return;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    interimSent_ = true;
    (void)::send(sock_, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // The request was answered: what follows is the next one.
  void nextRequest() {
    framing_ = {};
    interimSent_ = interimDropped_ = false;
    inRequest_ = false;
    if (inAt_ == inEnd_) {
      inAt_ = inEnd_ = 0;
      if (in_.size() > kReadBuffer) std::vector<char>(kReadBuffer).swap(in_);  // a long body is behind
    } else {
      begin();  // sent along with the last one
    }
  }

  // Drops what is held (a refused request).
  void discardHeld() { inAt_ = inEnd_ = 0; }

 private:
  void begin() {
    inRequest_ = true;
    const auto now = Clock::now();
    headDeadline_ = now + std::chrono::milliseconds(limits_.headMs);
    requestDeadline_ = now + std::chrono::milliseconds(limits_.requestMs);
  }

  // Whether the request held is whole, without reading.
  Scan scan() {
    if (framing_.whole) return Scan::Whole;
    const Scan s = scanHeld();
    framing_.whole = s == Scan::Whole;
    return s;
  }
  Scan scanHeld() {
    const std::string_view held(in_.data() + inAt_, inEnd_ - inAt_);
    if (held.empty()) return Scan::Partial;
    if (!headIsWhole()) {
      // The head ends with an empty line (the library also takes lines ended by a bare LF).
      const size_t from = framing_.headScanned > 2 ? framing_.headScanned - 2 : 0;
      const size_t crlf = held.find("\n\r\n", from), lf = held.find("\n\n", from);
      const size_t end = std::min(crlf == std::string_view::npos ? crlf : crlf + 3, lf == std::string_view::npos ? lf : lf + 2);
      if (end == std::string_view::npos) {
        framing_.headScanned = held.size();
        return held.size() >= kMaxHead ? Scan::HeadTooLarge : Scan::Partial;
      }
      framing_.headLength = end;
      framing_.readHead(held.substr(0, end));
    }
    const size_t body = held.size() - framing_.headLength;
    switch (framing_.body) {
      case Framing::Body::None:
        return Scan::Whole;
      case Framing::Body::Length:
        if (framing_.length > limits_.maxBody) return Scan::BodyTooLarge;
        return body >= framing_.length ? Scan::Whole : Scan::Partial;
      case Framing::Body::UntilClose:
        return body > limits_.maxBody ? Scan::BodyTooLarge : Scan::Partial;
      case Framing::Body::Chunked:
        return scanChunks(held);
    }
    return Scan::Whole;
  }

  // The chunks of a body as they come. Framing the library would refuse is handed to it
  // as it stands, to be answered 400.
  Scan scanChunks(std::string_view held) {
    // Chunks of a byte or two may carry several times their data in framing.
    if (held.size() - framing_.headLength > 2 * limits_.maxBody + kMaxHead) return Scan::BodyTooLarge;
    for (;;) {
      const size_t lineEnd = held.find('\n', framing_.chunkAt);
      if (lineEnd == std::string_view::npos) return held.size() - framing_.chunkAt > kMaxHead ? Scan::Whole : Scan::Partial;
      const std::string_view line = trimmed(held.substr(framing_.chunkAt, lineEnd - framing_.chunkAt));
      if (framing_.trailers) {
        framing_.chunkAt = lineEnd + 1;
        if (line.empty()) return Scan::Whole;
        continue;
      }
      const std::string text(line);
      char* parsedTo = nullptr;
      const uint64_t size = std::strtoull(text.c_str(), &parsedTo, 16);
      if (parsedTo == text.c_str()) return Scan::Whole;
      const size_t dataAt = lineEnd + 1;
      if (size == 0) {
        framing_.trailers = true;
        framing_.chunkAt = dataAt;
        continue;
      }
      if (size > limits_.maxBody || framing_.chunked + size > limits_.maxBody) return Scan::BodyTooLarge;
      if (held.size() < dataAt + size) return Scan::Partial;
      const size_t dataEnd = held.find('\n', dataAt + size);
      if (dataEnd == std::string_view::npos) return held.size() - (dataAt + size) > 2 ? Scan::Whole : Scan::Partial;
      framing_.chunked += size;
      framing_.chunkAt = dataEnd + 1;
    }
  }

  // Room to read into after what is held, which moves to the front.
  void makeRoom() {
    if (inAt_ > 0) {
      std::memmove(in_.data(), in_.data() + inAt_, inEnd_ - inAt_);
      inEnd_ -= inAt_;
      inAt_ = 0;
    }
    if (in_.size() - inEnd_ >= kReadBuffer / 2) return;
    size_t want = in_.size() * 2;
    if (headIsWhole() && framing_.body == Framing::Body::Length)
      want = std::max<size_t>(want, framing_.headLength + static_cast<size_t>(framing_.length) + kReadBuffer);
    in_.resize(want);
  }

  // How long a read may wait: the library's time, and never past the request's deadline.
  int readWaitMs() const {
    if (!begun()) return readTimeoutMs_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(requestDeadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, readTimeoutMs_));
  }

  ssize_t receive(char* into, size_t size) const {
    for (;;) {
      const ssize_t n = ::recv(sock_, into, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      const int wait = readWaitMs();
      if (wait <= 0 || waitFor(sock_, POLLIN, wait) <= 0) return -1;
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
  const ConnectionLimits& limits_;
  std::string remoteIp_, localIp_;
  int remotePort_ = 0, localPort_ = 0;
  // What was read and not yet taken: the next request at least, once it is whole.
  std::vector<char> in_ = std::vector<char>(kReadBuffer);
  size_t inAt_ = 0, inEnd_ = 0;
  std::string out_;
  Framing framing_;
  Clock::time_point headDeadline_{}, requestDeadline_{};
  bool interimSent_ = false, interimDropped_ = false;
  bool inRequest_ = false;   // the next request's first bytes came
  bool peerClosed_ = false;  // it stopped sending: the last request's body ended there
};

// What was closed of the peers' connections, told to the log once per peer and minute
// rather than once per connection.
class PeerBook {
 public:
  enum class Note { Expired, Evicted, Busy };
  explicit PeerBook(size_t idleCap) : idleCap_(idleCap) {}

  void note(const std::string& ip, Note what) {
    std::lock_guard lock(mutex_);
    Peer& p = peers_[ip];
    ++p.count[static_cast<size_t>(what)];
    const auto now = Clock::now();
    if (p.notedAt != Clock::time_point{} && now - p.notedAt < std::chrono::minutes(1)) return;
    if (const size_t n = p.count[static_cast<size_t>(Note::Expired)])
      log::info("Closed {} connection(s) from {} that sent no whole request in time", n, ip);
    if (const size_t n = p.count[static_cast<size_t>(Note::Evicted)])
      log::info("Closed {} idle connection(s) of {}: it kept more than {} idle, the most one address may", n, ip,
                idleCap_);
    if (const size_t n = p.count[static_cast<size_t>(Note::Busy)])
      log::info("Answered 503 to {} request(s) from {}: unfinished requests held too much memory", n, ip);
    p.count = {};
    p.notedAt = now;
    // Peers quiet for a while are forgotten, so the book does not grow with every address.
    if (peers_.size() > 4096) std::erase_if(peers_, [&](const auto& e) { return now - e.second.notedAt > std::chrono::minutes(1); });
  }

 private:
  struct Peer {
    std::array<size_t, 3> count{};  // since the last note
    Clock::time_point notedAt{};
  };
  const size_t idleCap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Peer> peers_;
};

// One connection between its requests: its stream (with what it has buffered), the
// requests it may still make, what it waits for and until when.
struct Connection {
  enum class Wait { Idle, Request, Drain };
  Connection(int s, int readMs, int writeMs, size_t requests, const ConnectionLimits& limits,
             std::atomic<size_t>& heldBodies)
      : sock(s), stream(s, readMs, writeMs, limits), left(requests), held(heldBodies) {}
  ~Connection() {
    account(0);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Counts `bytes` as this connection's share of the bodies held for unfinished requests;
  // the total after it.
  size_t account(size_t bytes) {
    if (bytes >= accounted) {
      const size_t total = held.fetch_add(bytes - accounted) + (bytes - accounted);
      accounted = bytes;
      return total;
    }
    const size_t total = held.fetch_sub(accounted - bytes) - (accounted - bytes);
    accounted = bytes;
    return total;
  }

  const int sock;
  ConnectionStream stream;
  size_t left;
  Wait wait = Wait::Idle;
  Clock::time_point deadline;
  uint64_t drainLeft = 0;  // of a refused body, still to be read and dropped
  // Among its peer's idle connections in the parking.
  std::list<Connection*>::iterator idleAt;
  bool listedIdle = false;

 private:
  std::atomic<size_t>& held;
  size_t accounted = 0;
};

// Connections waiting for their next request (or for the rest of one) hold no worker:
// they wait here, all of them on one thread, and are handed on once they have something
// to read. One that lets its deadline pass is handed to `expired`. Of one address's idle
// connections the longest idle is closed once it has more than its cap.
class Parking {
 public:
  using Take = std::function<void(std::shared_ptr<Connection>)>;
  // `live` tells whether the server still listens: once it stops, waiting connections close.
  Parking(Take readable, Take expired, std::function<bool()> live, size_t idleCap, PeerBook& book)
      : readable_(std::move(readable)), expired_(std::move(expired)), live_(std::move(live)), idleCap_(idleCap),
        book_(book), poller_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~Parking() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
    ::close(poller_);
  }

  void park(std::shared_ptr<Connection> c) {
    std::vector<std::shared_ptr<Connection>> evicted;  // closed once the lock is let go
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
    Connection& parked = *c;
    parked_[c->sock] = std::move(c);
    if (parked.wait != Connection::Wait::Idle) return;
    auto& idle = idle_[parked.stream.remoteIp()];
    parked.idleAt = idle.insert(idle.end(), &parked);
    parked.listedIdle = true;
    if (idle.size() <= idleCap_) return;
    Connection& oldest = *idle.front();
    book_.note(oldest.stream.remoteIp(), PeerBook::Note::Evicted);
    auto it = parked_.find(oldest.sock);
    unlistLocked(oldest);
    (void)epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
    evicted.push_back(std::move(it->second));
    parked_.erase(it);
  }

  // Closes every waiting connection (the server stops).
  void closeAll() {
    std::unordered_map<int, std::shared_ptr<Connection>> gone;
    std::lock_guard lock(mutex_);
    for (auto& [fd, c] : parked_) (void)epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
    idle_.clear();
    gone.swap(parked_);
  }

 private:
  void unlistLocked(Connection& c) {
    if (!c.listedIdle) return;
    auto peer = idle_.find(c.stream.remoteIp());
    peer->second.erase(c.idleAt);
    if (peer->second.empty()) idle_.erase(peer);
    c.listedIdle = false;
  }

  void run() {
    std::vector<epoll_event> events(256);
    auto sweptAt = Clock::now();
    for (;;) {
      const int n = epoll_wait(poller_, events.data(), static_cast<int>(events.size()), 50);
      std::vector<std::shared_ptr<Connection>> ready, expired, gone;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        if (!live_()) {
          for (auto& [fd, c] : parked_) {
            (void)epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
            gone.push_back(std::move(c));
          }
          parked_.clear();
          idle_.clear();
          continue;
        }
        for (int i = 0; i < n; ++i) {
          auto it = parked_.find(events[static_cast<size_t>(i)].data.fd);
          if (it == parked_.end()) continue;
          unlistLocked(*it->second);
          ready.push_back(std::move(it->second));
          parked_.erase(it);
        }
        const auto now = Clock::now();
        if (now - sweptAt >= std::chrono::milliseconds(50)) {
          sweptAt = now;
          for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->second->deadline > now) {
              ++it;
              continue;
            }
            (void)epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
            unlistLocked(*it->second);
            expired.push_back(std::move(it->second));
            it = parked_.erase(it);
          }
        }
      }
      for (auto& c : ready) readable_(std::move(c));
      for (auto& c : expired) expired_(std::move(c));
      // `gone` closes its connections as it goes.
    }
    closeAll();
  }

  Take readable_, expired_;
  std::function<bool()> live_;
  const size_t idleCap_;
  PeerBook& book_;
  const int poller_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::thread thread_;
  std::unordered_map<int, std::shared_ptr<Connection>> parked_;
  // Each address's idle connections here, the longest idle first.
  std::unordered_map<std::string, std::list<Connection*>> idle_;
};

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

std::unique_ptr<httplib::Server> NewConnectionServer(ConnectionLimits limits) {
  return std::make_unique<ConnectionServer>(limits);
}

void SetConnectionQueue(httplib::Server& server, httplib::TaskQueue* queue) {
  static_cast<ConnectionServer&>(server).setQueue(queue);
}

}  // namespace norvale::api

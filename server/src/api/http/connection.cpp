#include "api/http/connection.h"

#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace norvale::api {
namespace {

// What an answer has written is sent once the answer is complete, or as soon as this
// much waits: a streamed list leaves piece by piece, and a larger piece is sent as it
// stands, behind what waits, without being copied.
constexpr size_t kSendAt = 16 * 1024;
constexpr size_t kReadBuffer = 4 * 1024;
// A connection waiting for its next request looks this often whether the server stops.
constexpr int kIdleSliceMs = 10;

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
      std::memcpy(ptr, in_ + inAt_, n);
      inAt_ += n;
      return static_cast<ssize_t>(n);
    }
    // An interim answer (100 Continue) is out before the body it asks for is awaited.
    if (!out_.empty() && !send()) return -1;
    if (size >= kReadBuffer) return receive(ptr, size);
    const ssize_t got = receive(in_, kReadBuffer);
    if (got <= 0) return got;
    const size_t n = std::min(size, static_cast<size_t>(got));
    std::memcpy(ptr, in_, n);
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

  // Waits for the next request, up to `idleMs`, while the server still listens.
  bool awaitRequest(const std::atomic<socket_t>& listening, int idleMs) const {
    if (inAt_ < inEnd_) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs);
    for (;;) {
      if (listening == INVALID_SOCKET) return false;
      const int r = waitFor(sock_, POLLIN, kIdleSliceMs);
      if (r != 0) return r > 0;  // readable, or closed by the peer: the request's read tells
      if (std::chrono::steady_clock::now() > until) return false;
    }
  }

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
  char in_[kReadBuffer];
  size_t inAt_ = 0, inEnd_ = 0;
  std::string out_;
};

class ConnectionServer final : public httplib::Server {
  // The library's loop over a connection's requests, with a stream of our own.
  bool process_and_close_socket(socket_t sock) override {
    bool served = false;
    {
      ConnectionStream stream(sock, millis(read_timeout_sec_, read_timeout_usec_),
                              millis(write_timeout_sec_, write_timeout_usec_));
      const int idleMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
      for (size_t left = keep_alive_max_count_; left > 0 && stream.awaitRequest(svr_sock_, idleMs); --left) {
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (!stream.send()) served = false;
        if (!served || closed) break;
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }
};

}  // namespace

std::unique_ptr<httplib::Server> NewConnectionServer() { return std::make_unique<ConnectionServer>(); }

}  // namespace norvale::api

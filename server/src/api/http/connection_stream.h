#pragma once
// One accepted connection's bytes: requests read whole before the library sees them, an answer sent in one write.

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "api/http/connection.h"
#include "api/http/request_framing.h"

namespace norvale::api::conn {

// What an answer has written is sent once the answer is complete, or as soon as this
// much waits: a streamed list leaves piece by piece, and a larger piece is sent as it
// stands, behind what waits, without being copied.
constexpr size_t kSendAt = 16 * 1024;
constexpr size_t kReadBuffer = 4 * 1024;
// The longest request head taken: the library's own limits allow a target of 8 KB and
// header lines of 8 KB each.
constexpr size_t kMaxHead = 64 * 1024;

using Clock = std::chrono::steady_clock;

// > 0 ready, 0 timed out, < 0 failed.
int waitFor(int sock, short events, int timeoutMs);

// One accepted connection, for all its requests: what it reads is buffered across them,
// what an answer writes is held and sent in one piece.
class ConnectionStream final : public httplib::Stream {
 public:
  enum class Scan { Whole, Partial, Closed, HeadTooLarge, BodyTooLarge };

  ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs, const ConnectionLimits& limits);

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

}  // namespace norvale::api::conn

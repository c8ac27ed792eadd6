#pragma once
// A raw client socket on the loopback network, bound to a source address of its own, so a
// test can be many machines at once and send a request's bytes exactly when it chooses.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace norvale::testing {

// A socket connected to the server from `from` (any address of the loopback network).
class Peer {
 public:
  Peer(int port, const char* from) {
    sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    EXPECT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    EXPECT_EQ(::connect(sock_, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
  }
  ~Peer() { ::close(sock_); }
  int fd() const { return sock_; }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void send(const std::string& bytes) {
    ASSERT_EQ(::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // One whole answer with a length, read without waiting for the server to close (waiting at
  // most `ms` for each piece); what came when the connection closed or stalled before it.
  std::string readAnswer(int ms = 10000) {
    std::string got;
    for (;;) {
      const size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t at = got.find("Content-Length: ");
        const size_t length = at < head ? std::stoul(got.substr(at + 16)) : 0;
        if (got.size() >= head + 4 + length) return got;
      }
      pollfd p{.fd = sock_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, ms) <= 0) return got;
      char buf[1024];
      const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  // What the server sends until it closes (waiting at most `ms` for each piece); "<open>"
  // appended when it kept the connection open that long.
  std::string readToClose(int ms = 10000) {
    std::string got;
    for (;;) {
      pollfd p{.fd = sock_, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, ms) <= 0) return got + "<open>";
      char buf[1024];
      const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int sock_ = -1;
};

// The status of an HTTP answer as read off the wire; -1 when it is none.
inline int statusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return -1;
  return std::stoi(answer.substr(9, 3));
}

}  // namespace norvale::testing

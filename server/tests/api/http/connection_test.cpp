// Connections that keep the server waiting: a peer's idle ones, ones that stop part-way
// through a request's head, and more of them than one address may hold. None of them
// keeps another peer's request waiting.

#include "api/http/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/http/response.h"
#include "api/http/router.h"
#include "api/http/server.h"
#include "support/log_capture.h"

namespace norvale::api {
namespace {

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
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void send(const std::string& bytes) {
    ASSERT_EQ(::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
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

class ConnectionLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto router = std::make_unique<Router>();
    router->setRequestLog(false);
    router->root().get("/health", {[](Ctx& c) { response::JSON(c, 200, db::Json::object({{"status", "ok"}})); }});
    server_ = std::make_unique<HttpServer>(std::move(router),
                                           ConnectionLimits{.perPeer = 3, .idleMs = 300, .headMs = 300});
    port_ = *server_->bindAnyPort("127.0.0.1");
    thread_ = std::thread([this] { (void)server_->serve(); });
    while (!server_->running()) std::this_thread::yield();
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  // GET /health on a connection of its own from `from`: the status, or -1 without answer.
  int health(const char* from = "127.0.0.1") {
    Peer p(port_, from);
    p.send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = p.readToClose();
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
  }
  size_t linesWith(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : log_.lines()) n += l.find(text) != std::string::npos;
    return n;
  }

  testing::LogCapture log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// A request's head that stops part-way, and a connection that never sends one, are closed
// once their time is up, while requests of the same peer are answered meanwhile; the log
// hears of the peer once.
TEST_F(ConnectionLimitsTest, SlowAndIdleConnectionsAreClosedAtTheirDeadline) {
  std::vector<std::unique_ptr<Peer>> slow;
  for (const char* part : {"GET /health HTTP/1.1\r\nHost:", "G", "GET /health HTTP/1.1\r\n"}) {
    slow.push_back(std::make_unique<Peer>(port_, "127.0.0.2"));
    slow.back()->send(part);
  }
  Peer idle(port_, "127.0.0.3");
  EXPECT_EQ(health(), 200);
  for (auto& p : slow) EXPECT_EQ(p->readToClose(), "") << "a partial head is closed without an answer";
  EXPECT_EQ(idle.readToClose(), "");
  EXPECT_EQ(health("127.0.0.2"), 200) << "the peer's closed connections count no more";

  EXPECT_EQ(linesWith("that sent no whole request in time"), 1u) << "once per peer";
  EXPECT_EQ(linesWith("127.0.0.3"), 0u) << "an idle connection ends quietly";

  // A head that comes in pieces within its time is served.
  Peer pieces(port_, "127.0.0.1");
  pieces.send("GET /health HTTP/1.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pieces.send("Host: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(pieces.readToClose().substr(0, 12), "HTTP/1.1 200");
}

// A peer holding as many connections as one address may is refused more, while another
// peer is served; once it closes one, it may open another.
TEST_F(ConnectionLimitsTest, APeerBeyondItsCapIsRefusedWhileAnotherIsServed) {
  std::vector<std::unique_ptr<Peer>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Peer>(port_, "127.0.0.4"));
  EXPECT_EQ(health("127.0.0.1"), 200);
  for (int i = 0; i < 2; ++i) {
    Peer excess(port_, "127.0.0.4");
    const std::string answer = excess.readToClose();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
    EXPECT_NE(answer.find("Too many connections from this address"), std::string::npos) << answer;
  }
  EXPECT_EQ(health("127.0.0.1"), 200);
  EXPECT_EQ(linesWith("from 127.0.0.4: it has 3 open"), 1u) << "once per peer";

  held.clear();
  // The server sees them closed once it next looks at them: at the latest at their deadline.
  int status = -1;
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = health("127.0.0.4");
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace norvale::api

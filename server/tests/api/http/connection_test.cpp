// Connections that keep the server waiting: a peer's idle ones, ones that stop part-way
// through a request's head or body, and more idle ones than one address may keep. None of
// them keeps another request waiting, nor turns one away.

#include "api/http/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/http/response.h"
#include "api/http/router.h"
#include "api/http/server.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_peer.h"
#include "support/test_server.h"

namespace norvale::api {
namespace {

using testing::Peer;

class ConnectionLimitsTest : public ::testing::Test {
 protected:
  static constexpr ConnectionLimits kLimits{
      .idlePerPeer = 3, .idleMs = 300, .headMs = 300, .requestMs = 600, .maxBody = 1000, .heldBodies = 1500};
  void SetUp() override { start(kLimits); }
  void start(ConnectionLimits limits) {
    auto router = std::make_unique<Router>();
    router->setRequestLog(false);
    router->root().get("/health", {[](Ctx& c) { response::JSON(c, 200, db::Json::object({{"status", "ok"}})); }});
    router->root().post("/echo", {[](Ctx& c) { response::JSON(c, 200, c.body()); }});
    server_ = std::make_unique<HttpServer>(std::move(router), limits);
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
    return testing::statusOf(p.readToClose());
  }
  // How many of `peers` the server has closed, once `expected` of them are (or the wait's limit
  // passed).
  static size_t closedOnceSettled(const std::vector<std::unique_ptr<Peer>>& peers, size_t expected) {
    size_t closed = 0;
    (void)testing::eventually([&] {
      closed = 0;
      for (const auto& p : peers) {
        char byte;
        closed += ::recv(p->fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
      }
      return closed >= expected;
    });
    return closed;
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
  std::this_thread::sleep_for(std::chrono::milliseconds(kLimits.headMs / 6));  // a pause well within its time
  pieces.send("Host: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(pieces.readToClose().substr(0, 12), "HTTP/1.1 200");
}

// A body that comes slower than its time allows is answered 408 at the request's deadline,
// counted from its first byte, however steadily its bytes come; one that comes in pieces
// within its time is served, whether it has a length or chunks.
TEST_F(ConnectionLimitsTest, AWholeRequestHeadAndBodyHasADeadline) {
  Peer trickle(port_, "127.0.0.5");
  trickle.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n");
  const auto started = std::chrono::steady_clock::now();
  std::string answer;
  for (int i = 0; i < 40; ++i) {  // a byte every 50 ms: each comes long before the read's own time
    pollfd p{.fd = trickle.fd(), .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 50) > 0) break;
    trickle.send("x");
  }
  answer = trickle.readToClose();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900)) << "not held past its deadline";
  EXPECT_EQ(linesWith("127.0.0.5 that sent no whole request in time"), 1u);

  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"length", {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Le", "ngth: 11\r\nConnection: close\r\n\r\nhel", "lo world"}},
           {"chunks",
            {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhel",
             "lo\r\n6\r\n world\r", "\n0\r\n\r\n"}},
       }) {
    Peer p(port_, "127.0.0.5");
    for (const auto& piece : c.pieces) {
      p.send(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(kLimits.requestMs / 10));  // within the request's time
    }
    answer = p.readToClose();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << c.name << ": " << answer;
    EXPECT_NE(answer.find(R"({"success":true,"data":"hello world"})"), std::string::npos) << c.name << ": " << answer;
  }
}

// A body longer than the server takes is refused on its head alone, without waiting for it;
// a peer that sends it all the same gets the answer, not a reset connection.
TEST_F(ConnectionLimitsTest, ABodyTooLongIsRefusedBeforeItIsSent) {
  for (const char* head : {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n",
                           "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n186A0\r\n"}) {
    Peer p(port_, "127.0.0.6");
    p.send(head);
    const std::string answer = p.readToClose(200);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << head;
    EXPECT_NE(answer.find("Request Entity Too Large"), std::string::npos) << answer;
  }
  Peer sender(port_, "127.0.0.6");
  sender.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n");
  sender.send(std::string(5000, 'x'));
  EXPECT_EQ(sender.readToClose().substr(0, 12), "HTTP/1.1 413");
}

// The bodies of unfinished requests share a bound in memory: a request that would take it
// past is answered 503, and one that comes whole is served beside them.
TEST_F(ConnectionLimitsTest, UnfinishedBodiesShareAMemoryBound) {
  const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n";
  Peer first(port_, "127.0.0.8"), second(port_, "127.0.0.8");
  first.send(head + std::string(900, 'a'));
  EXPECT_EQ(first.readToClose(100), "<open>");
  second.send(head + std::string(900, 'b'));
  EXPECT_EQ(second.readToClose().substr(0, 12), "HTTP/1.1 503");
  Peer whole(port_, "127.0.0.8");
  whole.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  EXPECT_EQ(whole.readToClose().substr(0, 12), "HTTP/1.1 200");
  first.send(std::string(100, 'a'));
  EXPECT_EQ(first.readToClose().substr(0, 12), "HTTP/1.1 200") << "the first goes on to its answer";
}

// However many idle connections the till's own address keeps open (another program of
// the same machine), a request from it is answered: its longest idle ones are closed
// instead, and the log hears of it once.
TEST_F(ConnectionLimitsTest, IdleConnectionsOfOneAddressNeverTurnARequestAway) {
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<Peer>(port_, "127.0.0.1"));
  (void)closedOnceSettled(idle, 20 - kLimits.idlePerPeer);  // the cap has closed the others
  int open = 0;
  for (auto& p : idle) open += p->readToClose(30) == "<open>";
  EXPECT_EQ(open, 3) << "as many as the cap stay open";
  // A kept connection that has just been served is idle too.
  Peer kept(port_, "127.0.0.1");
  kept.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(health("127.0.0.1"), 200) << i;
  EXPECT_EQ(linesWith("idle connection(s) of 127.0.0.1: it kept more than 3 idle"), 1u) << "once per peer";
}

// Connections that may wait idle longer than the test takes: the cap alone closes them.
class IdleCapTest : public ConnectionLimitsTest {
 protected:
  void SetUp() override { start({.idlePerPeer = 3, .idleMs = 60000}); }

  // GET /health on the peer's kept connection: the status, or -1 without answer.
  static int ask(Peer& p) {
    p.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    return testing::statusOf(p.readAnswer());
  }
};

// Of one address's idle connections the cap closes those that carried the fewest requests:
// a till's connection, carrying its sales one after another, outlasts the connections that
// another program of the machine opens and leaves unused, or uses once, however many.
TEST_F(IdleCapTest, ClosesTheConnectionsThatCarriedTheFewestRequests) {
  Peer till(port_, "127.0.0.1"), usedOnce(port_, "127.0.0.1");
  ASSERT_EQ(ask(till), 200);
  ASSERT_EQ(ask(till), 200);
  ASSERT_EQ(ask(usedOnce), 200);

  std::vector<std::unique_ptr<Peer>> unused;
  for (int i = 0; i < 20; ++i) unused.push_back(std::make_unique<Peer>(port_, "127.0.0.1"));
  EXPECT_EQ(closedOnceSettled(unused, 19), 19u) << "all but one of the unused ones, and only they, are closed";
  EXPECT_EQ(ask(till), 200) << "the till's connection is kept";
  EXPECT_EQ(ask(usedOnce), 200) << "a connection that carried a request outlasts those that carried none";

  // Used once each, after the till's: they go before it, and before the one used twice.
  std::vector<std::unique_ptr<Peer>> once;
  for (int i = 0; i < 5; ++i) {
    once.push_back(std::make_unique<Peer>(port_, "127.0.0.1"));
    ASSERT_EQ(ask(*once.back()), 200) << i;
  }
  EXPECT_EQ(closedOnceSettled(once, 4), 4u);
  EXPECT_EQ(closedOnceSettled(unused, 20), 20u);
  EXPECT_EQ(ask(till), 200) << "still kept, after 25 more connections of its address";
  EXPECT_EQ(ask(usedOnce), 200);
}

// Slow bodies, with no token needed to send one, hold no worker: beside 1,024 of them
// from 16 addresses the real application answers /health and signs a member in.
TEST(SlowBodies, HoldNoWorkerOfTheApplication) {
  testing::TestServer server;
  std::vector<std::unique_ptr<Peer>> slow;
  for (int i = 0; i < 1024; ++i) {
    const std::string from = "127.0.0." + std::to_string(10 + i % 16);
    slow.push_back(std::make_unique<Peer>(server.port(), from.c_str()));
    slow.back()->send("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      "Content-Length: 100000\r\n\r\n{\"staffId\":");
  }
  for (auto& p : slow) p->send("\"");  // each keeps sending, slowly
  // A worker held by each of them would keep /health waiting for the library's read time
  // (5 s) at least.
  httplib::Client c("127.0.0.1", server.port());
  c.set_read_timeout(2, 0);
  c.set_connection_timeout(2, 0);
  for (int i = 0; i < 20; ++i) {
    auto r = c.Get("/health");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
  }
  auto login = server.post("/v1/auth/login", db::Json::object({{"staffId", "nobody"}, {"pin", "0000"}}));
  EXPECT_EQ(login.status, 401) << login.body;
}

}  // namespace
}  // namespace norvale::api

// The request pipeline: matching, chains, plain-text answers, the envelope and the panic guard.

#include "api/http/router.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <chrono>

#include "api/http/response.h"
#include "api/http/server.h"
#include "support/eventually.h"
#include "support/test_server.h"

namespace norvale::api {
namespace {

using namespace std::chrono_literals;

// A router of its own, served on a free loopback port.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto router = std::make_unique<Router>();
    router->setRequestLog(false);
    auto root = router->root();
    root.get("/health", {[](Ctx& c) { response::JSON(c, 200, db::Json::object({{"status", "ok"}})); }});
    auto v1 = root.group("/v1");
    v1.get("/public", {[](Ctx& c) { response::JSON(c, 200, "public"); }});
    auto guarded = v1.group("/", {[this](Ctx& c) {
                              trail += "guard;";
                              if (c.header("X-Let-In") != "yes") return response::Error(c, 401, "Missing bearer token");
                              c.next();
                            }});
    guarded.get("/orders/active", {[](Ctx& c) { response::JSON(c, 200, "active"); }});
    guarded.get("/orders/:id", {[this](Ctx& c) {
                                  trail += "check;";
                                  c.next();
                                },
                                [](Ctx& c) { response::JSON(c, 200, c.param("id")); }});
    guarded.put("/orders/:id", {[](Ctx& c) { response::JSON(c, 200, "put"); }});
    guarded.post("/orders", {[](Ctx& c) { response::JSON(c, 201, db::Json::object({{"id", "x"}})); }});
    guarded.get("/boom", {[](Ctx& c) {
                  c.send(200, "text/plain", "partial");
                  throw std::runtime_error("boom");
                }});
    guarded.get("/fail", {[](Ctx& c) { response::Error(c, 400, "Invalid request body"); }});
    guarded.post("/echo", {[](Ctx& c) { response::JSON(c, 200, db::Json::object({{"body", c.body()}, {"ip", c.ip()}})); }});
    // A list of `n` elements, produced after the handler returned; `failAt` makes the
    // producer fail after that many.
    guarded.get("/list", {[this](Ctx& c) {
                  const int n = std::stoi(c.query("n")), failAt = c.hasQuery("failAt") ? std::stoi(c.query("failAt")) : -1;
                  response::StreamList(c, [this, n, failAt](const response::ElementSink& add) -> Status {
                    struct Ended {
                      std::atomic<int>& count;
                      ~Ended() { ++count; }
                    } ended{producersEnded};
                    for (int i = 0; i < n; ++i) {
                      if (i == failAt) return fail("the store went away");
                      ++produced;
                      if (!add(response::text(listElement(i)))) return fail("the caller went away");
                    }
                    return ok();
                  });
                }});
    server_ = std::make_unique<HttpServer>(std::move(router));
    port_ = *server_->bindAnyPort("127.0.0.1");
    thread_ = std::thread([this] { (void)server_->serve(); });
    while (!server_->running()) std::this_thread::yield();
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  httplib::Result call(const std::string& method, const std::string& path, bool letIn = true,
                       const std::string& body = {}) {
    httplib::Client cli("127.0.0.1", port_);
    httplib::Headers h;
    if (letIn) h.emplace("X-Let-In", "yes");
    if (method == "GET") return cli.Get(path, h);
    if (method == "HEAD") return cli.Head(path, h);
    if (method == "POST") return cli.Post(path, h, body, "application/json");
    if (method == "PUT") return cli.Put(path, h, body, "application/json");
    return cli.Delete(path, h);
  }

  static db::Json listElement(int i) { return db::Json::object({{"i", i}, {"name", "Item \u00e9 " + std::to_string(i)}, {"note", std::string(120, 'x')}}); }
  static std::string wholeList(int n) {
    db::Json list = db::Json::array();
    for (int i = 0; i < n; ++i) list.push_back(listElement(i));
    return db::Json::object({{"success", true}, {"data", list}}).dump();
  }

  std::string trail;
  std::atomic<int> produced{0};
  std::atomic<int> producersEnded{0};
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(RouterTest, MatchesWithoutRegardToCaseOrTrailingSlashAndKeepsParametersAsSent) {
  for (const std::string path : {"/v1/orders/AbC", "/V1/ORDERS/AbC", "/v1/orders/AbC/"}) {
    auto r = call("GET", path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, R"({"success":true,"data":"AbC"})") << path;
  }
  auto escaped = call("GET", "/v1/orders/a%20b");
  EXPECT_EQ(escaped->body, R"({"success":true,"data":"a%20b"})");
  EXPECT_EQ(call("GET", "/v1/orders/active")->body, R"({"success":true,"data":"active"})");
}

TEST_F(RouterTest, GroupMiddlewareRunsBeforeRouteChainsAndOnlyForItsPrefix) {
  EXPECT_EQ(call("GET", "/v1/public", false)->status, 200);
  EXPECT_EQ(trail, "");
  auto refused = call("GET", "/v1/orders/1", false);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->body, R"({"success":false,"error":{"message":"Missing bearer token"}})");
  EXPECT_EQ(trail, "guard;");
  trail.clear();
  EXPECT_EQ(call("GET", "/v1/orders/1")->status, 200);
  EXPECT_EQ(trail, "guard;check;");
}

// What no route answers is a failure like any other: the error envelope, with the
// framework's message texts.
TEST_F(RouterTest, UnmatchedRequestsAnswer404And405InTheErrorEnvelope) {
  struct Case {
    const char* method;
    const char* path;
    bool token;
    int status;
    const char* body;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"GET", "/nothing", false, 404, R"({"success":false,"error":{"message":"Cannot GET /nothing"}})"},
           {"POST", "/nothing", false, 404, R"({"success":false,"error":{"message":"Cannot POST /nothing"}})"},
           {"GET", "/v1/<b>", true, 404, R"({"success":false,"error":{"message":"Cannot GET /v1/&lt;b&gt;"}})"},
           {"DELETE", "/v1/orders/5", true, 405, R"({"success":false,"error":{"message":"Method Not Allowed"}})"},
       }) {
    auto r = call(c.method, c.path, c.token);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r->body, c.body) << c.method << " " << c.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.method << " " << c.path;
  }
  EXPECT_EQ(call("GET", "/v1/nothing", false)->status, 401);  // the group's guard first
  EXPECT_EQ(call("DELETE", "/v1/orders/5")->get_header_value("Allow"), "GET, HEAD, PUT");
}

TEST_F(RouterTest, HeadAnswersLikeGetWithoutABody) {
  auto r = call("HEAD", "/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
}

TEST_F(RouterTest, EnvelopeSuccessFollowsTheStatus) {
  EXPECT_EQ(call("POST", "/v1/orders", true, "{}")->body, R"({"success":true,"data":{"id":"x"}})");
  auto failed = call("GET", "/v1/fail");
  EXPECT_EQ(failed->status, 400);
  EXPECT_EQ(failed->body, R"({"success":false,"error":{"message":"Invalid request body"}})");
}

// Brotli at the library's setting costs about a second per megabyte of a long list: a
// caller offering it is answered with gzip, or as it is when it offers nothing else.
TEST_F(RouterTest, AnswersAreNeverCompressedWithBrotli) {
  struct Case {
    const char* offer;
    const char* encoding;
  };
  for (const Case c : {Case{"br", ""}, Case{"gzip, deflate, br", "gzip"}, Case{"BR;q=1.0, gzip;q=0.5", "gzip"},
                       Case{"gzip", "gzip"}, Case{"", ""}}) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_decompress(false);
    httplib::Headers h;
    if (*c.offer) h.emplace("Accept-Encoding", c.offer);
    auto r = cli.Get("/health", h);
    ASSERT_TRUE(r) << c.offer;
    EXPECT_EQ(r->status, 200) << c.offer;
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding) << c.offer;
  }
}

// A streamed list is the same text JSON writes for the whole list, plain or compressed, in
// one piece or in many.
TEST_F(RouterTest, AStreamedListIsTheWholeListsText) {
  for (const int n : {0, 1, 3000}) {
    for (const char* offer : {"", "gzip"}) {
      httplib::Client cli("127.0.0.1", port_);
      httplib::Headers h{{"X-Let-In", "yes"}};
      if (*offer) h.emplace("Accept-Encoding", offer);
      auto r = cli.Get("/v1/list?n=" + std::to_string(n), h);
      ASSERT_TRUE(r) << n << offer;
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
      EXPECT_EQ(r->get_header_value("Content-Encoding"), offer);
      EXPECT_EQ(r->body, wholeList(n)) << n << offer;
    }
  }
  // Lists asked for together, while only one long list renders at a time, each come out
  // whole.
  std::vector<std::thread> callers;
  std::atomic<int> whole{0};
  for (int k = 0; k < 5; ++k)
    callers.emplace_back([&, k] {
      const int n = 1500 + 700 * k;
      auto r = call("GET", "/v1/list?n=" + std::to_string(n));
      if (r && r->body == wholeList(n)) ++whole;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(whole.load(), 5);

  auto head = call("HEAD", "/v1/list?n=5");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

// A list whose producer fails part way never reaches the caller as a complete answer, and
// a caller that goes away part way stops the producer; the server goes on either way.
TEST_F(RouterTest, AStreamedListCutShortIsNeverTakenForTheWholeList) {
  auto failed = call("GET", "/v1/list?n=3000&failAt=2500");
  EXPECT_FALSE(failed && failed->body == wholeList(2500)) << "a failed list read as complete";

  {
    httplib::Client cli("127.0.0.1", port_);
    size_t received = 0;
    produced = 0;
    producersEnded = 0;
    auto r = cli.Get("/v1/list?n=200000", httplib::Headers{{"X-Let-In", "yes"}},
                     [&](const char*, size_t len) { return (received += len) < 100000; });
    EXPECT_FALSE(r);  // the caller gave up
  }
  EXPECT_TRUE(testing::eventually([&] { return call("GET", "/health")->status == 200; }));
  ASSERT_TRUE(testing::eventually([&] { return producersEnded.load() == 1; })) << "the producer never stopped";
  EXPECT_LT(produced.load(), 200000) << "the list went on being produced for nobody";
}

TEST_F(RouterTest, APanicAnswers500AndTheServerGoesOn) {
  auto r = call("GET", "/v1/boom");
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, R"({"success":false,"error":{"message":"Internal server error"}})");
  EXPECT_EQ(call("GET", "/health")->status, 200);
}

TEST_F(RouterTest, BodiesOver4MiBAreRefusedBeforeRouting) {
  auto r = call("POST", "/v1/orders", true, std::string(4 * 1024 * 1024 + 1, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(r->body, "Request Entity Too Large");
}

// A connection of its own: what is sent goes out as it stands; answers are read as they come.
struct RawConnection {
  explicit RawConnection(int port) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{.tv_sec = 3, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd); }
  void send(const std::string& text) const { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // Reads until `text` has come (or, with no text, until the server closes), for at most
  // three seconds of silence.
  bool readUntil(const std::string& text = {}) {
    char buf[4096];
    while (text.empty() || received.find(text) == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return text.empty();
      received.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  int fd;
  bool connected = false;
  std::string received;
};

// Sends `request` as it stands and reads the answer until the server closes.
std::string rawExchange(int port, const std::string& request) {
  RawConnection c(port);
  if (!c.connected) return {};
  c.send(request);
  c.readUntil();
  return c.received;
}

TEST_F(RouterTest, ConnectionsCarryInterimAnswersAndRequestsSentTogether) {
  {
    // A caller that waits for leave to send its body gets it before its answer.
    RawConnection c(port_);
    ASSERT_TRUE(c.connected);
    c.send("POST /v1/echo HTTP/1.1\r\nHost: x\r\nX-Let-In: yes\r\nContent-Type: text/plain\r\n"
           "Content-Length: 5\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(c.readUntil("\r\n\r\n")) << c.received;
    EXPECT_EQ(c.received.substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
    c.send("hello");
    EXPECT_TRUE(c.readUntil(R"("body":"hello")")) << c.received;
    EXPECT_EQ(c.received.find("100 Continue", 20), std::string::npos) << "one interim answer: " << c.received;
  }
  {
    // Requests sent in one piece on a kept connection are each answered, in order.
    RawConnection c(port_);
    ASSERT_TRUE(c.connected);
    std::string both;
    for (const char* body : {"first", "second"})
      both += "POST /v1/echo HTTP/1.1\r\nHost: x\r\nX-Let-In: yes\r\nContent-Type: text/plain\r\nContent-Length: " +
              std::to_string(std::strlen(body)) + "\r\n\r\n" + body;
    c.send(both);
    ASSERT_TRUE(c.readUntil(R"("body":"second")")) << c.received;
    EXPECT_LT(c.received.find(R"("body":"first")"), c.received.find(R"("body":"second")"));
    EXPECT_NE(c.received.find(R"("ip":"127.0.0.1")"), std::string::npos) << c.received;
  }
  // Many requests on one kept connection, small answers and one far larger than what an
  // answer holds back before sending.
  httplib::Client cli("127.0.0.1", port_);
  cli.set_keep_alive(true);
  const httplib::Headers h{{"X-Let-In", "yes"}};
  for (int i = 0; i < 50; ++i) {
    const std::string body = i == 25 ? std::string(200000, 'b') : "n" + std::to_string(i);
    auto r = cli.Post("/v1/echo", h, body, "text/plain");
    ASSERT_TRUE(r) << i;
    ASSERT_EQ(r->status, 200) << i;
    EXPECT_EQ(db::Json::parse(r->body)["data"]["body"], body) << i;
  }
}

TEST_F(RouterTest, ARequestWithoutLengthHasAnEmptyBody) {
  for (const std::string method : {"POST", "PUT"}) {
    const std::string path = method == "POST" ? "/v1/orders" : "/v1/orders/7";
    const std::string answer =
        rawExchange(port_, method + " " + path + " HTTP/1.1\r\nHost: x\r\nX-Let-In: yes\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), method == "POST" ? "HTTP/1.1 201" : "HTTP/1.1 200") << answer;
  }
  // Without the guard's header the chain still runs in full.
  EXPECT_EQ(rawExchange(port_, "POST /v1/orders HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 12),
            "HTTP/1.1 401");
}

TEST(Application, HealthAndDocumentationRoutes) {
  testing::TestServer server;
  auto health = server.get("/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(
      health.body,
      R"({"success":true,"data":{"database":"connected","schemaVersion":16,"serverVersion":"dev","status":"ok"}})");
  auto page = server.get("/v1/swagger/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Norvale POS API"), std::string::npos);
  auto doc = server.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  EXPECT_EQ(doc.json()["info"]["title"], "Norvale POS API");
  EXPECT_FALSE(doc.json().contains("host"));
  // No base path: each route's path is written whole, the health check's too.
  EXPECT_FALSE(doc.json().contains("basePath"));
  EXPECT_TRUE(doc.json()["paths"].contains("/v1/orders/{id}"));
  EXPECT_TRUE(doc.json()["paths"]["/health"].contains("get"));
}

}  // namespace
}  // namespace norvale::api

/*
 * Runs the application inside the test process and talks to it over real HTTP on the loopback
 * interface. The constructor builds the application, binds a port and starts a thread that serves
 * until the destructor stops and joins it. request() carries the traffic of get(), post() and
 * token(), and passes each answer it receives to a process-wide recorder when an environment
 * variable switches recording on.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "config/config_store.h"

namespace norvale::testing {
namespace {

// With NORVALE_API_EXCHANGES naming a folder, every exchange a test has with a server
// through request() is kept there, one JSON line each, with the API document once, so
// that the document can be checked against every answer the route tests met.
class ExchangeRecorder {
 public:
  static ExchangeRecorder& instance() {
    // Built on the first answered request, so the environment is read once and later changes to it
    // have no effect.
    static ExchangeRecorder recorder;
    return recorder;
  }
  bool on() const { return !folder_.empty(); }
  void record(TestServer& server, const std::string& method, const std::string& target, const HttpResult& r) {
    std::lock_guard lock(mutex_);
    // The flag is set before the fetch, so a failed fetch is not tried again. The fetch uses its
    // own client because request() would come back here and lock mutex_ a second time.
    if (!documentKept_) {
      documentKept_ = true;
      httplib::Client cli("127.0.0.1", server.port());
      if (auto doc = cli.Get("/v1/swagger/doc.json"); doc && doc->status == 200)
        std::ofstream(folder_ + "/document.json") << doc->body;
    }
    const db::Json line = {{"method", method},
                           {"target", target},
                           {"status", r.status},
                           {"contentType", r.header("Content-Type")},
                           {"body", r.body},
                           {"test", currentTest()}};
    // Bytes that are not valid UTF-8 are replaced, where the default handler would throw.
    out_ << line.dump(-1, ' ', false, db::Json::error_handler_t::replace) << '\n';
    out_.flush();
  }

 private:
  ExchangeRecorder() {
    if (const char* folder = std::getenv("NORVALE_API_EXCHANGES"); folder && *folder) {
      folder_ = folder;
      // The process id keeps test processes running side by side out of each other's files. The
      // folder must already exist, as opening a stream does not create it.
      out_.open(folder_ + "/exchanges-" + std::to_string(::getpid()) + ".jsonl", std::ios::app);
    }
  }
  static std::string currentTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
  }

  std::mutex mutex_;
  std::string folder_;
  std::ofstream out_;
  bool documentKept_ = false;
};

}  // namespace

TestServer::TestServer() : TestServer(std::string()) {}

TestServer::TestServer(const std::string& dataDir) {
  config::resetForTests();
  auto app = app::Application::create(app::Options{.dataDir = dataDir.empty() ? dir_.file("data") : dataDir});
  // Both failures throw before the thread starts; unwinding past a joinable std::thread would end
  // the process.
  if (!app) throw std::runtime_error(app.error().message());
  app_ = std::move(*app);
  app_->server().router().setRequestLog(false);
  auto port = app_->server().bindAnyPort("127.0.0.1");
  if (!port) throw std::runtime_error(port.error().message());
  port_ = *port;
  thread_ = std::thread([this] { (void)app_->server().serve(); });
  while (!app_->server().running()) std::this_thread::yield();
}

TestServer::~TestServer() {
  // The thread uses app_, so it must have ended before the members are destroyed.
  app_->server().stop();
  if (thread_.joinable()) thread_.join();
  config::resetForTests();
}

HttpResult TestServer::request(const std::string& method, const std::string& path, const std::string& body,
                               const std::string& bearer, const httplib::Headers& extra) {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_read_timeout(30, 0);
  httplib::Headers headers = extra;
  if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
  httplib::Result r = [&] {
    const char* type = "application/json";
    if (method == "GET") return cli.Get(path, headers);
    if (method == "HEAD") return cli.Head(path, headers);
    if (method == "POST") return cli.Post(path, headers, body, type);
    if (method == "PUT") return cli.Put(path, headers, body, type);
    if (method == "PATCH") return cli.Patch(path, headers, body, type);
    if (method == "DELETE") return cli.Delete(path, headers, body, type);
    return cli.Options(path, headers);
  }();
  // Only a transport failure throws; an error status such as 404 is a normal result.
  if (!r) throw std::runtime_error("request failed: " + httplib::to_string(r.error()));
  HttpResult result{r->status, r->body, r->headers};
  if (auto& recorder = ExchangeRecorder::instance(); recorder.on()) recorder.record(*this, method, path, result);
  return result;
}

std::string HttpResult::errorMessage() const {
  const db::Json j = db::Json::parse(body, nullptr, false);
  if (j.is_object() && j.contains("error") && j["error"].contains("message")) return j["error"]["message"];
  return "<no error> " + body;
}

const std::string& TestServer::token(const std::string& staffId) {
  auto it = tokens_.find(staffId);
  if (it != tokens_.end()) return it->second;
  auto r = post("/v1/auth/login", db::Json{{"staffId", staffId}, {"pin", "1234"}});
  // A failed login marks the test as failed but does not stop it. The empty token is kept like a
  // good one, so later calls do not sign in again, and request() then sends no Authorization
  // header.
  EXPECT_EQ(r.status, 200) << r.body;
  std::string token = r.status == 200 ? r.json()["data"]["accessToken"].get<std::string>() : std::string();
  return tokens_[staffId] = std::move(token);
}

}  // namespace norvale::testing

#pragma once
// A stand-in for the cloud back office on 127.0.0.1 (a free port), for tests.
//
// It answers like the demo back office (tools/demo-backoffice):
//   POST /v1/pos/auth/refresh  needs the API key; a bearer, when sent, must be a token it
//                              handed out. Answers a new device token.
//   GET  /v1/pos/:id           needs the API key and a handed-out bearer; answers the
//                              account record of the configured account id.
// Refusals carry {"success": false, "message": ..., "code": ...}.
//
// A test can make the next answers fail, stall or carry a body that is not JSON, and
// reads back every request received with its headers.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/orm.h"

namespace norvale::testing {

class FakeCloud {
 public:
  enum class Route { Any, Refresh, Account };

  struct Received {
    std::string method;
    std::string target;  // as sent, query included, not decoded
    httplib::Headers headers;
    std::string body;
    bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  explicit FakeCloud(std::string apiKey = "test-api-key", int64_t accountId = 1001);
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;  // "http://127.0.0.1:<port>/v1"
  const std::string& apiKey() const { return apiKey_; }

  // A small account record ("data" of the account answer) with license id `accountId`.
  static db::Json defaultAccountData(int64_t accountId);

  void setAccountId(int64_t id);
  // The "data" of the account answer, sent inside {"success": true, "message", "data"}.
  void setAccountData(db::Json data);
  // The whole body of the account answer, sent as given with status 200.
  void setAccountAnswer(db::Json answer);

  // A token as the refresh route hands out, valid from now on.
  std::string issueToken();
  // The token of the latest refresh (or issueToken), empty before any.
  std::string lastIssuedToken() const;

  // The next `times` requests of `route` answer `status` with `body` (JSON content type).
  void failNext(int status, std::string body, Route route = Route::Any, int times = 1);
  // The next `times` requests of `route` answer 200 with an HTML page.
  void answerNonJsonNext(Route route = Route::Any, int times = 1);
  // The next `times` requests of `route` wait `delay` before they are answered.
  void stallNext(std::chrono::milliseconds delay, Route route = Route::Any, int times = 1);

  std::vector<Received> requests() const;
  std::size_t count(Route route) const;
  void clearRequests();

 private:
  struct Fault {
    Route route = Route::Any;
    std::optional<int> status;  // none: only a stall
    std::string body;
    std::string contentType;
    std::chrono::milliseconds stall{0};
  };
  struct Reply {
    int status;
    db::Json body;
  };

  void handle(const httplib::Request& req, httplib::Response& res);
  Route routeOf(const std::string& method, const std::string& path, int64_t* id) const;
  std::optional<Fault> takeFault(Route route);
  Reply refresh(const httplib::Request& req);
  Reply account(const httplib::Request& req, int64_t id);
  std::optional<Reply> checkApiKey(const httplib::Request& req) const;
  std::string issueTokenLocked();

  std::string apiKey_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  int64_t accountId_;
  std::optional<db::Json> accountData_;
  std::optional<db::Json> accountAnswer_;
  std::set<std::string> tokens_;
  std::string lastToken_;
  int tokenSerial_ = 0;
  std::deque<Fault> faults_;
  std::vector<std::pair<Route, Received>> received_;
};

}  // namespace norvale::testing

#pragma once
// The real application in a temporary folder, serving on a free loopback port.

#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "db/orm.h"
#include "support/temp_dir.h"

namespace norvale::testing {

struct HttpResult {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  db::Json json() const { return db::Json::parse(body); }
  // The text of a failure envelope; for any other answer "<no error> " and the body.
  std::string errorMessage() const;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// The error text of an answer (see HttpResult::errorMessage).
inline std::string message(const HttpResult& r) { return r.errorMessage(); }

class TestServer {
 public:
  TestServer();
  // The application on the data folder `dataDir` (created when missing), which outlives
  // the server: a second server on the same folder is the first one restarted.
  explicit TestServer(const std::string& dataDir);
  ~TestServer();

  app::Application& app() { return *app_; }
  db::Db db() { return app_->store().handle(); }
  int port() const { return port_; }

  HttpResult request(const std::string& method, const std::string& path, const std::string& body = {},
                     const std::string& bearer = {}, const httplib::Headers& headers = {});
  HttpResult get(const std::string& path, const std::string& bearer = {}) { return request("GET", path, {}, bearer); }
  HttpResult post(const std::string& path, const db::Json& body, const std::string& bearer = {}) {
    return request("POST", path, body.dump(), bearer);
  }
  // The access token of a member whose PIN is "1234", signed in on first use and kept.
  const std::string& token(const std::string& staffId);

 private:
  // The machine key and the quiet SQL log the application reads, put back when it goes.
  ScopedEnv machineKey_{"POS_LOCAL_SECRET_KEY", "test-machine-key"};
  ScopedEnv sqlLog_{"NORVALE_SQL_LOG", "off"};
  TempDir dir_;
  std::unique_ptr<app::Application> app_;
  int port_ = 0;
  std::thread thread_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace norvale::testing

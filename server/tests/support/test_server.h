#pragma once
// The real application in a temporary folder, serving on a free loopback port.

#include <httplib.h>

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
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class TestServer {
 public:
  TestServer();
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

 private:
  TempDir dir_;
  std::unique_ptr<app::Application> app_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace norvale::testing

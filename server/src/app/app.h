#pragma once
// Start-up and the object graph: every repository, service and handler is built once
// here and lives until the process ends.

#include <memory>
#include <string>

#include "api/http/server.h"
#include "core/error.h"
#include "db/store.h"

namespace norvale::app {

struct Options {
  std::string dataDir = "./data";
  std::string version;  // empty: the build's version text, else "dev"
};

class Application {
 public:
  // Steps up to building the HTTP application; a fatal failure gives its log text.
  static Result<std::unique_ptr<Application>> create(const Options& options);
  ~Application();

  api::HttpServer& server() { return *server_; }
  db::Store& store() { return *store_; }
  const std::string& version() const { return version_; }

 private:
  Application() = default;
  Status build(const Options& options);

  std::string version_;
  std::unique_ptr<db::Store> store_;
  std::unique_ptr<api::HttpServer> server_;
};

// The version text the server reports: the build's, else "dev".
std::string versionText();

// Runs the start-up sequence and serves until listening fails.
int run();

}  // namespace norvale::app

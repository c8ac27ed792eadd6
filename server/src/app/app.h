#pragma once
// Start-up and the object graph: every repository, service and handler is built once
// here and lives until the process ends.

#include <memory>
#include <string>

#include "api/handlers/auth_handler.h"
#include "api/handlers/permission_handler.h"
#include "api/http/server.h"
#include "core/error.h"
#include "db/store.h"
#include "repository/auth_repository.h"
#include "repository/permission_repository.h"
#include "repository/staff_repository.h"
#include "service/auth_service.h"
#include "service/permission_service.h"
#include "service/pin_throttle.h"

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

  service::AuthService& authService() { return *authService_; }
  service::PermissionService& permissionService() { return *permissionService_; }
  // The one throttle of PIN guesses, shared by sign-in and the public PIN check.
  const std::shared_ptr<service::PinThrottle>& pinThrottle() const { return pinThrottle_; }

 private:
  Application() = default;
  Status build(const Options& options);

  std::string version_;
  std::unique_ptr<db::Store> store_;

  // The object graph, in the order of creation; declared so that it is torn down in
  // reverse, the HTTP server first.
  // Repositories.
  std::unique_ptr<repository::StaffRepository> staffRepo_;
  std::unique_ptr<repository::PermissionRepository> permissionRepo_;
  std::unique_ptr<repository::AuthRepository> authRepo_;
  // Services.
  std::shared_ptr<service::PinThrottle> pinThrottle_;
  std::unique_ptr<service::AuthService> authService_;
  std::unique_ptr<service::PermissionService> permissionService_;
  // Handlers.
  std::unique_ptr<api::handlers::AuthHandler> authHandler_;
  std::unique_ptr<api::handlers::PermissionHandler> permissionHandler_;

  std::unique_ptr<api::HttpServer> server_;
};

// The version text the server reports: the build's, else "dev".
std::string versionText();

// Runs the start-up sequence and serves until listening fails.
int run();

}  // namespace norvale::app

#pragma once
// Start-up and the object graph: every repository, service and handler is built once
// here and lives until the process ends.

#include <memory>
#include <string>

#include "api/handlers/audit_handler.h"
#include "api/handlers/auth_handler.h"
#include "api/handlers/backup_handler.h"
#include "api/handlers/category_handler.h"
#include "api/handlers/config_handler.h"
#include "api/handlers/customer_handler.h"
#include "api/handlers/expense_handler.h"
#include "api/handlers/kds_handler.h"
#include "api/handlers/order_handler.h"
#include "api/handlers/permission_handler.h"
#include "api/handlers/product_handler.h"
#include "api/handlers/purchase_handler.h"
#include "api/handlers/report_handler.h"
#include "api/handlers/restaurant_handler.h"
#include "api/handlers/shift_handler.h"
#include "api/handlers/vendor_handler.h"
#include "api/http/server.h"
#include "core/error.h"
#include "db/store.h"
#include "repository/audit_repository.h"
#include "repository/auth_repository.h"
#include "repository/category_repository.h"
#include "repository/customer_repository.h"
#include "repository/expense_repository.h"
#include "repository/order_refund_repository.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "repository/permission_repository.h"
#include "repository/product_repository.h"
#include "repository/purchase_repository.h"
#include "repository/shift_repository.h"
#include "repository/staff_repository.h"
#include "repository/table_repository.h"
#include "repository/vendor_repository.h"
#include "service/audit_service.h"
#include "service/auth_service.h"
#include "service/backup_service.h"
#include "service/category_service.h"
#include "service/config_service.h"
#include "service/customer_service.h"
#include "service/expense_report.h"
#include "service/expense_service.h"
#include "service/kds_service.h"
#include "service/sale/order_service.h"
#include "service/sale/payment_service.h"
#include "service/permission_service.h"
#include "service/pin_throttle.h"
#include "service/product_service.h"
#include "service/purchase_service.h"
#include "service/report_service.h"
#include "service/restaurant_service.h"
#include "service/shift_service.h"
#include "service/vendor_service.h"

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

  service::ConfigService& configService() { return *configService_; }
  service::AuthService& authService() { return *authService_; }
  service::PermissionService& permissionService() { return *permissionService_; }
  service::BackupService& backupService() { return *backupService_; }

  // Ends what runs beside the requests: the backup loop, and the calls of backups and
  // listings in flight, which are cancelled. The destructor does it too.
  void beginShutdown() { lifetime_.cancel(); }

  // The one throttle of PIN guesses, shared by sign-in and the public PIN check.
  const std::shared_ptr<service::PinThrottle>& pinThrottle() const { return pinThrottle_; }

 private:
  Application() = default;
  Status build(const Options& options);

  std::string version_;
  std::unique_ptr<db::Store> store_;
  // Ends when the server shuts down: the backup loop and the backup routes' calls run under it.
  cloud::Context lifetime_;

  // The object graph, in the order of creation; declared so that it is torn down in
  // reverse, the HTTP server first.
  // Repositories.
  std::unique_ptr<repository::ProductRepository> productRepo_;
  std::unique_ptr<repository::OrderRepository> orderRepo_;
  std::unique_ptr<repository::PaymentRepository> paymentRepo_;
  std::unique_ptr<repository::OrderRefundRepository> refundRepo_;
  std::unique_ptr<repository::CustomerRepository> customerRepo_;
  std::unique_ptr<repository::CategoryRepository> categoryRepo_;
  std::unique_ptr<repository::StaffRepository> staffRepo_;
  std::unique_ptr<repository::PermissionRepository> permissionRepo_;
  std::unique_ptr<repository::ShiftRepository> shiftRepo_;
  std::unique_ptr<repository::TableRepository> tableRepo_;
  std::unique_ptr<repository::AuthRepository> authRepo_;
  std::unique_ptr<repository::VendorRepository> vendorRepo_;
  std::unique_ptr<repository::PurchaseRepository> purchaseRepo_;
  std::unique_ptr<repository::ExpenseRepository> expenseRepo_;
  std::unique_ptr<repository::AuditRepository> auditRepo_;
  // Services.
  std::shared_ptr<service::PinThrottle> pinThrottle_;
  std::unique_ptr<service::ConfigService> configService_;
  std::unique_ptr<service::AuthService> authService_;
  std::unique_ptr<service::OrderService> orderService_;
  std::unique_ptr<service::PaymentService> paymentService_;
  std::unique_ptr<service::ShiftService> shiftService_;
  std::unique_ptr<service::ExpenseService> expenseService_;
  std::unique_ptr<service::ExpenseReportService> expenseReportService_;
  std::unique_ptr<service::KDSService> kdsService_;
  std::unique_ptr<service::RestaurantService> restaurantService_;
  std::unique_ptr<service::PermissionService> permissionService_;
  std::unique_ptr<service::CustomerService> customerService_;
  std::unique_ptr<service::VendorService> vendorService_;
  std::unique_ptr<service::PurchaseService> purchaseService_;
  std::unique_ptr<service::ProductService> productService_;
  std::unique_ptr<service::CategoryService> categoryService_;
  std::unique_ptr<service::ReportService> reportService_;
  std::unique_ptr<service::BackupService> backupService_;
  std::unique_ptr<service::AuditService> auditService_;
  // Handlers.
  std::unique_ptr<api::handlers::AuditHandler> auditHandler_;
  std::unique_ptr<api::handlers::AuthHandler> authHandler_;
  std::unique_ptr<api::handlers::ConfigHandler> configHandler_;
  std::unique_ptr<api::handlers::KDSHandler> kdsHandler_;
  std::unique_ptr<api::handlers::ExpenseHandler> expenseHandler_;
  std::unique_ptr<api::handlers::OrderHandler> orderHandler_;
  std::unique_ptr<api::handlers::PermissionHandler> permissionHandler_;
  std::unique_ptr<api::handlers::RestaurantHandler> restaurantHandler_;
  std::unique_ptr<api::handlers::ShiftHandler> shiftHandler_;
  std::unique_ptr<api::handlers::CustomerHandler> customerHandler_;
  std::unique_ptr<api::handlers::VendorHandler> vendorHandler_;
  std::unique_ptr<api::handlers::PurchaseHandler> purchaseHandler_;
  std::unique_ptr<api::handlers::ProductHandler> productHandler_;
  std::unique_ptr<api::handlers::CategoryHandler> categoryHandler_;
  std::unique_ptr<api::handlers::ReportHandler> reportHandler_;
  std::unique_ptr<api::handlers::BackupHandler> backupHandler_;

  std::unique_ptr<api::HttpServer> server_;
};

// The environment variable that names the account id on a store that has none yet.
inline constexpr const char* kLicenseIDEnv = "POS_LICENSE_ID";

// The version text the server reports: the build's, else "dev".
std::string versionText();

// Runs the start-up sequence and serves until listening fails or SIGINT or SIGTERM
// asks the server to stop (then requests in flight finish and the backup loop ends).
int run();

}  // namespace norvale::app

#include "app/app.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "api/api_router.h"
#include "app/store_upgrade.h"
#include "config/config_store.h"
#include "core/build_config.h"
#include "core/log.h"
#include "core/text.h"
#include "db/database.h"

namespace norvale::app {

namespace {

// POS_LICENSE_ID names the account of a store that has none yet (the first start of an
// installation); a store that holds an account id keeps it.
void adoptLicenseIDFromEnv(db::Db db) {
  const char* env = std::getenv(kLicenseIDEnv);
  if (env == nullptr || *env == '\0' || config::GetLicenseID()) return;
  const std::string text = env;
  const auto parsed = text::parseInt(text);
  const int64_t id = parsed.value_or(0);
  if (!parsed || id <= 0) {
    log::info("Warning: Ignoring {} {:?}: not a positive account id", kLicenseIDEnv, text);
    return;
  }
  if (auto st = config::UpdateConfig(db, config::kLicenseID, std::to_string(id)); !st) {
    log::info("Warning: Failed to store the account id of {}: {}", kLicenseIDEnv, st.error().message());
    return;
  }
  log::info("Account id {} taken from {}.", id, kLicenseIDEnv);
}

}  // namespace

std::string versionText() {
  std::string v = build::kVersion;
  return v.empty() ? "dev" : v;
}

Result<std::unique_ptr<Application>> Application::create(const Options& options) {
  std::unique_ptr<Application> app(new Application());
  NV_TRY(app->build(options));
  return app;
}

Application::~Application() {
  beginShutdown();
  // The HTTP server goes first (its requests in flight finish), then the rest in
  // reverse order of creation; the backup service joins its loop.
  server_.reset();
}

Status Application::build(const Options& options) {
  version_ = options.version.empty() ? versionText() : options.version;

  // A missing data folder is created 0755; one that exists is used as it is.
  std::error_code ec;
  const bool created = std::filesystem::create_directories(options.dataDir, ec);
  if (ec) return fail("Failed to create data directory: " + ec.message());
  if (created) std::filesystem::permissions(options.dataDir, std::filesystem::perms(0755), ec);

  auto store = db::NewSQLite((std::filesystem::path(options.dataDir) / "pos.db").string());
  if (!store) return fail("Failed to initialize database: " + store.error().message());
  store_ = std::move(*store);
  db::Db db = store_->handle();

  if (auto st = app::CheckVersionAndMigrate(db); !st)
    return fail("Failed to migrate database: " + st.error().message());
  log::info("Database migrated successfully.");

  config::Init(db);
  adoptLicenseIDFromEnv(db);

  // Repositories, each on the store handle; one instance of each is shared by all
  // that use it.
  productRepo_ = repository::NewProductRepository(db);
  orderRepo_ = repository::NewOrderRepository(db);
  paymentRepo_ = repository::NewPaymentRepository(db);
  refundRepo_ = repository::NewOrderRefundRepository(db);
  customerRepo_ = repository::NewCustomerRepository(db);
  categoryRepo_ = repository::NewCategoryRepository(db);
  staffRepo_ = repository::NewStaffRepository(db);
  permissionRepo_ = repository::NewPermissionRepository(db);
  shiftRepo_ = repository::NewShiftRepository(db);
  tableRepo_ = repository::NewTableRepository(db);
  authRepo_ = repository::NewAuthRepository(db);
  vendorRepo_ = repository::NewVendorRepository(db);
  purchaseRepo_ = repository::NewPurchaseRepository(db);
  expenseRepo_ = repository::NewExpenseRepository(db);
  auditRepo_ = repository::NewAuditRepository(db);

  // Services. The one throttle of PIN guesses serves sign-in and the public PIN check.
  // Its lockouts are kept in the store, so a restart forgives no guess.
  pinThrottle_ = std::make_shared<service::PinThrottle>(db);
  configService_ = service::NewConfigService(db, *staffRepo_, pinThrottle_);
  authService_ = service::NewAuthService(*authRepo_, *staffRepo_, pinThrottle_);
  orderService_ =
      service::NewOrderService(*orderRepo_, *productRepo_, *paymentRepo_, *refundRepo_, *shiftRepo_, *tableRepo_, db);
  paymentService_ = service::NewPaymentService(db, *orderRepo_, *paymentRepo_, *refundRepo_, *shiftRepo_, *tableRepo_);
  shiftService_ = service::NewShiftService(db, *shiftRepo_, *staffRepo_);
  expenseService_ = service::NewExpenseService(db, *expenseRepo_, *shiftRepo_);
  expenseReportService_ = service::NewExpenseReportService(*expenseService_, *shiftRepo_, *staffRepo_);
  kdsService_ = service::NewKDSService(db);
  restaurantService_ = service::NewRestaurantService(*tableRepo_, db);
  permissionService_ = service::NewPermissionService(*permissionRepo_, *staffRepo_);
  customerService_ = service::NewCustomerService(*customerRepo_);
  vendorService_ = service::NewVendorService(*vendorRepo_);
  purchaseService_ = service::NewPurchaseService(db, *purchaseRepo_, *vendorRepo_);
  productService_ = service::NewProductService(db, *productRepo_, *categoryRepo_);
  categoryService_ = service::NewCategoryService(*categoryRepo_);
  reportService_ = service::NewReportService(db);
  // The stored backup settings are always used (no fixed address or secret).
  backupService_ = service::NewBackupService(db, "", "", options.dataDir);
  auditService_ = service::NewAuditService(*auditRepo_);

  // The start-up synchronisation: the server answers nothing before it has finished or
  // failed; a failure leaves the stored configuration in force.
  if (auto licenseId = config::GetLicenseID()) {
    log::info("License detected (ID: {}). Syncing latest configurations from cloud...", *licenseId);
    if (auto st = configService_->RefreshConfigs(cloud::Context{}); !st)
      log::info("Warning: Startup config sync failed: {}", st.error().message());
  }

  // The backup loop, beside the requests for the life of the server.
  backupService_->StartAutoBackupLoop(lifetime_);

  // Handlers.
  auditHandler_ = api::handlers::NewAuditHandler(*auditService_);
  authHandler_ = api::handlers::NewAuthHandler(*authService_, *permissionService_);
  configHandler_ = api::handlers::NewConfigHandler(*configService_);
  kdsHandler_ = api::handlers::NewKDSHandler(*kdsService_);
  expenseHandler_ = api::handlers::NewExpenseHandler(*expenseService_, *expenseReportService_);
  orderHandler_ = api::handlers::NewOrderHandler(*orderService_, *paymentService_, *permissionService_);
  permissionHandler_ = api::handlers::NewPermissionHandler(*permissionService_);
  restaurantHandler_ = api::handlers::NewRestaurantHandler(*restaurantService_);
  shiftHandler_ = api::handlers::NewShiftHandler(*shiftService_);
  customerHandler_ = api::handlers::NewCustomerHandler(*customerService_);
  vendorHandler_ = api::handlers::NewVendorHandler(*vendorService_);
  purchaseHandler_ = api::handlers::NewPurchaseHandler(*purchaseService_);
  productHandler_ = api::handlers::NewProductHandler(*productService_);
  categoryHandler_ = api::handlers::NewCategoryHandler(*categoryService_);
  reportHandler_ = api::handlers::NewReportHandler(*reportService_, *permissionService_);
  backupHandler_ = api::handlers::NewBackupHandler(*backupService_, lifetime_);

  api::RouterDeps deps{
      .auditHandler = auditHandler_.get(),
      .authHandler = authHandler_.get(),
      .authService = authService_.get(),
      .backupHandler = backupHandler_.get(),
      .categoryHandler = categoryHandler_.get(),
      .configHandler = configHandler_.get(),
      .customerHandler = customerHandler_.get(),
      .expenseHandler = expenseHandler_.get(),
      .kdsHandler = kdsHandler_.get(),
      .orderHandler = orderHandler_.get(),
      .permissionHandler = permissionHandler_.get(),
      .permissionService = permissionService_.get(),
      .productHandler = productHandler_.get(),
      .purchaseHandler = purchaseHandler_.get(),
      .reportHandler = reportHandler_.get(),
      .restaurantHandler = restaurantHandler_.get(),
      .shiftHandler = shiftHandler_.get(),
      .vendorHandler = vendorHandler_.get(),
  };
  server_ = std::make_unique<api::HttpServer>(api::NewRouter(store_.get(), version_, deps));
  return ok();
}

int run() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the statement log, a line at a time (the request log writes its own)
  // SIGINT and SIGTERM are taken by one thread of our own (every thread made from here on
  // inherits the mask), which stops the server cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto app = Application::create(Options{});
  if (!app) log::fatal("{}", app.error().message());

  const char* portEnv = std::getenv("PORT");
  const std::string port = portEnv && *portEnv ? portEnv : "3171";
  // The client only ever calls the loopback address; LISTEN_ADDRESS opens the server to others.
  const char* hostEnv = std::getenv("LISTEN_ADDRESS");
  const std::string host = hostEnv && *hostEnv ? hostEnv : "127.0.0.1";

  log::info("Starting server on port {}...", port);
  log::info("Health check: http://localhost:{}/health", port);
  log::info("API v1: http://localhost:{}/v1", port);
  log::info("Swagger UI: http://localhost:{}/v1/swagger/index.html", port);

  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    log::info("Shutting down...");
    (*app)->beginShutdown();
    // A stop that comes before the server listens would be lost, so it waits for that.
    while (!served.load() && !(*app)->server().running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (*app)->server().stop();
  });
  if (auto st = (*app)->server().listen(host, port); !st) log::fatal("Server failed: {}", st.error().message());
  served = true;
  stopper.join();
  app->reset();
  log::info("Server stopped.");
  return 0;
}

}  // namespace norvale::app

#include "api/api_router.h"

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
#include "api/http/audit.h"
#include "api/http/auth_middleware.h"
#include "api/http/health.h"
#include "api/http/request_tx.h"
#include "api/v1/audit_routes.h"
#include "api/v1/auth_routes.h"
#include "api/v1/backup_routes.h"
#include "api/v1/category_routes.h"
#include "api/v1/config_routes.h"
#include "api/v1/customer_routes.h"
#include "api/v1/expense_routes.h"
#include "api/v1/health_routes.h"
#include "api/v1/kds_routes.h"
#include "api/v1/order_routes.h"
#include "api/v1/permission_routes.h"
#include "api/v1/product_routes.h"
#include "api/v1/purchase_routes.h"
#include "api/v1/report_routes.h"
#include "api/v1/restaurant_routes.h"
#include "api/v1/shift_routes.h"
#include "api/v1/vendor_routes.h"
#include "core/log.h"

namespace norvale::api {

// The order of registration is the order of matching, and the request road depends
// on it: public routes answer before the sign-in guard; every route of the
// authenticated group carries its own permission check; a signed-in /v1 request
// that no route matched meets the guard of settings.permissions.manage before the
// plain-text 404 or 405.
std::unique_ptr<Router> NewRouter(db::Store* store, const std::string& serverVersion, const RouterDeps& deps) {
  // One line per dependency, so that every resource adds its own.
  const void* const required[] = {
      deps.auditHandler,      deps.authHandler,       deps.authService,    deps.backupHandler,   deps.categoryHandler,
      deps.configHandler,     deps.customerHandler,   deps.expenseHandler, deps.kdsHandler,      deps.orderHandler,
      deps.permissionHandler, deps.permissionService, deps.productHandler, deps.purchaseHandler, deps.reportHandler,
      deps.restaurantHandler, deps.shiftHandler,      deps.vendorHandler,
  };
  for (const void* dependency : required)
    if (!dependency) log::fatal("NewRouter: a handler or service of the router is missing");
  auto& permissionService = *deps.permissionService;

  auto router = std::make_unique<Router>();
  auto root = router->root();

  v1::RegisterHealthRoute(root, store, serverVersion);

  // Public routes under /v1.
  auto publicV1 = root.group("/v1");
  publicV1.get("/swagger/*", {SwaggerHandler()});
  v1::RegisterAuthRoutes(publicV1, *deps.authHandler);
  // The configuration snapshot, the synchronisation on demand, the staff list and the PIN check.
  v1::RegisterPublicConfigRoutes(publicV1, *deps.configHandler);

  // The authenticated group: sign-in, then the change's transaction, then the audit of
  // changes. The token is checked before the transaction, so a till's sale does not hold
  // the store while another caller signs in; the session's last visit is written inside
  // it, in the same commit as the change. A backup on request runs outside the request's
  // transaction (it snapshots the store and waits for the upload).
  auto authenticated =
      publicV1.group("/", {RequireAuth(*deps.authService), RequestTransaction(store->handle(), {v1::kManualBackupPath}),
                           MarkSessionSeen(*deps.authService)});
  authenticated.use(AuditMutations(store->handle()));

  // The resources, each route with its own permission key, in this order:
  v1::RegisterProductRoutes(authenticated, *deps.productHandler, permissionService);
  v1::RegisterOrderRoutes(authenticated, *deps.orderHandler, permissionService);
  v1::RegisterCustomerRoutes(authenticated, *deps.customerHandler, permissionService);
  v1::RegisterCategoryRoutes(authenticated, *deps.categoryHandler, permissionService);
  v1::RegisterShiftRoutes(authenticated, *deps.shiftHandler, permissionService);
  v1::RegisterVendorRoutes(authenticated, *deps.vendorHandler, permissionService);
  v1::RegisterPurchaseRoutes(authenticated, *deps.purchaseHandler, permissionService);
  v1::RegisterExpenseRoutes(authenticated, *deps.expenseHandler, permissionService);
  v1::RegisterReportRoutes(authenticated, *deps.reportHandler, permissionService);
  v1::RegisterKDSRoutes(authenticated, *deps.kdsHandler, permissionService);  // its own sub-group /kds
  v1::RegisterAuditRoutes(authenticated, *deps.auditHandler, permissionService);
  v1::RegisterRestaurantRoutes(authenticated, *deps.restaurantHandler, permissionService);
  v1::RegisterBackupRoutes(authenticated, *deps.backupHandler, permissionService);

  // Sign-out and the caller's own record: signed in, no permission key.
  v1::RegisterProtectedAuthRoutes(authenticated, *deps.authHandler);

  // The permission group: its guard also meets every signed-in /v1 request that no
  // route above matched.
  v1::RegisterPermissionRoutes(authenticated, *deps.permissionHandler, permissionService);

  return router;
}

}  // namespace norvale::api

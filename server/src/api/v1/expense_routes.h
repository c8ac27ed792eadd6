#pragma once
// The expense routes on the authenticated group: /v1/expenses.

#include "api/handlers/expense_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterExpenseRoutes(const Router::Group& group, handlers::ExpenseHandler& handler,
                           service::PermissionService& permissionService);

}  // namespace norvale::api::v1

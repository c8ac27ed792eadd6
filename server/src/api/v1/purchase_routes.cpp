/*
 * Binds the /purchases paths to the methods of one PurchaseHandler, with reads behind
 * purchases.read and writes behind purchases.manage. For each route GuardedRoutes completes the
 * document from the key, then registers the permission guard followed by the handler method, so
 * the guard and the documented access come from the same string. Registration order matters: the
 * fixed path /purchases/summary has to come before /purchases/:id.
 */
#include "api/v1/purchase_routes.h"

#include <string>
#include <vector>

#include "api/dto/purchase_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;

namespace {

// The parameter is named id to match the :id segment of the three routes that use it, and
// pathParam marks it required.
Parameter purchaseId() { return idParam("Purchase"); }

}  // namespace

void RegisterPurchaseRoutes(const Router::Group& group, handlers::PurchaseHandler& handler,
                            service::PermissionService& permissionService) {
  using H = handlers::PurchaseHandler;
  // A local is enough: the registered handler callbacks capture the handler itself by reference,
  // not this object, so they do not depend on it once the function has returned.
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addPurchaseDefinitions();
  constexpr char kRead[] = "purchases.read";
  constexpr char kManage[] = "purchases.manage";

  // paged runs before the key is added, so the description ends with the paging note and then
  // "Requires purchases.read." As a 400 is already listed, paged extends its text instead of
  // inserting another; the documented answers end up as 200, 400, 401, 403.
  routes.get("/purchases", kRead, &H::ListPurchases,
             paged(operation("purchases", "List purchases",
                             "The account's purchases with their lines, newest first (ties by id); with status, "
                             "only the purchases of that status.",
                             {{.name = "status",
                               .in = "query",
                               .description = "pending, received or cancelled; empty or absent: every status"}},
                             {{200, "The purchases", "[]dto.PurchaseResponse"},
                              {400, "A status that is none of the three, or the store's error"}}),
                   "purchases"));

  // Before /purchases/:id, so that "summary" is never taken for a purchase id.
  routes.get("/purchases/summary", kRead, &H::PurchaseSummary,
             operation("purchases", "Purchase figures",
                       "Over every purchase of the account: totalPurchases, pendingCount, receivedCount and "
                       "cancelledCount, and the sums of totalAmount in minor units: pendingAmount, receivedAmount, "
                       "cancelledAmount, and totalAmount, what was spent or is owed (pending and received; a "
                       "cancelled purchase spent nothing). Summed by the store, without reading the purchases.",
                       {}, {{200, "The figures", "dto.PurchaseSummary"}, {400, "The store's error"}}));

  // An unknown id is documented as 404 here, but as 400 on the update and delete below.
  routes.get("/purchases/:id", kRead, &H::GetPurchase,
             operation("purchases", "One purchase", "The account's purchase with this id, with its lines.",
                       {purchaseId()}, {{200, "The purchase", "dto.PurchaseResponse"}, {404, "record not found"}}));

  routes.post(
      "/purchases", kManage, &H::CreatePurchase,
      operation("purchases", "Record a purchase",
                "Stores a purchase from one of the account's vendors with its lines; without an id it gets a new one. "
                "A received purchase adds its lines' quantities, rounded to whole units, to stock. The vendor's own "
                "name is stored. createdBy may be left out; naming another member is refused.",
                {bodyParam("dto.PurchaseRequest")},
                {{201, "The stored purchase", "dto.PurchaseResponse"},
                 {400, "invalid request body, or the service's or store's refusal"}}));

  // By the rule stated here, replacing a version that received 5 units with one that received 3
  // leaves 3 in stock from this purchase, not 8.
  routes.put(
      "/purchases/:id", kManage, &H::UpdatePurchase,
      operation("purchases", "Replace a purchase",
                "Writes every field of the purchase but its creation time and creator, and replaces its lines. The "
                "stock then holds exactly what the new version has received.",
                {purchaseId(), bodyParam("dto.PurchaseRequest")},
                {{200, "The stored purchase", "dto.PurchaseResponse"},
                 {400, "invalid request body, record not found, or the service's or store's refusal"}}));

  routes.del("/purchases/:id", kManage, &H::DeletePurchase,
             operation("purchases", "Delete a purchase",
                       "Takes back the stock the purchase brought in, removes its lines and hides it from "
                       "every read; its number stays taken.",
                       {purchaseId()},
                       {{200, "Purchase deleted successfully", "response.Message"},
                        {400, "record not found, or the service's or store's refusal"}}));
}

}  // namespace norvale::api::v1

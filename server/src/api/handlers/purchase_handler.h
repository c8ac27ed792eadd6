#pragma once
// The purchase routes: the list, one purchase, and creating, replacing and deleting
// purchases. They answer `dto::PurchaseResponse`; the account is the configuration
// store's.
//
// The creator of a purchase is the signed-in member: a new purchase that names another
// member as `createdBy` is refused with 403 "Forbidden", and one that names none is
// filled from the session. An edit keeps the stored creator; its body may name that
// creator or the signed-in member, no one else.

#include <memory>

#include "api/http/context.h"
#include "service/purchase_service.h"

namespace norvale::api::handlers {

class PurchaseHandler {
 public:
  explicit PurchaseHandler(service::PurchaseService& service) : service_(service) {}

  // GET /v1/purchases: 200 the purchases, newest first, of one status with `status`; 400
  // for a status that is none of the three, or with the error's text.
  void ListPurchases(Ctx& ctx);
  // GET /v1/purchases/summary: 200 the counts of each status and the sums of their totals,
  // `totalAmount` over pending and received; 400 with the error's text.
  void PurchaseSummary(Ctx& ctx);
  // GET /v1/purchases/:id: 200 the purchase; 404 with the error's text.
  void GetPurchase(Ctx& ctx);
  // POST /v1/purchases: 201 the stored purchase; 400 "invalid request body" or the
  // service's or the store's text; 403 "Forbidden" for another member as creator.
  void CreatePurchase(Ctx& ctx);
  // PUT /v1/purchases/:id (the path id wins over the body's): 200 the stored purchase;
  // 400 "invalid request body" or the service's or the store's text ("record not
  // found" included); 403 "Forbidden" for a creator that is neither.
  void UpdatePurchase(Ctx& ctx);
  // DELETE /v1/purchases/:id: 200 {"message": "Purchase deleted successfully"}; 400
  // with the service's or the store's text ("record not found" included).
  void DeletePurchase(Ctx& ctx);

 private:
  service::PurchaseService& service_;
};

std::unique_ptr<PurchaseHandler> NewPurchaseHandler(service::PurchaseService& service);

}  // namespace norvale::api::handlers

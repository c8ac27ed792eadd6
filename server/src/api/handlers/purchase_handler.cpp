#include "api/handlers/purchase_handler.h"

#include "api/dto/purchase_dto.h"
#include "api/handlers/handler_util.h"
#include "api/handlers/shift_handler.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

constexpr char kNoCreator[] = "createdBy is required";

db::Json purchaseJson(const model::Purchase& purchase) { return dto::purchaseResponse().toJson(purchase); }

}  // namespace

void PurchaseHandler::ListPurchases(Ctx& ctx) {
  db::Window window;
  if (!readWindow(ctx, repository::purchaseListOrder(), window)) return;
  // An empty status is every status, as no status is.
  std::optional<model::PurchaseStatus> status;
  if (const std::string text = ctx.query("status"); !text.empty()) {
    status = db::enumOf<model::PurchaseStatus>(text);
    if (!status) return response::Error(ctx, 400, "Invalid status: expected pending, received or cancelled");
  }
  // Written out a window at a time: a long history of purchases, each with its lines, is never
  // held whole.
  answerPageInWindows(
      ctx, repository::purchaseListOrder(), window,
      [&service = service_, status](const db::Window& w) { return service.ListPage(status, w); }, purchaseJson, 400);
}

void PurchaseHandler::PurchaseSummary(Ctx& ctx) {
  auto summary = service_.Summary();
  if (!summary) return response::Error(ctx, 400, summary.error().message());
  response::JSON(ctx, 200,
                 db::Json{{"totalPurchases", summary->totalPurchases},
                          {"pendingCount", summary->pendingCount},
                          {"receivedCount", summary->receivedCount},
                          {"cancelledCount", summary->cancelledCount},
                          {"totalAmount", summary->totalAmount},
                          {"pendingAmount", summary->pendingAmount},
                          {"receivedAmount", summary->receivedAmount},
                          {"cancelledAmount", summary->cancelledAmount}});
}

void PurchaseHandler::GetPurchase(Ctx& ctx) {
  auto purchase = service_.GetByID(ctx.param("id"));
  // Any failure, the store's "record not found" for a purchase the account does not have.
  if (!purchase) return response::Error(ctx, 404, purchase.error().message());
  response::JSON(ctx, 200, purchaseJson(*purchase));
}

void PurchaseHandler::CreatePurchase(Ctx& ctx) {
  model::Purchase record;
  if (!readJsonBody(ctx, dto::purchaseRequest(), record)) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto createdBy = actingStaffID(ctx, record.createdBy.value_or(std::string()), kNoCreator);
  if (!createdBy) return;
  record.createdBy = *createdBy;
  auto purchase = service_.Create(std::move(record));
  if (!purchase) return response::Error(ctx, 400, purchase.error().message());
  response::JSON(ctx, 201, purchaseJson(*purchase));
}

void PurchaseHandler::UpdatePurchase(Ctx& ctx) {
  model::Purchase record;
  if (!readJsonBody(ctx, dto::purchaseRequest(), record)) return response::Error(ctx, 400, kInvalidBodyLowercase);
  const std::string id = ctx.param("id");
  // The body may repeat the stored creator, which the edit keeps; any other name than
  // the signed-in member's is refused.
  std::string named = record.createdBy.value_or(std::string());
  if (!named.empty()) {
    if (auto stored = service_.GetByID(id); stored && stored->createdBy == named) named.clear();
  }
  auto editor = actingStaffID(ctx, named, kNoCreator);
  if (!editor) return;
  record.createdBy = *editor;
  record.id = id;
  record.createdAt = Time();  // the stored creation time is kept
  // A purchase the account does not have is refused as the service words it ("record not found").
  auto purchase = service_.Update(std::move(record));
  if (!purchase) return response::Error(ctx, 400, purchase.error().message());
  response::JSON(ctx, 200, purchaseJson(*purchase));
}

void PurchaseHandler::DeletePurchase(Ctx& ctx) {
  // A purchase the account does not have is refused as the service words it ("record not found").
  if (auto st = service_.Delete(ctx.param("id")); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::Json{{"message", "Purchase deleted successfully"}});
}

std::unique_ptr<PurchaseHandler> NewPurchaseHandler(service::PurchaseService& service) {
  return std::make_unique<PurchaseHandler>(service);
}

}  // namespace norvale::api::handlers

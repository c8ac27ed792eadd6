/*
 * Serves the category routes on top of the category service. The list and the creation take the
 * account from the request context, the other routes start from the id in the path. When
 * requireLicenseID or requireParam gives nothing it has already answered, so the handler returns
 * at once.
 */
#include "api/handlers/category_handler.h"

#include "api/dto/category_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {

void CategoryHandler::GetCategories(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  answer(ctx, service_.GetAll(*license), 200, {anyError(500, kInternal)});
}

void CategoryHandler::GetCategory(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Category");
  if (!id) return;
  answer(ctx, service_.GetByID(*id), 200, {{ErrorKind::NotFound, 404, "Category not found"}, anyError(500, kInternal)});
}

void CategoryHandler::CreateCategory(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  model::Category c;
  c.licenseId = *license;
  if (!readJsonBody(ctx, dto::categoryRequests().create, c)) return response::Error(ctx, 400, kInvalidBody);
  // An unreadable body and a category the service refuses both give 400; only the text tells them
  // apart.
  if (auto st = service_.Create(c); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(c));
}

// Lays the body over the stored category and saves the result. Moved from parent A to B, the
// record has parentId B while the parent loaded with it is still A, so that parent is dropped
// before saving; with no parentId the comparison is against the empty text and drops it as well.
void CategoryHandler::UpdateCategory(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Category");
  if (!id) return;
  auto stored = service_.GetByID(*id);
  if (!stored) return response::Error(ctx, 404, "Category not found");
  model::Category& c = *stored;
  if (!readJsonBody(ctx, dto::categoryRequests().update, c)) return response::Error(ctx, 400, kInvalidBody);
  // Set after the body is read, so the id of the path wins over whatever the body carried.
  c.id = *id;
  // The parent read with the category is no longer its parent after a move.
  if (c.parent && c.parent->id != c.parentId.value_or(std::string())) c.parent.reset();
  if (auto st = service_.Update(c); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(c));
}

void CategoryHandler::DeleteCategory(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Category");
  if (!id) return;
  // Safe to repeat: a category that is already gone is answered as deleted.
  if (auto st = service_.Delete(*id); !st && !st.error().isNotFound()) return response::Error(ctx, 500, kInternal);
  response::JSON(ctx, 200, db::Json{{"message", "Category deleted successfully"}});
}

void CategoryHandler::GetCategoryProducts(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Category");
  if (!id) return;
  // Not found has no case of its own here: any error of the service becomes 500.
  answer(ctx, service_.GetProductsByCategory(*id), 200, {anyError(500, kInternal)});
}

std::unique_ptr<CategoryHandler> NewCategoryHandler(service::CategoryService& service) {
  return std::make_unique<CategoryHandler>(service);
}

}  // namespace norvale::api::handlers

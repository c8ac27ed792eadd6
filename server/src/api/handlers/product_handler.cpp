/*
 * Turns HTTP requests for products, their variants and their add-ons into calls on the product
 * service, and turns the results back into JSON. A handler runs as a chain of gates: the license
 * or path id, then the body where there is one, then the service call. The first gate that fails
 * writes the answer and the function returns, so later steps can rely on what came before. Creates
 * and edits of variants and add-ons fill a model record here and send that same record back once
 * the service has accepted it.
 */
#include "api/handlers/product_handler.h"

#include <httplib.h>

#include <string_view>

#include "api/dto/product_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

using model::Product;
using model::ProductVariant;

// Free-form metadata must be a JSON object when it is sent.
bool metadataIsObject(const std::optional<db::Json>& metadata) { return !metadata || metadata->is_object(); }

// The request record of a JSON body whose metadata, when present, is an object;
// answers 400 "Invalid request body" otherwise.
template <class R>
std::optional<R> readBody(Ctx& ctx) {
  auto req = readJsonBody<R>(ctx);
  // A body that did not parse and one whose metadata is not an object get the same answer. The
  // `!req` test has to come first, since the metadata is read through `req`.
  if (!req || !metadataIsObject(req->metadata)) {
    response::Error(ctx, 400, kInvalidBody);
    return std::nullopt;
  }
  // Moved out of the local optional, so the record is not copied on its way to the handler.
  return std::move(*req);
}

// A failed list is answered with a fixed text, so the service's own wording does not reach the
// client here.
void answerList(Ctx& ctx, const Result<std::vector<Product>>& products) {
  if (!products) return response::Error(ctx, 500, kInternal);
  response::JSON(ctx, 200, db::toJson(*products));
}

void answerMessage(Ctx& ctx, std::string_view message) { response::JSON(ctx, 200, db::Json{{"message", message}}); }

}  // namespace

void ProductHandler::GetProducts(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  answerList(ctx, service_.GetAll(*license));
}

void ProductHandler::SearchProducts(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  std::optional<std::string> categoryId;
  // An absent or empty `categoryId` stays nullopt, so the service sees no category filter rather
  // than a filter on the empty string. `q` is passed on even when it is empty.
  if (std::string c = ctx.query("categoryId"); !c.empty()) categoryId = std::move(c);
  answerList(ctx, service_.Search(*license, ctx.query("q"), categoryId));
}

void ProductHandler::GetProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  answer(ctx, service_.GetWithVariants(*id), 200,
         {{ErrorKind::NotFound, 404, "Product not found"}, anyError(500, kInternal)});
}

void ProductHandler::CreateProduct(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readBody<service::ProductInput>(ctx);
  if (!req) return;
  // The license comes from the request context and is passed beside the body. Input that cannot be
  // built into a product is refused before Create is called.
  auto built = service::productFromInput(*req, *license);
  if (!built) return response::Error(ctx, 400, built.error().message());
  // A reference into `built`, not a copy, so the record handed to Create is the very one
  // serialised below.
  Product& p = *built;
  if (auto st = service_.Create(p); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(p));
}

void ProductHandler::UpdateProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  auto req = readBody<service::ProductPatch>(ctx);
  if (!req) return;
  // The list runs from specific to general: a missing product is 404, an internal failure is
  // hidden behind the fixed text, and whatever remains is 400.
  answer(ctx, service_.Patch(*id, *req), 200,
         {{ErrorKind::NotFound, 404}, {ErrorKind::Internal, 500, kInternal}, anyError(400)});
}

void ProductHandler::DeleteProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  // Deleting is safe to repeat: a product that is already gone (deleted twice, or removed
  // by a sync first) is answered as deleted.
  if (auto st = service_.Delete(*id); !st && !st.error().isNotFound()) return response::Error(ctx, 500, kInternal);
  answerMessage(ctx, "Product deleted successfully");
}

void ProductHandler::GetProductsByCategory(Ctx& ctx) {
  auto id = requireParam(ctx, "categoryId", "Category");
  if (!id) return;
  answerList(ctx, service_.GetByCategory(*id));
}

void ProductHandler::ImportProducts(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  const httplib::Request& req = ctx.request();
  // Both tests come before the part is fetched, so a request that is not multipart, or has no part
  // named `file`, never reaches the import.
  if (!req.is_multipart_form_data() || !req.has_file("file")) return response::Error(ctx, 400, "File is required");
  // The part is held in memory by the server (within the request body limit).
  const httplib::MultipartFormData part = req.get_file_value("file");
  auto counts = service_.ImportFromExcel(*license, part.content);
  if (!counts) return response::Error(ctx, 400, counts.error().message());
  response::JSON(ctx, 200, db::toJson(*counts));
}

void ProductHandler::CreateVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  ProductVariant v;
  if (!readJsonBody(ctx, dto::variantRequests().create, v)) return response::Error(ctx, 400, kInvalidBody);
  // Set after the body is read, so the product in the path wins over anything the body put in this
  // field.
  v.productId = ctx.param("productId");
  if (auto st = service_.CreateVariant(*license, v); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(v));
}

// The body is read first, so a bad one is answered 400 without a lookup. The stored variant is
// then loaded and the body applied onto it, which hands the service a whole record instead of just
// the fields that were sent. The license goes along with it for the service's account check.
void ProductHandler::UpdateVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  const auto body = readEditBody(ctx, dto::variantRequests().update);
  if (!body) return response::Error(ctx, 400, kInvalidBody);
  auto v = service_.GetVariantByID(ctx.param("id"));
  if (!v) return response::Error(ctx, 404, "Variant not found");
  (void)dto::variantRequests().update.fromJson(*body, *v);
  if (auto st = service_.UpdateVariant(*license, *v); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*v));
}

void ProductHandler::DeleteVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  // The service's refusal as it words it: "variant not found", "unauthorized".
  if (auto st = service_.DeleteVariant(*license, ctx.param("id")); !st)
    return response::Error(ctx, 400, st.error().message());
  answerMessage(ctx, "Variant deleted successfully");
}

void ProductHandler::CreateAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  model::ProductAddon a;
  if (!readJsonBody(ctx, dto::addonRequests().create, a)) return response::Error(ctx, 400, kInvalidBody);
  // As with variants, the path decides the product, whatever the body said.
  a.productId = ctx.param("productId");
  if (auto st = service_.CreateAddon(*license, a); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(a));
}

void ProductHandler::UpdateAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  const auto body = readEditBody(ctx, dto::addonRequests().update);
  if (!body) return response::Error(ctx, 400, kInvalidBody);
  // Loaded before the body is applied, because the edit is laid over the stored add-on. Any failed
  // lookup ends as 404.
  auto a = service_.GetAddonByID(ctx.param("id"));
  if (!a) return response::Error(ctx, 404, "Addon not found");
  (void)dto::addonRequests().update.fromJson(*body, *a);
  if (auto st = service_.UpdateAddon(*license, *a); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*a));
}

void ProductHandler::DeleteAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  // The service's refusal as it words it: "addon not found", "unauthorized".
  if (auto st = service_.DeleteAddon(*license, ctx.param("id")); !st)
    return response::Error(ctx, 400, st.error().message());
  answerMessage(ctx, "Addon deleted successfully");
}

// The handler keeps a reference, so the service must outlive it.
std::unique_ptr<ProductHandler> NewProductHandler(service::ProductService& service) {
  return std::make_unique<ProductHandler>(service);
}

}  // namespace norvale::api::handlers

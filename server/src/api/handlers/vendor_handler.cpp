#include "api/handlers/vendor_handler.h"

#include "api/dto/vendor_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

db::Json vendorJson(const model::Supplier& vendor) { return dto::vendorResponse().toJson(vendor); }

// The vendor of the body; answers 400 "invalid request body" when it does not read.
std::optional<model::Supplier> readVendor(Ctx& ctx) {
  auto body = parseJsonBody(ctx);
  auto vendor = body ? dto::readVendorRequest(*body) : Result<model::Supplier>(fail(body.error()));
  if (!vendor) {
    response::Error(ctx, 400, kInvalidBodyLowercase);
    return std::nullopt;
  }
  return std::move(*vendor);
}

}  // namespace

void VendorHandler::ListVendors(Ctx& ctx) {
  db::Window window;
  if (!readWindow(ctx, repository::vendorListOrder(), window)) return;
  auto vendors = service_.ListPage(window);
  if (!vendors) return response::Error(ctx, 400, vendors.error().message());
  answerPage(ctx, *vendors, vendorJson);
}

void VendorHandler::GetVendor(Ctx& ctx) {
  auto vendor = service_.GetByID(ctx.param("id"));
  // Any failure, the store's "record not found" for a vendor the account does not have.
  if (!vendor) return response::Error(ctx, 404, vendor.error().message());
  response::JSON(ctx, 200, vendorJson(*vendor));
}

void VendorHandler::CreateVendor(Ctx& ctx) {
  auto record = readVendor(ctx);
  if (!record) return;
  auto vendor = service_.Create(std::move(*record));
  if (!vendor) return response::Error(ctx, 400, vendor.error().message());
  response::JSON(ctx, 201, vendorJson(*vendor));
}

void VendorHandler::UpdateVendor(Ctx& ctx) {
  auto record = readVendor(ctx);
  if (!record) return;
  record->id = ctx.param("id");
  // A vendor the account does not have is refused as the service words it ("record not found").
  auto vendor = service_.Update(std::move(*record));
  if (!vendor) return response::Error(ctx, 400, vendor.error().message());
  response::JSON(ctx, 200, vendorJson(*vendor));
}

void VendorHandler::DeleteVendor(Ctx& ctx) {
  // A vendor the account does not have is refused as the service words it ("record not found").
  if (auto st = service_.Delete(ctx.param("id")); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::Json{{"message", "Vendor deleted successfully"}});
}

std::unique_ptr<VendorHandler> NewVendorHandler(service::VendorService& service) {
  return std::make_unique<VendorHandler>(service);
}

}  // namespace norvale::api::handlers

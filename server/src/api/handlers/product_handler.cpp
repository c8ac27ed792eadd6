#include "api/handlers/product_handler.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "api/dto/product_dto.h"
#include "api/handlers/json_request.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

using model::Product;
using model::ProductVariant;

constexpr char kInvalidBody[] = "Invalid request body";
constexpr char kInternal[] = "Internal server error";

std::string trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(ws) - first + 1));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Free-form metadata must be a JSON object when it is sent.
bool metadataIsObject(const std::optional<db::Json>& metadata) { return !metadata || metadata->is_object(); }

// The request record of a JSON body whose metadata, when present, is an object;
// answers 400 "Invalid request body" otherwise.
template <class R>
std::optional<R> readBody(Ctx& ctx) {
  auto req = parseJsonBody<R>(ctx);
  if (!req || !metadataIsObject(req->metadata)) {
    response::Error(ctx, 400, kInvalidBody);
    return std::nullopt;
  }
  return std::move(*req);
}

template <class R>
std::optional<R> readPlainBody(Ctx& ctx) {
  auto req = parseJsonBody<R>(ctx);
  if (!req) {
    response::Error(ctx, 400, kInvalidBody);
    return std::nullopt;
  }
  return std::move(*req);
}

void answerList(Ctx& ctx, const Result<std::vector<Product>>& products) {
  if (!products) return response::Error(ctx, 500, kInternal);
  response::JSON(ctx, 200, db::toJson(*products));
}

void answerMessage(Ctx& ctx, std::string_view message) {
  response::JSON(ctx, 200, db::Json{{"message", message}});
}

}  // namespace

Result<std::string> resolveInventoryMode(const std::optional<std::string>& mode, bool trackInventory) {
  const std::string m = mode ? lower(trim(*mode)) : std::string();
  if (m.empty()) return std::string(trackInventory ? model::InventoryModeTrack : model::InventoryModeInherit);
  if (m == model::InventoryModeTrack || m == model::InventoryModeInherit || m == model::InventoryModeIgnore) return m;
  return fail("invalid inventory mode");
}

std::string encodeProductMetadata(const std::optional<db::Json>& metadata) {
  if (!metadata || !metadata->is_object() || metadata->empty()) return "{}";
  // The unordered form sorts the keys, at every level.
  return nlohmann::json(*metadata).dump();
}

ProductVariant defaultVariantConfig(int64_t price, const std::optional<int64_t>& costPrice,
                                    const std::optional<std::string>& unit, const std::optional<std::string>& barcode,
                                    const std::optional<int64_t>& stock, const std::optional<int64_t>& minStockAlert,
                                    int64_t licenseId) {
  ProductVariant v;
  v.licenseId = licenseId;
  v.name = "Default";
  v.isActive = true;
  v.isDefault = true;
  v.sellingPrice = price;
  if (costPrice) v.costPrice = *costPrice;
  if (unit) {
    if (std::string u = trim(*unit); !u.empty()) v.unit = std::move(u);
  }
  if (barcode) {
    if (std::string b = trim(*barcode); !b.empty()) v.barcode = std::move(b);
  }
  if (stock || minStockAlert) {
    model::Inventory inv;
    inv.licenseId = licenseId;
    if (stock) inv.stock = *stock;
    if (minStockAlert) inv.minStockAlert = *minStockAlert;
    v.inventory = std::move(inv);
  }
  return v;
}

void ProductHandler::GetProducts(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  answerList(ctx, service_.GetAll(*license));
}

void ProductHandler::SearchProducts(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  std::optional<std::string> categoryId;
  if (std::string c = ctx.query("categoryId"); !c.empty()) categoryId = std::move(c);
  answerList(ctx, service_.Search(*license, ctx.query("q"), categoryId));
}

void ProductHandler::GetProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  auto product = service_.GetWithVariants(*id);
  if (!product) {
    if (product.error().message() == "record not found") return response::Error(ctx, 404, "Product not found");
    return response::Error(ctx, 500, kInternal);
  }
  response::JSON(ctx, 200, db::toJson(*product));
}

void ProductHandler::CreateProduct(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readBody<dto::CreateProductRequest>(ctx);
  if (!req) return;
  auto mode = resolveInventoryMode(req->inventoryMode, req->trackInventory);
  if (!mode) return response::Error(ctx, 400, mode.error().message());

  Product p;
  p.licenseId = *license;
  p.name = req->name;
  p.categoryId = req->categoryId;
  p.basePrice = req->basePrice;
  p.inventoryMode = *mode;
  p.trackInventory = *mode == model::InventoryModeTrack;
  p.imageUrl = req->imageUrl;
  p.metadata = encodeProductMetadata(req->metadata);
  p.isActive = true;
  p.productVariants = std::vector<ProductVariant>{defaultVariantConfig(
      req->price, req->costPrice, req->unit, req->barcode, req->stock, req->minStockAlert, *license)};

  if (auto st = service_.Create(p); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(p));
}

void ProductHandler::UpdateProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  auto req = readBody<dto::UpdateProductRequest>(ctx);
  if (!req) return;
  auto stored = service_.GetWithVariants(*id);
  if (!stored) return response::Error(ctx, 404, "Product not found");
  Product& p = *stored;

  if (req->name) p.name = *req->name;
  if (req->categoryId) p.categoryId = req->categoryId;
  if (req->basePrice) p.basePrice = *req->basePrice;
  if (req->imageUrl) p.imageUrl = req->imageUrl;
  if (req->metadata) p.metadata = encodeProductMetadata(req->metadata);
  if (req->isActive) p.isActive = *req->isActive;
  if (req->inventoryMode || req->trackInventory) {
    auto mode = resolveInventoryMode(req->inventoryMode, req->trackInventory.value_or(false));
    if (!mode) return response::Error(ctx, 400, mode.error().message());
    p.inventoryMode = *mode;
    p.trackInventory = *mode == model::InventoryModeTrack;
  }

  // The default variant carries the price, codes and stock of the request; a product
  // without one gets one.
  if (!p.productVariants) p.productVariants.emplace();
  auto& variants = *p.productVariants;
  auto it = std::find_if(variants.begin(), variants.end(), [](const ProductVariant& v) { return v.isDefault; });
  std::size_t index = static_cast<std::size_t>(it - variants.begin());
  if (it == variants.end()) {
    variants.push_back(defaultVariantConfig(p.basePrice, {}, {}, {}, {}, {}, p.licenseId));
    index = variants.size() - 1;
  }
  ProductVariant& v = variants[index];
  if (req->price) v.sellingPrice = *req->price;
  if (req->costPrice) v.costPrice = *req->costPrice;
  if (req->unit) {
    if (std::string u = trim(*req->unit); !u.empty()) v.unit = std::move(u);
  }
  if (req->barcode) {
    std::string b = trim(*req->barcode);
    v.barcode = b.empty() ? std::nullopt : std::optional<std::string>(std::move(b));
  }
  service::RequestedStockLevels levels;
  if (req->stock || req->minStockAlert) {
    if (!v.inventory) {
      model::Inventory inv;
      inv.licenseId = p.licenseId;
      inv.variantId = v.id;
      v.inventory = std::move(inv);
    }
    if (req->minStockAlert) v.inventory->minStockAlert = *req->minStockAlert;
    if (req->stock) levels[index] = *req->stock;
  }

  if (auto st = service_.Update(p, levels); !st) return response::Error(ctx, 400, st.error().message());
  auto saved = service_.GetWithVariants(*id);
  if (!saved) return response::Error(ctx, 500, kInternal);
  response::JSON(ctx, 200, db::toJson(*saved));
}

void ProductHandler::DeleteProduct(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Product");
  if (!id) return;
  if (auto st = service_.Delete(*id); !st) return response::Error(ctx, 500, kInternal);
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
  if (!req.is_multipart_form_data() || !req.has_file("file")) return response::Error(ctx, 400, "File is required");
  // The part is held in memory by the server (within the request body limit).
  const httplib::MultipartFormData part = req.get_file_value("file");
  auto counts = service_.ImportFromExcel(*license, part.content);
  if (!counts) return response::Error(ctx, 400, counts.error().message());
  response::JSON(ctx, 200,
                 db::toJson(dto::ProductImportResponse{.success = counts->success, .failed = counts->failed}));
}

void ProductHandler::CreateVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readPlainBody<dto::CreateVariantRequest>(ctx);
  if (!req) return;
  ProductVariant v = dto::toVariant(*req, ctx.param("productId"));
  if (auto st = service_.CreateVariant(*license, v); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(v));
}

void ProductHandler::UpdateVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readPlainBody<dto::UpdateVariantRequest>(ctx);
  if (!req) return;
  auto v = service_.GetVariantByID(ctx.param("id"));
  if (!v) return response::Error(ctx, 404, "Variant not found");
  dto::applyVariantUpdate(*req, *v);
  if (auto st = service_.UpdateVariant(*license, *v); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*v));
}

void ProductHandler::DeleteVariant(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  if (auto st = service_.DeleteVariant(*license, ctx.param("id")); !st)
    return response::Error(ctx, 400, st.error().message());
  answerMessage(ctx, "Variant deleted successfully");
}

void ProductHandler::CreateAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readPlainBody<dto::CreateAddonRequest>(ctx);
  if (!req) return;
  model::ProductAddon a = dto::toAddon(*req, ctx.param("productId"));
  if (auto st = service_.CreateAddon(*license, a); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(a));
}

void ProductHandler::UpdateAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  auto req = readPlainBody<dto::UpdateAddonRequest>(ctx);
  if (!req) return;
  auto a = service_.GetAddonByID(ctx.param("id"));
  if (!a) return response::Error(ctx, 404, "Addon not found");
  dto::applyAddonUpdate(*req, *a);
  if (auto st = service_.UpdateAddon(*license, *a); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*a));
}

void ProductHandler::DeleteAddon(Ctx& ctx) {
  auto license = requireLicenseID(ctx);
  if (!license) return;
  if (auto st = service_.DeleteAddon(*license, ctx.param("id")); !st)
    return response::Error(ctx, 400, st.error().message());
  answerMessage(ctx, "Addon deleted successfully");
}

std::unique_ptr<ProductHandler> NewProductHandler(service::ProductService& service) {
  return std::make_unique<ProductHandler>(service);
}

}  // namespace norvale::api::handlers

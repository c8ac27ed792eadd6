#pragma once
// Request records of the product routes. The answers carry the stored records
// themselves (`model::Product`, `model::ProductVariant`, `model::ProductAddon`).
// Money is in minor units.
//
// A missing key counts as empty, 0 or absent; a null counts as absent; other keys are
// ignored; a value of the wrong type (a fraction for an amount, a number for a text)
// makes the body unreadable.

#include <cstdint>
#include <optional>
#include <string>

#include "db/orm.h"
#include "model/product.h"
#include "service/product_input.h"

namespace norvale::dto {

// Body of POST /v1/products/:productId/variants; values are stored as sent.
struct CreateVariantRequest {
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  std::optional<std::string> imageUrl;
  int64_t sellingPrice = 0;
  int64_t costPrice = 0;
  int64_t wholesalePrice = 0;
  std::optional<int64_t> discountPrice;
  std::optional<std::string> taxGroupId;
  bool isActive = false;
  bool isDefault = false;
  std::string unit;
  std::optional<int64_t> unitValue;
};
const db::Shape<CreateVariantRequest>& describe(db::Tag<CreateVariantRequest>);

// Body of PUT /v1/products/variants/:id: a present key replaces the stored value as sent.
struct UpdateVariantRequest {
  std::optional<std::string> name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  std::optional<std::string> imageUrl;
  std::optional<int64_t> sellingPrice;
  std::optional<int64_t> costPrice;
  std::optional<int64_t> wholesalePrice;
  std::optional<int64_t> discountPrice;
  std::optional<std::string> taxGroupId;
  std::optional<bool> isActive;
  std::optional<bool> isDefault;
  std::optional<std::string> unit;
  std::optional<int64_t> unitValue;
};
const db::Shape<UpdateVariantRequest>& describe(db::Tag<UpdateVariantRequest>);

// Body of POST /v1/products/:productId/addons.
struct CreateAddonRequest {
  std::string name;
  std::optional<std::string> description;
  int64_t price = 0;
  bool isActive = false;
  int64_t displayOrder = 0;
};
const db::Shape<CreateAddonRequest>& describe(db::Tag<CreateAddonRequest>);

// Body of PUT /v1/products/addons/:id: a present key replaces the stored value.
struct UpdateAddonRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<int64_t> price;
  std::optional<bool> isActive;
  std::optional<int64_t> displayOrder;
};
const db::Shape<UpdateAddonRequest>& describe(db::Tag<UpdateAddonRequest>);

// Answer of POST /v1/products/import: products created and rows refused.
struct ProductImportResponse {
  int64_t success = 0;
  int64_t failed = 0;
};
const db::Shape<ProductImportResponse>& describe(db::Tag<ProductImportResponse>);

// The variant and add-on of a create request, for the product `productId`.
model::ProductVariant toVariant(const CreateVariantRequest& req, const std::string& productId);
model::ProductAddon toAddon(const CreateAddonRequest& req, const std::string& productId);
// Lays the present keys of an update over the stored record.
void applyVariantUpdate(const UpdateVariantRequest& req, model::ProductVariant& variant);
void applyAddonUpdate(const UpdateAddonRequest& req, model::ProductAddon& addon);

// Adds the request records and the catalogue records to the API document.
void addProductDefinitions();

}  // namespace norvale::dto

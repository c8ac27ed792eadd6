#pragma once
// The product routes: products with their default variant and stock, variants and
// product add-ons. Products are read, changed and deleted by id; variants and add-ons
// are changed only by their own account (the service checks it).

#include <memory>
#include <optional>
#include <string>

#include "api/http/context.h"
#include "core/error.h"
#include "db/orm.h"
#include "model/product.h"
#include "service/product_service.h"

namespace norvale::api::handlers {

class ProductHandler {
 public:
  explicit ProductHandler(service::ProductService& service) : service_(service) {}

  // GET /v1/products: 200 the account's products; 400 "License ID not found in
  // context"; 500 "Internal server error".
  void GetProducts(Ctx& ctx);
  // GET /v1/products/search?q=&categoryId=: 200 the matching products of the account.
  void SearchProducts(Ctx& ctx);
  // GET /v1/products/:id: 200 the product with category, variants, stock and add-ons;
  // 400 "Product ID is required"; 404 "Product not found"; 500 "Internal server error".
  void GetProduct(Ctx& ctx);
  // POST /v1/products: 201 the product with its default variant and its stock record;
  // 400 "Invalid request body", "invalid inventory mode" or the service's text.
  void CreateProduct(Ctx& ctx);
  // PUT /v1/products/:id: 200 the product as stored; 400 "Product ID is required",
  // "Invalid request body", "invalid inventory mode" or the service's text; 404
  // "Product not found".
  void UpdateProduct(Ctx& ctx);
  // DELETE /v1/products/:id: 200 {"message": "Product deleted successfully"}; 500 "Internal server error".
  void DeleteProduct(Ctx& ctx);
  // GET /v1/products/category/:categoryId: 200 the category's products; 400 "Category
  // ID is required"; 500 "Internal server error".
  void GetProductsByCategory(Ctx& ctx);
  // POST /v1/products/import (multipart form, file part "file", an .xlsx workbook): 200
  // {"success", "failed"}; 400 "License ID not found in context", "File is required" or
  // the import's text.
  void ImportProducts(Ctx& ctx);
  // POST /v1/products/:productId/variants: 201 the variant; 400 "Invalid request body"
  // or the service's text.
  void CreateVariant(Ctx& ctx);
  // PUT /v1/products/variants/:id: 200 the variant; 400 "Invalid request body" or the
  // service's text; 404 "Variant not found".
  void UpdateVariant(Ctx& ctx);
  // DELETE /v1/products/variants/:id: 200 {"message": "Variant deleted successfully"}; 400 the service's text.
  void DeleteVariant(Ctx& ctx);
  // POST /v1/products/:productId/addons: 201 the add-on; 400 "Invalid request body" or the service's text.
  void CreateAddon(Ctx& ctx);
  // PUT /v1/products/addons/:id: 200 the add-on; 400 "Invalid request body" or the
  // service's text; 404 "Addon not found".
  void UpdateAddon(Ctx& ctx);
  // DELETE /v1/products/addons/:id: 200 {"message": "Addon deleted successfully"}; 400 the service's text.
  void DeleteAddon(Ctx& ctx);

 private:
  service::ProductService& service_;
};

std::unique_ptr<ProductHandler> NewProductHandler(service::ProductService& service);

}  // namespace norvale::api::handlers

/*
 * Wires the product, variant and add-on endpoints to the handler's member functions, each with its
 * permission key and API description. Reading, writing, deleting and importing have separate keys,
 * so each can be granted alone. Creating a variant or add-on takes the product's id in the path;
 * changing or deleting one takes just its own id. Price, unit, barcode and stock belong to
 * variants, so the product routes that accept them work on the default variant. Each description
 * is a promise to clients about work done in the handler and its service, and must change together
 * with them.
 */
#include "api/v1/product_routes.h"

#include <string>
#include <vector>

#include "api/dto/product_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

// Fixes the tag for the product, variant and add-on operations alike. Taking the lists by value
// lets calls pass them in braces, and moving them on avoids a copy.
Operation productOp(std::string summary, std::string description, std::vector<Parameter> parameters,
                    std::vector<Response> responses) {
  return operation("products", std::move(summary), std::move(description), std::move(parameters), std::move(responses));
}

}  // namespace

// Add new GET paths of one segment under /products above /products/:id, as is done for search.
void RegisterProductRoutes(const Router::Group& group, handlers::ProductHandler& handler,
                           service::PermissionService& permissionService) {
  using H = handlers::ProductHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addProductDefinitions();

  routes.get(
      "/products", "products.read", &H::GetProducts,
      productOp("List products", "The account's products with category, variants (with stock records) and add-ons.", {},
                {{200, "The products", "[]model.Product"},
                 {400, "License ID not found in context"},
                 {500, "Internal server error"}}));

  // Before /products/:id, so that "search" is never taken for a product id.
  routes.get("/products/search", "products.read", &H::SearchProducts,
             productOp("Search products",
                       "The account's products whose name contains q (SQL LIKE: % and _ are wildcards), narrowed to a "
                       "category when categoryId is given.",
                       {{.name = "q", .in = "query", .description = "Text the name contains"},
                        {.name = "categoryId", .in = "query", .description = "Category ID"}},
                       {{200, "The products", "[]model.Product"},
                        {400, "License ID not found in context"},
                        {500, "Internal server error"}}));

  // Takes whatever single segment follows /products, so the search route has to be added before
  // it.
  routes.get("/products/:id", "products.read", &H::GetProduct,
             productOp("One product", "The product with category, variants (with stock records) and add-ons.",
                       {pathParam("id", "Product ID")},
                       {{200, "The product", "model.Product"},
                        {400, "Product ID is required"},
                        {404, "Product not found"},
                        {500, "Internal server error"}}));

  // With an opening stock of 12 the result is a product, one default variant, its stock record and
  // one ADJUSTMENT of 12. Leaving out both stock and minStockAlert means no stock record is made.
  // The mode ignore has to be sent by name, since trackInventory can lead just to track or
  // inherit.
  routes.post(
      "/products", "products.write", &H::CreateProduct,
      productOp("Create a product",
                "Creates the product with one default variant (price, costPrice, unit, barcode) and, when stock or "
                "minStockAlert is given, its stock record; an opening stock is booked as one ADJUSTMENT. A stock "
                "below 0 is refused with \"insufficient stock for variant <id>\" unless the store allows "
                "negative stock (allow_negative_inventory). "
                "inventoryMode is track, inherit or ignore (any case); without it trackInventory chooses track or "
                "inherit.",
                {bodyParam("dto.CreateProductRequest")},
                {{201, "The created product", "model.Product"},
                 {400,
                  "License ID not found in context, Invalid request body, invalid inventory mode, or the service's "
                  "refusal"}}));

  // stock is the new level, not a change to it. With 12 on hand, sending 9 books one ADJUSTMENT of
  // -3; sending 3 to add three would instead bring the level down to 3. The key can be left out
  // when other fields change, and the level then stays.
  routes.put(
      "/products/:id", "products.write", &H::UpdateProduct,
      productOp(
          "Update a product",
          "Each key sent replaces its field; price, costPrice, unit, barcode, stock and minStockAlert apply to "
          "the default variant (added when the product has none). stock sets the level with one ADJUSTMENT "
          "of the difference; a stock below 0 is refused with \"insufficient stock for variant <id>\" unless the "
          "store allows negative stock.",
          {pathParam("id", "Product ID"), bodyParam("dto.UpdateProductRequest")},
          {{200, "The product as stored", "model.Product"},
           {400, "Product ID is required, Invalid request body, invalid inventory mode, or the service's refusal"},
           {404, "Product not found"}}));

  // An unknown id gets the same 200 as a real delete, so the answer does not prove that a product
  // existed. Because the delete is soft, variants and stock records still refer to a row that is
  // there.
  routes.del("/products/:id", "products.delete", &H::DeleteProduct,
             productOp("Delete a product",
                       "Soft-deletes the product; its variants, add-ons and stock records stay. Safe to repeat: an id "
                       "that names no live product is answered as deleted.",
                       {pathParam("id", "Product ID")},
                       {{200, "message: Product deleted successfully (also for an unknown id)", "response.Message"},
                        {400, "Product ID is required"},
                        {500, "Internal server error"}}));

  // Has one segment more than /products/:id, so it may stand below that route, unlike search.
  routes.get("/products/category/:categoryId", "products.read", &H::GetProductsByCategory,
             productOp("Products of a category", "The category's products, loaded like the product list.",
                       {pathParam("categoryId", "Category ID")},
                       {{200, "The products", "[]model.Product"},
                        {400, "Category ID is required"},
                        {500, "Internal server error"}}));

  // Not all or nothing: of ten rows with two refused, eight products are created, failed is 2 and
  // the answer is still 200. A client must read the counts, not just the status. Sending the same
  // file again adds no duplicates, because rows already imported are refused for their name. The
  // 400 is for a file refused as a whole, before any row counts.
  routes.post(
      "/products/import", "products.import", &H::ImportProducts,
      productOp(
          "Import products from a spreadsheet",
          "Creates one product with a default variant per data row of an .xlsx workbook: the first sheet "
          "with a non-blank cell, its first row the headers (Name and Price are required; synonyms such as "
          "Product, Rate, Qty, Group are understood). Each row is created on its own; a refused row is "
          "counted in failed and the import goes on. A product the catalogue holds is never changed: a row "
          "whose name is already used in its category (or among the products without one) or whose barcode "
          "is already used is refused.",
          {{.name = "file", .in = "formData", .type = "file", .required = true, .description = "The .xlsx workbook"}},
          {{200, "Products created, rows refused, and each row's outcome", "dto.ProductImportResponse"},
           {400,
            "License ID not found in context, File is required, or the import's refusal of the whole file "
            "(not a readable workbook, no sheets, no data rows, a mandatory column missing)"}}));

  // The id in the path is the product's. Its name appears twice, in the path and in pathParam, and
  // the two must be changed together. Making the new variant the default takes the flag from the
  // others, so a product does not end up with two defaults.
  routes.post(
      "/products/:productId/variants", "products.write", &H::CreateVariant,
      productOp("Add a variant",
                "Adds a variant to a product of the account; a default variant takes the flag from the others. A new "
                "variant is stored active, and with the unit pcs when none is sent.",
                {pathParam("productId", "Product ID"), bodyParam("dto.CreateVariantRequest")},
                {{201, "The created variant", "model.ProductVariant"},
                 {400, "License ID not found in context, Invalid request body, or the service's refusal (parent "
                       "product not found for a product the account does not have)"}}));

  // Here the id is the variant's own, and no product id is sent. A variant cannot be moved to
  // another product this way.
  routes.put("/products/variants/:id", "products.write", &H::UpdateVariant,
             productOp("Update a variant", "Each key sent replaces its field; the variant stays with its product.",
                       {pathParam("id", "Variant ID"), bodyParam("dto.UpdateVariantRequest")},
                       {{200, "The saved variant", "model.ProductVariant"},
                        {400, "License ID not found in context, Invalid request body, or the service's refusal"},
                        {404, "Variant not found"}}));

  // Unlike the product delete, this one is not repeatable without an error: a second call finds a
  // deleted variant and is answered with 400, not 200 or 404. A client that retries after a lost
  // answer has to expect that.
  routes.del("/products/variants/:id", "products.delete", &H::DeleteVariant,
             productOp("Delete a variant", "Soft-deletes a variant of the account; its stock record stays.",
                       {pathParam("id", "Variant ID")},
                       {{200, "message: Variant deleted successfully", "response.Message"},
                        {400,
                         "License ID not found in context, variant not found (an unknown or deleted "
                         "variant), or unauthorized"}}));

  routes.post("/products/:productId/addons", "products.write", &H::CreateAddon,
              productOp("Add an add-on", "Adds an add-on to a product of the account; a new add-on is stored active.",
                        {pathParam("productId", "Product ID"), bodyParam("dto.CreateAddonRequest")},
                        {{201, "The created add-on", "model.ProductAddon"},
                         {400, "License ID not found in context, Invalid request body, or the service's refusal "
                               "(parent product not found for a product the account does not have)"}}));

  // An unknown add-on is a 404 here but a 400 in the delete below, so clients cannot treat the two
  // routes alike.
  routes.put("/products/addons/:id", "products.write", &H::UpdateAddon,
             productOp("Update an add-on", "Each key sent replaces its field; the add-on stays with its product.",
                       {pathParam("id", "Addon ID"), bodyParam("dto.UpdateAddonRequest")},
                       {{200, "The saved add-on", "model.ProductAddon"},
                        {400, "License ID not found in context, Invalid request body, or the service's refusal"},
                        {404, "Addon not found"}}));

  // Like the variant delete, refuses an id that is unknown or already deleted, so a repeated call
  // gets 400 even though the first one succeeded.
  routes.del("/products/addons/:id", "products.delete", &H::DeleteAddon,
             productOp("Delete an add-on", "Soft-deletes an add-on of the account.", {pathParam("id", "Addon ID")},
                       {{200, "message: Addon deleted successfully", "response.Message"},
                        {400,
                         "License ID not found in context, addon not found (an unknown or deleted add-on), "
                         "or unauthorized"}}));
}

}  // namespace norvale::api::v1

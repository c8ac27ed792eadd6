#include "api/v1/category_routes.h"

#include <string>
#include <vector>

#include "api/dto/category_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

Parameter categoryId() { return idParam("Category"); }

Operation op(std::string summary, std::string description, const std::string& key,
             std::vector<Parameter> parameters, std::vector<Response> responses) {
  return guardedOperation("categories", std::move(summary), std::move(description), key, std::move(parameters),
                          std::move(responses));
}

}  // namespace

void RegisterCategoryRoutes(const Router::Group& group, handlers::CategoryHandler& handler,
                            service::PermissionService& permissionService) {
  using H = handlers::CategoryHandler;
  auto& p = permissionService;
  dto::addCategoryDefinitions();

  group.get("/categories", chain(p, "categories.read", handler, &H::GetCategories))
      .doc(op("List categories",
              "The account's live categories by ascending displayOrder, each with the live count of its own "
              "products.",
              "categories.read", {},
              {{200, "The categories", "[]model.Category"},
               {400, "License ID not found in context"},
               {500, "Internal server error"}}));

  group.get("/categories/:id", chain(p, "categories.read", handler, &H::GetCategory))
      .doc(op("One category", "The category with its parent and child categories.", "categories.read",
              {categoryId()},
              {{200, "The category", "model.Category"},
               {400, "Category ID is required"},
               {404, "Category not found"},
               {500, "Internal server error"}}));

  group.post("/categories", chain(p, "categories.write", handler, &H::CreateCategory))
      .doc(op("Create a category", "A new category is stored active.", "categories.write",
              {bodyParam("dto.CreateCategoryRequest")},
              {{201, "The created category", "model.Category"},
               {400, "License ID not found in context, Invalid request body, or the service's refusal"}}));

  group.put("/categories/:id", chain(p, "categories.write", handler, &H::UpdateCategory))
      .doc(op("Update a category", "Each key sent replaces its field; parentId moves the category.",
              "categories.write", {categoryId(), bodyParam("dto.UpdateCategoryRequest")},
              {{200, "The saved category", "model.Category"},
               {400, "Category ID is required, Invalid request body, or the service's refusal"},
               {404, "Category not found"}}));

  group.del("/categories/:id", chain(p, "categories.write", handler, &H::DeleteCategory))
      .doc(op("Delete a category",
              "Soft-deletes the category; its products and child categories keep pointing at it. An unknown id "
              "is no error.",
              "categories.write", {categoryId()},
              {{200, "message: Category deleted successfully"},
               {400, "Category ID is required"},
               {500, "Internal server error"}}));

  group.get("/categories/:id/products", chain(p, "categories.read", handler, &H::GetCategoryProducts))
      .doc(op("Products of a category", "The category's live products with variants, add-ons and category.",
              "categories.read", {categoryId()},
              {{200, "The products", "[]model.Product"},
               {400, "Category ID is required"},
               {500, "Internal server error"}}));
}

}  // namespace norvale::api::v1

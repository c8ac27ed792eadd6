/*
 * Registers the category routes, from list to soft delete, plus the products of one category.
 * Reads ask for categories.read and changes for categories.write. Each registration hands
 * GuardedRoutes the path, the key, the handler method and an operation built by op, which supplies
 * the common tag.
 */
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

// Shared by the four routes whose path holds :id. It returns a new value on each call, so every
// operation owns its copy.
Parameter categoryId() { return idParam("Category"); }

// Takes its arguments by value and moves them on, so the temporary lists written at the call sites
// are handed over without a further copy.
Operation op(std::string summary, std::string description, std::vector<Parameter> parameters,
             std::vector<Response> responses) {
  return operation("categories", std::move(summary), std::move(description), std::move(parameters),
                   std::move(responses));
}

}  // namespace

void RegisterCategoryRoutes(const Router::Group& group, handlers::CategoryHandler& handler,
                            service::PermissionService& permissionService) {
  using H = handlers::CategoryHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addCategoryDefinitions();

  // Not wrapped in paged(), unlike the customer and expense lists: it is documented as the whole
  // list in display order, with no query parameters.
  routes.get("/categories", "categories.read", &H::GetCategories,
             op("List categories",
                "The account's live categories by ascending displayOrder, each with the live count of its own "
                "products.",
                {},
                {{200, "The categories", "[]model.Category"},
                 {400, "License ID not found in context"},
                 {500, "Internal server error"}}));

  routes.get("/categories/:id", "categories.read", &H::GetCategory,
             op("One category", "The category with its parent and child categories.", {categoryId()},
                {{200, "The category", "model.Category"},
                 {400, "Category ID is required"},
                 {404, "Category not found"},
                 {500, "Internal server error"}}));

  // Success is 201, not 200. Refusals by the service share status 400 with an unreadable body, so
  // only the error text tells them apart.
  routes.post("/categories", "categories.write", &H::CreateCategory,
              op("Create a category", "A new category is stored active.", {bodyParam("dto.CreateCategoryRequest")},
                 {{201, "The created category", "model.Category"},
                  {400, "License ID not found in context, Invalid request body, or the service's refusal"}}));

  // Works as a partial update although the method is PUT: a body that holds only parentId moves
  // the category and replaces no other field.
  routes.put("/categories/:id", "categories.write", &H::UpdateCategory,
             op("Update a category", "Each key sent replaces its field; parentId moves the category.",
                {categoryId(), bodyParam("dto.UpdateCategoryRequest")},
                {{200, "The saved category", "model.Category"},
                 {400, "Category ID is required, Invalid request body, or the service's refusal"},
                 {404, "Category not found"}}));

  // Has no 404, unlike the read and the update. Deleting the same id twice answers 200 both times,
  // so a client may retry after a lost answer. Products and children are not changed along with
  // it, so code that follows their reference can meet a deleted category.
  routes.del("/categories/:id", "categories.write", &H::DeleteCategory,
             op("Delete a category",
                "Soft-deletes the category; its products and child categories keep pointing at it. Safe to "
                "repeat: an id that names no live category is answered as deleted.",
                {categoryId()},
                {{200, "message: Category deleted successfully (also for an unknown id)", "response.Message"},
                 {400, "Category ID is required"},
                 {500, "Internal server error"}}));

  // Guarded by categories.read although the answer holds products, so a member with that key alone
  // can read them through this route.
  routes.get(
      "/categories/:id/products", "categories.read", &H::GetCategoryProducts,
      op("Products of a category", "The category's live products with variants, add-ons and category.", {categoryId()},
         {{200, "The products", "[]model.Product"}, {400, "Category ID is required"}, {500, "Internal server error"}}));
}

}  // namespace norvale::api::v1

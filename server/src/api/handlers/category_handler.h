#pragma once
// The category routes. Only the list works on the account; the other routes work by
// the category's id alone.

#include <memory>

#include "api/http/context.h"
#include "service/category_service.h"

namespace norvale::api::handlers {

class CategoryHandler {
 public:
  explicit CategoryHandler(service::CategoryService& service) : service_(service) {}

  // GET /v1/categories: 200 the account's live categories by display order, with live
  // product counts; 400 "License ID not found in context"; 500 "Internal server error".
  void GetCategories(Ctx& ctx);
  // GET /v1/categories/:id: 200 the category with parent and children; 400 "Category
  // ID is required"; 404 "Category not found"; 500 "Internal server error".
  void GetCategory(Ctx& ctx);
  // POST /v1/categories: 201 the category; 400 "Invalid request body" or the service's text.
  void CreateCategory(Ctx& ctx);
  // PUT /v1/categories/:id: 200 the category; 404 "Category not found" (read before the
  // body); 400 "Invalid request body" or the service's text.
  void UpdateCategory(Ctx& ctx);
  // DELETE /v1/categories/:id: 200 {"message": "Category deleted successfully"}; 500 "Internal server error".
  void DeleteCategory(Ctx& ctx);
  // GET /v1/categories/:id/products: 200 the category's products; 500 "Internal server error".
  void GetCategoryProducts(Ctx& ctx);

 private:
  service::CategoryService& service_;
};

std::unique_ptr<CategoryHandler> NewCategoryHandler(service::CategoryService& service);

}  // namespace norvale::api::handlers

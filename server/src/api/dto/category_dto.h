#pragma once
// Request records of the category routes. The answers carry the stored records
// themselves (`model::Category`, `model::Product`).
//
// A missing key counts as empty, 0 or absent; a null counts as absent; other keys are
// ignored; a value of the wrong type makes the body unreadable.

#include <cstdint>
#include <optional>
#include <string>

#include "db/orm.h"
#include "model/product.h"

namespace norvale::dto {

// Body of POST /v1/categories.
struct CreateCategoryRequest {
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> imageUrl;
  std::optional<std::string> description;
  std::optional<bool> isActive;  // a new category is stored active whatever is sent
  std::optional<int64_t> displayOrder;
  std::optional<std::string> printer;
  std::optional<db::Json> metadata;  // an object
};
const db::Shape<CreateCategoryRequest>& describe(db::Tag<CreateCategoryRequest>);

// Body of PUT /v1/categories/:id: a present key replaces the stored value.
struct UpdateCategoryRequest {
  std::optional<std::string> name;
  std::optional<std::string> parentId;
  std::optional<std::string> imageUrl;
  std::optional<std::string> description;
  std::optional<bool> isActive;
  std::optional<int64_t> displayOrder;
  std::optional<std::string> printer;
  std::optional<db::Json> metadata;
};
const db::Shape<UpdateCategoryRequest>& describe(db::Tag<UpdateCategoryRequest>);

// The category of a create request under the account.
model::Category toCategory(const CreateCategoryRequest& req, int64_t licenseId);
// Lays the present keys of an update over the stored record.
void applyCategoryUpdate(const UpdateCategoryRequest& req, model::Category& category);

// Adds the request records and the category record to the API document.
void addCategoryDefinitions();

}  // namespace norvale::dto

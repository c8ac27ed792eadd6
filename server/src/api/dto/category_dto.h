#pragma once
// The request shapes of the category routes, picked from the category table. The answers
// carry the stored records themselves (`model::Category`, `model::Product`).
//
// Keys the shapes lack are ignored; a value of the wrong type (a number for a text, a
// metadata that is no object) makes the body unreadable.

#include "api/dto/request_views.h"
#include "db/orm.h"
#include "model/product.h"

namespace norvale::dto {

// Bodies of POST /v1/categories (a missing key is empty, 0 or absent, a null one absent;
// a new category is stored active whatever is sent) and of PUT /v1/categories/:id (a
// present key replaces the stored value). The metadata object is stored with its keys
// sorted.
const RequestViews<model::Category>& categoryRequests();

// Adds the request shapes and the category record to the API document.
void addCategoryDefinitions();

}  // namespace norvale::dto

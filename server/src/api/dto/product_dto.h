#pragma once
// The request shapes of the variant and add-on routes, picked from the variant and
// add-on records' tables; the product bodies are the product service's input records
// (service/product_input.h). The answers carry the stored records themselves
// (`model::Product`, `model::ProductVariant`, `model::ProductAddon`). Money is in minor
// units.
//
// Keys a record lacks are ignored; a value of the wrong type (a fraction for an amount, a
// number for a text) makes the body unreadable.

#include "api/dto/request_views.h"
#include "db/orm.h"
#include "model/product.h"

namespace norvale::dto {

// Bodies of POST /v1/products/:productId/variants (values stored as sent; a missing key
// is empty, 0 or absent, a null one absent) and of PUT /v1/products/variants/:id (a
// present key replaces the stored value as sent).
const RequestViews<model::ProductVariant>& variantRequests();
// Bodies of POST /v1/products/:productId/addons and PUT /v1/products/addons/:id, alike.
const RequestViews<model::ProductAddon>& addonRequests();

// Adds the request shapes and the catalogue records to the API document.
void addProductDefinitions();

}  // namespace norvale::dto

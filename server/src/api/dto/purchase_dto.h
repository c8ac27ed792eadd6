#pragma once
// The wire shapes of the purchase routes, picked from the purchase and purchase line
// records' tables. Purchases travel in these shapes, not in the stored record's own JSON.
//
// Times of the answers have exactly three digits of fractions of seconds and the offset
// with which the time is stored ("Z" for offset zero).

#include "db/orm.h"
#include "model/finance.h"

namespace norvale::dto {

// Body of POST /v1/purchases and PUT /v1/purchases/:id. Keys the record lacks are
// ignored; a value of the wrong type (a fraction in an integer field) makes the body
// unreadable. The id on a create names the purchase (empty: a new UUID), on an update the
// path's wins; the vendor name is ignored (the vendor's own is stored); absent or null
// notes are the empty text; an empty status is "pending"; createdAt (create only) and
// receivedAt count only when they read as RFC 3339 with a zone; createdBy is the
// signed-in member (absent: taken from the session). Lines carry no id: every write
// gives them new ones.
const db::View<model::Purchase>& purchaseRequest();
// A purchase as the purchase routes answer it: every line, notes "" when none, the
// receipt time and the creator null when absent.
const db::View<model::Purchase>& purchaseResponse();

// Adds the purchase shapes to the API document.
void addPurchaseDefinitions();

}  // namespace norvale::dto

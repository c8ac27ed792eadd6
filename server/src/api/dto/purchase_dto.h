#pragma once
// Request and response records of the purchase routes. Purchases travel in these
// records, not in the stored record's own JSON.
//
// Times of the answers have exactly three digits of fractions of seconds and the
// offset with which the time is stored ("Z" for offset zero).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/orm.h"
#include "model/finance.h"

namespace norvale::dto {

// One line of a request; lines carry no id (every write gives them new ones).
struct PurchaseItemRequest {
  std::string productId;
  std::string productName;
  double quantity = 0;
  int64_t unitPrice = 0;
  double taxRate = 0;
  int64_t taxAmount = 0;
  int64_t total = 0;
};
const db::Shape<PurchaseItemRequest>& describe(db::Tag<PurchaseItemRequest>);

// Body of POST /v1/purchases and PUT /v1/purchases/:id. Keys the record lacks are
// ignored; a value of the wrong type (a fraction in an integer field) makes the body
// unreadable.
struct PurchaseRequest {
  std::string id;  // create: the purchase's id (empty: a new UUID); update: the path's wins
  std::string purchaseNo;
  std::string vendorId;
  std::string vendorName;  // ignored: the vendor's own name is stored
  std::vector<PurchaseItemRequest> items;
  int64_t subtotal = 0;
  double taxRate = 0;
  int64_t taxAmount = 0;
  int64_t totalAmount = 0;
  std::optional<std::string> notes;       // absent or null: empty text
  std::string status;                     // empty: "pending"
  std::optional<std::string> createdAt;   // create only, RFC 3339 with a zone
  std::optional<std::string> receivedAt;  // RFC 3339 with a zone; anything else: absent
  std::optional<std::string> createdBy;   // the signed-in member; absent: taken from the session
};
const db::Shape<PurchaseRequest>& describe(db::Tag<PurchaseRequest>);

struct PurchaseItemResponse {
  std::string productId;
  std::string productName;
  double quantity = 0;
  int64_t unitPrice = 0;
  double taxRate = 0;
  int64_t taxAmount = 0;
  int64_t total = 0;
};
const db::Shape<PurchaseItemResponse>& describe(db::Tag<PurchaseItemResponse>);

struct PurchaseResponse {
  std::string id;
  std::string purchaseNo;
  std::string vendorId;
  std::string vendorName;
  std::vector<PurchaseItemResponse> items;  // always present
  int64_t subtotal = 0;
  double taxRate = 0;
  int64_t taxAmount = 0;
  int64_t totalAmount = 0;
  std::string notes;  // empty when none
  std::string status;
  std::string createdAt;
  std::optional<std::string> receivedAt;  // null when absent
  std::optional<std::string> createdBy;   // null when absent
};
const db::Shape<PurchaseResponse>& describe(db::Tag<PurchaseResponse>);

// The purchase a request describes, with `createdBy` as its creator: notes always
// present, lines without ids, a creation time only when `createdAt` reads as RFC 3339
// with a zone, a receipt time only when `receivedAt` does.
model::Purchase toPurchase(const PurchaseRequest& req, const std::optional<std::string>& createdBy);
PurchaseResponse mapPurchaseResponse(const model::Purchase& purchase);

// Adds the purchase records to the API document.
void addPurchaseDefinitions();

}  // namespace norvale::dto

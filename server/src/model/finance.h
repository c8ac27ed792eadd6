#pragma once
// Vendors, purchases and expenses.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/shift.h"
#include "model/staff.h"

namespace norvale::model {

// A vendor: a supplier the store buys stock from and books expenses to.
struct Supplier {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> contactName;
  std::string phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> taxNumber;
  std::optional<std::string> paymentTerms;
  std::optional<std::string> notes;
  bool isActive = false;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Supplier>& describe(db::Tag<Supplier>);

// One product line of a purchase; written and removed with its purchase.
struct PurchaseItem {
  std::string id;
  std::string purchaseId;
  std::string productId;
  std::string productName;
  // The variant the goods go to; none (as in lines stored before variants were chosen)
  // stocks the product's default variant.
  std::optional<std::string> variantId;
  std::optional<std::string> variantName;
  double quantity = 0;  // fractions allowed
  int64_t unitPrice = 0;
  double taxRate = 0;  // percent
  int64_t taxAmount = 0;
  int64_t total = 0;
  Time createdAt;
  Time updatedAt;
};
const db::Table<PurchaseItem>& describe(db::Tag<PurchaseItem>);

// How far a purchase got, stored as its text: "pending", "received" (its lines are in
// stock) or "cancelled".
enum class PurchaseStatus { Pending, Received, Cancelled };
std::span<const db::EnumText<PurchaseStatus>> enumTexts(db::Tag<PurchaseStatus>);

// Goods bought from a vendor. A "received" purchase adds its lines to stock. A request
// may carry another status text, which the purchase service refuses.
struct Purchase {
  std::string id;
  int64_t licenseId = 0;
  std::string purchaseNo;
  std::string vendorId;
  std::string vendorName;
  int64_t subtotal = 0;
  double taxRate = 0;  // percent
  int64_t taxAmount = 0;
  int64_t totalAmount = 0;
  std::optional<std::string> notes;
  db::OpenNamed<PurchaseStatus> status;
  std::optional<Time> receivedAt;
  std::optional<std::string> createdBy;
  Box<Supplier> vendor;
  std::optional<std::vector<PurchaseItem>> items;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Purchase>& describe(db::Tag<Purchase>);

// Money spent outside purchases, from the cash drawer of a shift ("cash") or not ("credit").
struct Expense {
  std::string id;
  int64_t licenseId = 0;
  std::optional<std::string> shiftId;
  std::string category;
  std::string description;
  int64_t amount = 0;
  std::optional<std::string> supplierId;
  std::optional<std::string> invoiceRef;
  Time expenseDate;
  std::string paymentSource;
  std::optional<Time> paidAt;
  std::optional<std::string> paidBy;
  std::string attachments;  // JSON array text, "[]" when none
  Box<Supplier> supplier;
  Box<Shift> shift;
  Box<Staff> paidByStaff;
  Time createdAt;
  Time updatedAt;
};
const db::Table<Expense>& describe(db::Tag<Expense>);

}  // namespace norvale::model

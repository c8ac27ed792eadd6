/*
 * Maps vendors, purchases with their lines, and expenses to their tables. A purchase points to its
 * vendor by vendor_id, and its lines point back to it by purchase_id; an expense can point to a
 * vendor, a shift and the staff member who paid. These links are declared as relations next to the
 * key columns they use, so a key column and the relation that names it must change together. Each
 * description is built once, on the first call for its type.
 */
#include "model/finance.h"

namespace norvale::model {

using db::JsonMode;

// The texts are what the status column stores and what requests carry, so changing one would leave
// rows already stored with the old text matching no enumerator. A new enumerator needs its pair
// here to have a text at all.
std::span<const db::EnumText<PurchaseStatus>> enumTexts(db::Tag<PurchaseStatus>) {
  // The array must be static: the span returned below only points at it and owns nothing, so an
  // array on the stack would be gone once the function returns.
  static constexpr db::EnumText<PurchaseStatus> texts[] = {{PurchaseStatus::Pending, "pending"},
                                                           {PurchaseStatus::Received, "received"},
                                                           {PurchaseStatus::Cancelled, "cancelled"}};
  return texts;
}

// The numbers in idx_supplier_license_name set the order of its columns: account first, then name.
// One account's vendors thus lie together, already sorted by name, and a page is read without
// sorting the rest. In JSON the phone is written even when empty, while the other contact details
// are left out.
const db::Table<Supplier>& describe(db::Tag<Supplier>) {
  static const db::Table<Supplier> t{
      "suppliers",
      "Supplier",
      {
          db::col("id", &Supplier::id).primaryKey().json(),
          db::col("license_id", &Supplier::licenseId).notNull().index().index("idx_supplier_license_name", 1).json(),
          // The vendor list reads by name, a page at a time.
          db::col("name", &Supplier::name).notNull().index("idx_supplier_license_name", 2).json(),
          db::col("contact_name", &Supplier::contactName).json(JsonMode::OmitEmpty),
          db::col("phone", &Supplier::phone).json(),
          db::col("email", &Supplier::email).json(JsonMode::OmitEmpty),
          db::col("address", &Supplier::address).json(JsonMode::OmitEmpty),
          db::col("tax_number", &Supplier::taxNumber).json(JsonMode::OmitEmpty),
          db::col("payment_terms", &Supplier::paymentTerms).json(JsonMode::OmitEmpty),
          db::col("notes", &Supplier::notes).json(JsonMode::OmitEmpty),
          db::col("is_active", &Supplier::isActive).defaultValue(true).index().json(),
          db::createdAt(&Supplier::createdAt),
          db::updatedAt(&Supplier::updatedAt),
          db::softDelete(&Supplier::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Supplier::id)}};
  return t;
}

// The quantity is a floating-point number, for goods bought by weight or measure, while prices,
// tax and totals are whole integers, so a line's total has to be rounded before it is stored here.
// The line keeps the product's name beside its id and so can be shown without reading the product.
// The index on purchase_id is what finds the lines of one purchase.
const db::Table<PurchaseItem>& describe(db::Tag<PurchaseItem>) {
  static const db::Table<PurchaseItem> t{
      "purchase_items",
      "PurchaseItem",
      {
          db::col("id", &PurchaseItem::id).primaryKey().json(),
          db::col("purchase_id", &PurchaseItem::purchaseId).notNull().index().json(),
          db::col("product_id", &PurchaseItem::productId).notNull().index().json(),
          db::col("product_name", &PurchaseItem::productName).notNull().json(),
          db::col("variant_id", &PurchaseItem::variantId).json(JsonMode::OmitEmpty),
          db::col("variant_name", &PurchaseItem::variantName).json(JsonMode::OmitEmpty),
          db::col("quantity", &PurchaseItem::quantity).notNull().defaultValue(0.0).json(),
          db::col("unit_price", &PurchaseItem::unitPrice).notNull().defaultValue(0).json(),
          db::col("tax_rate", &PurchaseItem::taxRate).notNull().defaultValue(0.0).json(),
          db::col("tax_amount", &PurchaseItem::taxAmount).notNull().defaultValue(0).json(),
          db::col("total", &PurchaseItem::total).notNull().defaultValue(0).json(),
          db::createdAt(&PurchaseItem::createdAt),
          db::updatedAt(&PurchaseItem::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&PurchaseItem::id)}};
  return t;
}

// A purchase number is unique within an account only: accounts 1 and 2 may both have "P-10", but
// account 1 can't have it twice. An insert that reuses a number fails in the database, so whoever
// picks numbers must be ready for that.
const db::Table<Purchase>& describe(db::Tag<Purchase>) {
  // The position numbers matter because created_at is declared last yet must end both list
  // indexes. The status index runs account, status, time: for account 7 and "pending" the matching
  // rows are one unbroken stretch in time order, read backwards for newest first. With time ahead
  // of status, the rows of other statuses would lie in between and have to be skipped. The other
  // index, account then time, serves the list that names no status.
  static const db::Table<Purchase> t{
      "purchases",
      "Purchase",
      {
          db::col("id", &Purchase::id).primaryKey().json(),
          db::col("license_id", &Purchase::licenseId)
              .notNull()
              .index()
              .unique("idx_license_purchase_no")
              .index("idx_purchase_license_created", 1)
              .index("idx_purchase_license_status_created", 1)
              .json(),
          db::col("purchase_no", &Purchase::purchaseNo).notNull().unique("idx_license_purchase_no").json(),
          db::col("vendor_id", &Purchase::vendorId).notNull().index().json(),
          db::col("vendor_name", &Purchase::vendorName).notNull().json(),
          db::col("subtotal", &Purchase::subtotal).notNull().defaultValue(0).json(),
          db::col("tax_rate", &Purchase::taxRate).notNull().defaultValue(0.0).json(),
          db::col("tax_amount", &Purchase::taxAmount).notNull().defaultValue(0).json(),
          db::col("total_amount", &Purchase::totalAmount).notNull().defaultValue(0).json(),
          db::col("notes", &Purchase::notes).json(),
          // The list of one status reads newest first too, a page at a time.
          db::col("status", &Purchase::status)
              .notNull()
              .defaultValue(PurchaseStatus::Pending)
              .index()
              .index("idx_purchase_license_status_created", 2)
              .json(),
          db::col("received_at", &Purchase::receivedAt).json(),
          db::col("created_by", &Purchase::createdBy).json(),
          db::belongsTo("Vendor", &Purchase::vendor, "vendor_id").json(JsonMode::OmitEmpty),
          db::hasMany("Items", &Purchase::items, "purchase_id").json(),
          // The purchase list reads newest first, a page at a time.
          db::createdAt(&Purchase::createdAt)
              .index("idx_purchase_license_created", 2)
              .index("idx_purchase_license_status_created", 3),
          db::updatedAt(&Purchase::updatedAt),
          db::softDelete(&Purchase::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Purchase::id)}};
  return t;
}

// The check accepts an amount of 0 and refuses -1, so money coming back can't be booked as a
// negative expense. The shift, the supplier and the payer may each be absent, and an absent one is
// left out of the JSON. Unlike Supplier and Purchase, this table has no deleted_at column, so a
// removed expense leaves no marked row behind.
const db::Table<Expense>& describe(db::Tag<Expense>) {
  // The PaidByStaff relation goes through the column paid_by, which therefore holds a staff id and
  // not a name. The default "cash" is wrapped in std::string to have the type of the paymentSource
  // field.
  static const db::Table<Expense> t{
      "expenses",
      "Expense",
      {
          db::col("id", &Expense::id).primaryKey().json(),
          db::col("license_id", &Expense::licenseId).notNull().index("idx_expense_license_date").json(),
          db::col("shift_id", &Expense::shiftId).index().json(JsonMode::OmitEmpty),
          db::col("category", &Expense::category).notNull().index().json(),
          db::col("description", &Expense::description).notNull().json(),
          db::col("amount", &Expense::amount).notNull().check("amount >= 0").json(),
          db::col("supplier_id", &Expense::supplierId).index().json(JsonMode::OmitEmpty),
          db::col("invoice_ref", &Expense::invoiceRef).json(JsonMode::OmitEmpty),
          db::col("expense_date", &Expense::expenseDate).notNull().index("idx_expense_license_date").json(),
          db::col("payment_source", &Expense::paymentSource).notNull().defaultValue(std::string("cash")).index().json(),
          db::col("paid_at", &Expense::paidAt).json(JsonMode::OmitEmpty),
          db::col("paid_by", &Expense::paidBy).json(JsonMode::OmitEmpty),
          db::col("attachments", &Expense::attachments).json(JsonMode::OmitEmpty),
          db::belongsTo("Supplier", &Expense::supplier, "supplier_id").json(JsonMode::OmitEmpty),
          db::belongsTo("Shift", &Expense::shift, "shift_id").json(JsonMode::OmitEmpty),
          db::belongsTo("PaidByStaff", &Expense::paidByStaff, "paid_by").json(JsonMode::OmitEmpty),
          db::createdAt(&Expense::createdAt),
          db::updatedAt(&Expense::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Expense::id)}};
  return t;
}

}  // namespace norvale::model

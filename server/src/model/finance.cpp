#include "model/finance.h"

namespace norvale::model {

using db::JsonMode;

const db::Table<Supplier>& describe(db::Tag<Supplier>) {
  static const db::Table<Supplier> t{
      "suppliers",
      "Supplier",
      {
          db::col("id", &Supplier::id).primaryKey().json("id"),
          db::col("license_id", &Supplier::licenseId).notNull().index().json("licenseId"),
          db::col("name", &Supplier::name).notNull().json("name"),
          db::col("contact_name", &Supplier::contactName).json("contactName", JsonMode::OmitEmpty),
          db::col("phone", &Supplier::phone).json("phone"),
          db::col("email", &Supplier::email).json("email", JsonMode::OmitEmpty),
          db::col("address", &Supplier::address).json("address", JsonMode::OmitEmpty),
          db::col("tax_number", &Supplier::taxNumber).json("taxNumber", JsonMode::OmitEmpty),
          db::col("payment_terms", &Supplier::paymentTerms).json("paymentTerms", JsonMode::OmitEmpty),
          db::col("notes", &Supplier::notes).json("notes", JsonMode::OmitEmpty),
          db::col("is_active", &Supplier::isActive).defaultValue(true).index().json("isActive"),
          db::createdAt(&Supplier::createdAt),
          db::updatedAt(&Supplier::updatedAt),
          db::softDelete(&Supplier::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Supplier::id)}};
  return t;
}

const db::Table<PurchaseItem>& describe(db::Tag<PurchaseItem>) {
  static const db::Table<PurchaseItem> t{
      "purchase_items",
      "PurchaseItem",
      {
          db::col("id", &PurchaseItem::id).primaryKey().json("id"),
          db::col("purchase_id", &PurchaseItem::purchaseId).notNull().index().json("purchaseId"),
          db::col("product_id", &PurchaseItem::productId).notNull().index().json("productId"),
          db::col("product_name", &PurchaseItem::productName).notNull().json("productName"),
          db::col("quantity", &PurchaseItem::quantity).notNull().defaultValue(0.0).json("quantity"),
          db::col("unit_price", &PurchaseItem::unitPrice).notNull().defaultValue(0).json("unitPrice"),
          db::col("tax_rate", &PurchaseItem::taxRate).notNull().defaultValue(0.0).json("taxRate"),
          db::col("tax_amount", &PurchaseItem::taxAmount).notNull().defaultValue(0).json("taxAmount"),
          db::col("total", &PurchaseItem::total).notNull().defaultValue(0).json("total"),
          db::createdAt(&PurchaseItem::createdAt),
          db::updatedAt(&PurchaseItem::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&PurchaseItem::id)}};
  return t;
}

const db::Table<Purchase>& describe(db::Tag<Purchase>) {
  static const db::Table<Purchase> t{
      "purchases",
      "Purchase",
      {
          db::col("id", &Purchase::id).primaryKey().json("id"),
          db::col("license_id", &Purchase::licenseId)
              .notNull()
              .index()
              .unique("idx_license_purchase_no")
              .json("licenseId"),
          db::col("purchase_no", &Purchase::purchaseNo).notNull().unique("idx_license_purchase_no").json("purchaseNo"),
          db::col("vendor_id", &Purchase::vendorId).notNull().index().json("vendorId"),
          db::col("vendor_name", &Purchase::vendorName).notNull().json("vendorName"),
          db::col("subtotal", &Purchase::subtotal).notNull().defaultValue(0).json("subtotal"),
          db::col("tax_rate", &Purchase::taxRate).notNull().defaultValue(0.0).json("taxRate"),
          db::col("tax_amount", &Purchase::taxAmount).notNull().defaultValue(0).json("taxAmount"),
          db::col("total_amount", &Purchase::totalAmount).notNull().defaultValue(0).json("totalAmount"),
          db::col("notes", &Purchase::notes).json("notes"),
          db::col("status", &Purchase::status).notNull().defaultValue(std::string("pending")).index().json("status"),
          db::col("received_at", &Purchase::receivedAt).json("receivedAt"),
          db::col("created_by", &Purchase::createdBy).json("createdBy"),
          db::belongsTo("Vendor", &Purchase::vendor, "vendor_id").json("vendor", JsonMode::OmitEmpty),
          db::hasMany("Items", &Purchase::items, "purchase_id").json("items"),
          db::createdAt(&Purchase::createdAt),
          db::updatedAt(&Purchase::updatedAt),
          db::softDelete(&Purchase::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Purchase::id)}};
  return t;
}

const db::Table<Expense>& describe(db::Tag<Expense>) {
  static const db::Table<Expense> t{
      "expenses",
      "Expense",
      {
          db::col("id", &Expense::id).primaryKey().json("id"),
          db::col("license_id", &Expense::licenseId).notNull().index("idx_expense_license_date").json("licenseId"),
          db::col("shift_id", &Expense::shiftId).index().json("shiftId", JsonMode::OmitEmpty),
          db::col("category", &Expense::category).notNull().index().json("category"),
          db::col("description", &Expense::description).notNull().json("description"),
          db::col("amount", &Expense::amount).notNull().check("amount >= 0").json("amount"),
          db::col("supplier_id", &Expense::supplierId).index().json("supplierId", JsonMode::OmitEmpty),
          db::col("invoice_ref", &Expense::invoiceRef).json("invoiceRef", JsonMode::OmitEmpty),
          db::col("expense_date", &Expense::expenseDate)
              .notNull()
              .index("idx_expense_license_date")
              .json("expenseDate"),
          db::col("payment_source", &Expense::paymentSource)
              .notNull()
              .defaultValue(std::string("cash"))
              .index()
              .json("paymentSource"),
          db::col("paid_at", &Expense::paidAt).json("paidAt", JsonMode::OmitEmpty),
          db::col("paid_by", &Expense::paidBy).json("paidBy", JsonMode::OmitEmpty),
          db::col("attachments", &Expense::attachments).json("attachments", JsonMode::OmitEmpty),
          db::belongsTo("Supplier", &Expense::supplier, "supplier_id").json("supplier", JsonMode::OmitEmpty),
          db::belongsTo("Shift", &Expense::shift, "shift_id").json("shift", JsonMode::OmitEmpty),
          db::belongsTo("PaidByStaff", &Expense::paidByStaff, "paid_by").json("paidByStaff", JsonMode::OmitEmpty),
          db::createdAt(&Expense::createdAt),
          db::updatedAt(&Expense::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Expense::id)}};
  return t;
}

}  // namespace norvale::model

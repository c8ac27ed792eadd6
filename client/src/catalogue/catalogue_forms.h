#pragma once
// The forms the products screen opens, each through one function that returns at once.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

using ProductSaved = std::function<void(const POSProduct&)>;
using ProductDeleted = std::function<void(const QString& productId)>;
using CategorySaved = std::function<void(const POSCategory&)>;
using CategoryDeleted = std::function<void()>;
// Awaited by the import after a successful upload (the products screen reloads its lists).
using AfterImport = std::function<QCoro::Task<void>()>;

// The add-product form in a side sheet titled "Add Product"; without the create permission an
// orange refusal instead.
void addProduct(const QList<POSCategory>& categories, ProductSaved afterSave,
                const std::optional<QString>& selectedCategoryId);

// The product editor in a side sheet half the window wide, titled "Edit Product".
void editProduct(const QList<POSCategory>& categories, ProductSaved onUpdate, ProductDeleted onDelete,
                 const POSProduct& product);

// The category form in a dialog: empty, or filled from a category (with its deletion).
void showAddCategory(CategorySaved afterSave);
void showEditCategory(const POSCategory& category, CategorySaved afterSave, CategoryDeleted afterDelete);

// The spreadsheet import in a dialog; without the import permission an orange refusal instead.
void showImportProductsDialog(AfterImport afterImport);

}  // namespace norvale

// The products the sale grid shows: a section's list, whole or narrowed to the rows a search kept.
#include "billing/sale_grid_model.h"

#include "billing/product_lookup.h"

namespace norvale {

// Swaps the products and the row mapping inside one reset, so a view never pairs new products with
// old rows. Pointers handed out by productAt point into products_ and must not be kept across this
// call.
void SaleGridModel::setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows) {
  beginResetModel();
  products_ = std::move(products);
  rows_ = std::move(rows);
  endResetModel();
}

const POSProduct* SaleGridModel::productAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  // With rows {2, -1, 0}, row 0 gives product 2, row 1 gives nullptr and row 2 gives product 0;
  // without a mapping the row is itself the index.
  const qsizetype at = rows_ ? (*rows_)[row] : row;
  return at >= 0 && at < products_.size() ? &products_[at] : nullptr;
}

QList<POSProduct> SaleGridModel::shown() const {
  if (!rows_) return products_;
  QList<POSProduct> out;
  out.reserve(rows_->size());
  for (const qsizetype i : *rows_) {
    if (i >= 0) out.append(products_[i]);
  }
  return out;
}

int SaleGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Empty places count as rows so that they hold their cell: {2, -1, 0} makes 3 rows, while
  // shown() gives 2 products.
  return static_cast<int>(rows_ ? rows_->size() : products_.size());
}

QVariant SaleGridModel::data(const QModelIndex& index, int role) const {
  const POSProduct* product = index.isValid() ? productAt(index.row()) : nullptr;
  if (!product) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return product->name;
    case PriceRole:
      return displayPrice(*product);
    case VariantCountRole:
      return static_cast<int>(product->productVariants.size());
    case ImageRole:
      return product->resolvedImageUrl();
    default:
      return {};
  }
}

Qt::ItemFlags SaleGridModel::flags(const QModelIndex& index) const {
  // An empty place takes no hover, selection or tap.
  if (!index.isValid() || !productAt(index.row())) return Qt::NoItemFlags;
  return QAbstractListModel::flags(index);
}

}  // namespace norvale

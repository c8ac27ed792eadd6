// The products the sale grid shows: a section's list, whole or narrowed to the rows a search kept.
#include "billing/sale_grid_model.h"

#include "billing/product_lookup.h"

namespace norvale {

void SaleGridModel::setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows) {
  beginResetModel();
  products_ = std::move(products);
  rows_ = std::move(rows);
  endResetModel();
}

const POSProduct& SaleGridModel::productAt(int row) const {
  return rows_ ? products_[(*rows_)[row]] : products_[row];
}

QList<POSProduct> SaleGridModel::shown() const {
  if (!rows_) return products_;
  QList<POSProduct> out;
  out.reserve(rows_->size());
  for (const qsizetype i : *rows_) out.append(products_[i]);
  return out;
}

int SaleGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(rows_ ? rows_->size() : products_.size());
}

QVariant SaleGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const POSProduct& product = productAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return product.name;
    case PriceRole:
      return displayPrice(product);
    case VariantCountRole:
      return static_cast<int>(product.productVariants.size());
    case ImageRole:
      return product.resolvedImageUrl();
    default:
      return {};
  }
}

}  // namespace norvale

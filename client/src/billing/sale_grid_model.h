// The products the sale grid shows: a section's list, whole or narrowed to the rows a search kept.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

class SaleGridModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // What the tile painter reads of a product.
  enum Roles { NameRole = Qt::UserRole + 1, PriceRole, VariantCountRole, ImageRole };

  using QAbstractListModel::QAbstractListModel;
  // Shows `products`: all of them, or only those at `rows` (in that order).
  void setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows = std::nullopt);
  const POSProduct& productAt(int row) const;
  QList<POSProduct> shown() const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<POSProduct> products_;
  std::optional<QList<qsizetype>> rows_;
};

}  // namespace norvale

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
  // Shows `products`: all of them, or only those at `rows` (in that order). A row of -1 is an
  // empty place: it keeps its cell in the grid, shows nothing and sells nothing.
  void setProducts(QList<POSProduct> products, std::optional<QList<qsizetype>> rows = std::nullopt);
  // The product of a row; none for an empty place.
  const POSProduct* productAt(int row) const;
  // The products shown, in order, without the empty places.
  QList<POSProduct> shown() const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<POSProduct> products_;
  std::optional<QList<qsizetype>> rows_;
};

}  // namespace norvale

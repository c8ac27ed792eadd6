#pragma once
// The customers of a list screen as a model, and the delegate that paints them, so that a list
// of thousands costs only the rows in sight: the customers screen's chips (a letter badge, the
// name and the phone) and the credits page's cards (name, phone and the balance due).

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "core/records/catalogue_records.h"

namespace norvale {

class CustomerListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(customers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;

  const QList<POSCustomer>& customers() const { return customers_; }
  const POSCustomer* at(int row) const;
  // The row of the customer with this id, or -1.
  int rowOf(const QString& id) const;
  void reset(QList<POSCustomer> customers);
  void append(const QList<POSCustomer>& customers);
  void prepend(const POSCustomer& customer);
  // The held customer with the same id replaced by `customer`; false when none is held.
  bool replace(const POSCustomer& customer);

 private:
  QList<POSCustomer> customers_;
};

class CustomerCardDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum class Look { Chip, Credit };
  explicit CustomerCardDelegate(Look look, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Look look_;
};

// A wrapping grid of the model's customers painted with `look`; a tap emits `clicked`.
QListView* customerGrid(CustomerListModel* model, CustomerCardDelegate::Look look, QWidget* parent = nullptr);

}  // namespace norvale

// The list dialogs the purchase editor picks from: vendors and products, rows made as they scroll in.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "backoffice/purchase_records.h"
#include "core/records/catalogue_records.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/surfaces.h"
#include "shell/navigator.h"

namespace norvale::purchase_lists {

// Makes the rows of a list dialog: those that fill it at once, the rest a batch per turn of the
// event loop, so that a list of a thousand vendors opens without holding the window. It lives on
// the list's holder, so no batch runs once the dialog is gone. A row closes the dialog's route
// with its index.
class RowFeeder : public QObject {
 public:
  static constexpr int kFirstRows = 20;
  static constexpr int kRowsPerTurn = 10;

  RowFeeder(QWidget* holder, QVBoxLayout* list, int count, std::function<QWidget*(int)> makeRow)
      : QObject(holder), list_(list), count_(count), makeRow_(std::move(makeRow)) {
    add(kFirstRows);
  }
  void setRoute(Route* route) {
    route_ = route;
    if (made_ < count_) QTimer::singleShot(0, this, &RowFeeder::nextBatch);
  }

 private:
  void add(int rows) {
    const int end = std::min(count_, made_ + rows);
    for (; made_ < end; ++made_) {
      QWidget* row = makeRow_(made_);
      if (auto* tap = qobject_cast<TapFrame*>(row)) {
        tap->setOnTap([this, i = made_] { Navigator::instance().close(route_, i); });
      }
      list_->insertWidget(made_, row);  // above the closing stretch
    }
  }
  void nextBatch() {
    add(kRowsPerTurn);
    if (made_ < count_) QTimer::singleShot(0, this, &RowFeeder::nextBatch);
  }

  QVBoxLayout* list_;
  const int count_;
  std::function<QWidget*(int)> makeRow_;
  QPointer<Route> route_;
  int made_ = 0;
};

// Opens the list dialog; answers the chosen row's index, -1 when it was dismissed.
QCoro::Task<int> pickFromList(DialogFrame* dialog, RowFeeder* feeder);
// The vendors to pick from.
DialogFrame* vendorListBody(const QList<Vendor>& vendors, RowFeeder** feeder);
// The products to pick from, each with its cost.
DialogFrame* productListBody(const QList<POSProduct>& products, RowFeeder** feeder);

}  // namespace norvale::purchase_lists

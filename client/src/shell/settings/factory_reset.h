#pragma once
// The page of data-reset actions in the settings hub. Business data (products, sales,
// customers) lives on the server and is not deleted from here; the page clears what this device
// keeps of it (the reports box) where a tile says so, and every message says what was done.

#include <qcoro/qcorotask.h>

#include <QWidget>

namespace norvale {

class FactoryReset : public QWidget {
  Q_OBJECT

 public:
  explicit FactoryReset(QWidget* parent = nullptr);

 private:
  void resetProducts();
  QCoro::Task<void> resetSales();
  void resetCustomers();
  QCoro::Task<void> factoryReset();
};

}  // namespace norvale

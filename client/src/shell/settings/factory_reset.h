#pragma once
// The page of data-reset actions in the settings hub. Business data (products, sales,
// customers) lives on the server and is not deleted from here; the page clears what this device
// keeps of it (the reports box) where a tile says so, and every message says what was done.

#include <QWidget>

namespace norvale {

class FactoryReset : public QWidget {
  Q_OBJECT

 public:
  explicit FactoryReset(QWidget* parent = nullptr);

 private:
  void resetProducts();
  void resetSales();
  void resetCustomers();
  void factoryReset();
};

}  // namespace norvale

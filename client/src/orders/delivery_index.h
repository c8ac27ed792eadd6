// Delivery management: the open orders, the day's history and the drivers, each in its own tab.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "orders/active_orders_tab.h"
#include "orders/delivery_history_tab.h"
#include "orders/delivery_orders.h"
#include "orders/delivery_persons_tab.h"

class QTabBar;
class QVBoxLayout;

namespace norvale {

class DeliveryIndex : public QWidget {
  Q_OBJECT

 public:
  explicit DeliveryIndex(QWidget* parent = nullptr);
  QTabBar* tabs() const { return tabs_; }
  QWidget* currentTab() const { return current_; }
  void selectTab(int index);

 private:
  QTabBar* tabs_ = nullptr;
  QVBoxLayout* holder_ = nullptr;
  QPointer<QWidget> current_;
};

}  // namespace norvale

// The actions of one table over the window: its current order, a new order, its status.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "core/records/table_records.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QPushButton;

namespace norvale {

class Route;

using OpenTableOrder = std::function<void(const TableOrder&)>;

// The actions of one table, over the window: its current order (resume in billing, close),
// "New Order", "Mark Available", "Reserve Table".
class TableActionsDialog : public DialogFrame {
  Q_OBJECT

 public:
  TableActionsDialog(RestaurantTable table, OpenTableOrder onOpenOrder, QWidget* parent = nullptr);

  QPushButton* newOrderButton() const { return newOrder_; }
  QPushButton* markAvailableButton() const { return markAvailable_; }  // null when not offered
  QPushButton* reserveButton() const { return reserve_; }              // null when not offered
  QPushButton* openOrderButton() const { return openOrder_; }          // null without a current order
  QPushButton* closeOrderButton() const { return closeOrder_; }        // null without a current order
  QString orderStatusText() const;                                     // "ACTIVE", "COMPLETED", "NOT ON THIS DEVICE"

  // "New Order": a shadow order on this table, the table marked occupied, billing opened.
  QCoro::Task<void> startNewOrder();
  // Asks, then frees the table and closes the shadow (the order itself stays open on the server).
  QCoro::Task<void> confirmCloseOrder();

 private:
  RestaurantTable table_;
  OpenTableOrder onOpenOrder_;
  QPushButton* newOrder_ = nullptr;
  QPushButton* markAvailable_ = nullptr;
  QPushButton* reserve_ = nullptr;
  QPushButton* openOrder_ = nullptr;
  QPushButton* closeOrder_ = nullptr;
  QLabel* orderStatus_ = nullptr;
};

}  // namespace norvale

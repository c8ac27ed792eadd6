// The open delivery and takeaway orders of this device: details, a driver, finishing with payment.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "core/records/table_records.h"
#include "core/session/app_user.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class Route;

// The open delivery and takeaway orders held as shadows on this device: assign a driver, finish
// an order with its cash payment.
class ActiveOrdersTab : public QWidget {
  Q_OBJECT

 public:
  explicit ActiveOrdersTab(QWidget* parent = nullptr);
  // The shadows shown, newest first.
  const QList<TableOrder>& shown() const { return shown_; }
  // The server's open orders are being read.
  bool isLoading() const { return loading_; }
  QWidget* cardOf(const QString& orderId) const;

  Route* showOrderDetails(const TableOrder& shadow);
  Route* assignDriver(const TableOrder& shadow);
  // Asks how the customer paid, then records the order's full amount as that payment.
  Route* markAsDelivered(const TableOrder& shadow);

 private:
  void rebuild();

  bool loading_ = false;
  QList<TableOrder> shown_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  QList<QPair<QString, QWidget*>> cards_;
};

}  // namespace norvale

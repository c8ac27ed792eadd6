// The day's delivery history, with the settlement marks kept on this device.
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

// The day's delivery history with settlement marks kept on the device.
class DeliveryHistoryTab : public QWidget {
  Q_OBJECT

 public:
  explicit DeliveryHistoryTab(QWidget* parent = nullptr);
  QDate selectedDay() const { return day_; }
  void setSelectedDay(const QDate& day);
  const QList<TableOrder>& shown() const { return shown_; }
  // The four figures as shown: total orders, total amount, settled, pending.
  QStringList stats() const { return stats_; }
  // The settlement strip of an order, or null.
  QPushButton* settleButton(const QString& orderId) const;
  Route* showDatePicker();

 private:
  void rebuild();

  bool loading_ = false;
  QDate day_;
  QList<TableOrder> shown_;
  QStringList stats_;
  QLabel* dayLabel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  QList<QPair<QString, QPushButton*>> settle_;
};

}  // namespace norvale

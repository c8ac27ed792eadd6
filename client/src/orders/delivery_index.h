#pragma once
// Delivery management: the open delivery and takeaway orders held as shadows on this device
// (assign a driver, finish an order with its cash payment), the day's delivery history with
// settlement marks kept on the device, and the staff who deliver.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "core/records/table_records.h"
#include "core/session/app_user.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace norvale {

class Route;

// "#" and the last four characters of an order id (the whole id when shorter).
QString shortOrderLabel(const QString& id);
// "#" and the order's number as every other screen shows it; for a shadow the server has not
// numbered, the short label of its id.
QString shadowOrderLabel(const TableOrder& shadow);
// The methods a finished delivery can be paid with, as the checkout offers them.
QList<QPair<QString, PaymentMethod>> deliveryPaymentMethods();
// The discount a finished order is sent with: the shadow's, at most its items' subtotal plus tax.
double cappedDiscount(const TableOrder& shadow);

class ActiveOrdersTab : public QWidget {
  Q_OBJECT

 public:
  explicit ActiveOrdersTab(QWidget* parent = nullptr);
  // The shadows shown, newest first.
  const QList<TableOrder>& shown() const { return shown_; }
  QWidget* cardOf(const QString& orderId) const;

  Route* showOrderDetails(const TableOrder& shadow);
  Route* assignDriver(const TableOrder& shadow);
  // Asks how the customer paid, then records the order's full amount as that payment.
  Route* markAsDelivered(const TableOrder& shadow);

 private:
  void rebuild();

  QList<TableOrder> shown_;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  QList<QPair<QString, QWidget*>> cards_;
};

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

  QDate day_;
  QList<TableOrder> shown_;
  QStringList stats_;
  QLabel* dayLabel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
  QList<QPair<QString, QPushButton*>> settle_;
};

class DeliveryPersonsTab : public QWidget {
  Q_OBJECT

 public:
  explicit DeliveryPersonsTab(QWidget* parent = nullptr);
  QCoro::Task<void> loadDrivers();
  bool isLoading() const { return loading_; }
  const QList<AppUser>& drivers() const { return drivers_; }

 private:
  void render();

  QList<AppUser> drivers_;
  bool loading_ = true;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> content_;
};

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

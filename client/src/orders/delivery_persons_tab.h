// The staff who deliver, as the device's staff list holds them.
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

// The staff who deliver.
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

}  // namespace norvale

// The sale screen: the cart of the sale being rung up, its layout, its actions and barcode scans.
#pragma once
// It owns the cart, loads the catalogue, picks the layout from the configuration, hands it the
// cart and the twelve actions, and turns barcode scans into cart lines. Every change of the cart
// is made here.

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QJsonObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "billing/billing_layout.h"
#include "billing/variant_dialog.h"

class QHBoxLayout;

namespace norvale {

struct ShellScreenContext;
class BarcodeWedge;

class Billing : public QWidget {
  Q_OBJECT
 public:
  explicit Billing(const ShellScreenContext& context, QWidget* parent = nullptr);
  ~Billing() override;

  BillingLayoutId layoutId() const { return definition_.id; }
  // On sign-out: an empty cart, on the device and on every sale screen, forgets the order type
  // its member chose.
  static void forgetMemberChoices();
  // The current cart as the layouts see it, with the actions bound to this screen.
  BillingLayoutScope scope() const;
  const QList<OrderItemModel>& items() const { return items_; }
  const QList<POSProduct>& products() const { return products_; }
  bool isDrawerOpen() const { return drawerOpen_; }
  BarcodeWedge* wedge() const { return wedge_; }
  BillingLayoutView* mainView() const { return mainView_.get(); }
  BillingLayoutView* drawerView() const { return drawerView_.get(); }

  // The actions.
  QCoro::Task<void> addProduct(POSProduct product);
  void setQuantity(const QString& lineId, double quantity);
  void setPrice(const QString& lineId, double price);
  void replaceLine(const QString& lineId, const OrderItemModel& line);
  void addLine(const OrderItemModel& line);
  void removeLine(const QString& lineId);
  void clearOrder();
  void selectCustomer();
  QCoro::Task<void> editNotes();
  void selectTable();
  void setOrderType(OrderType type);
  void checkout();

  // Set by the pickers.
  void setCustomer(const std::optional<POSCustomer>& customer);
  void setTable(const std::optional<RestaurantTable>& table);
  void setNotes(const QString& notes);
  void setDiscount(double discount);

  // The cart as it is kept on the device between screens and across a restart of the client.
  static constexpr const char* kSavedCartKey = "billingCart";
  QJsonObject cartToJson() const;
  void restoreCart(const QJsonObject& saved);

  // A scanned code: the first product whose metadata barcode equals it is added.
  void handleScan(const QString& code);

  QCoro::Task<void> loadProducts();

 signals:
  void cartChanged();
  void productsLoaded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QCoro::Task<void> loadInitialState();
  void setItems(QList<OrderItemModel> items);
  void changed();
  void applyDrawerWidth();

  std::optional<TableOrder> tableOrder_;
  std::optional<OrderModel> order_;
  std::function<void()> onTableOrderLoaded_;
  std::function<void()> onOrderLoaded_;

  QList<OrderItemModel> items_;
  QList<POSProduct> products_;
  QHash<QString, qsizetype> barcodeIndex_;
  std::optional<QString> localOrderId_;
  std::optional<QString> serverOrderId_;
  std::optional<RestaurantTable> table_;
  std::optional<POSCustomer> customer_;
  QString notes_;
  OrderType orderType_ = OrderType::dineIn;
  std::optional<QString> deliveryPersonId_;
  double discount_ = 0;
  double paidAmount_ = 0;
  double storedTotal_ = 0;  // the edited stored order's total when it was opened
  bool drawerOpen_ = false;
  qsizetype previousCount_ = 0;
  quint64 changes_ = 0;  // how many times the views were shown the cart
  QString idempotencyKey_;
  bool restoring_ = false;

  BillingLayoutDefinition definition_;
  std::unique_ptr<BillingLayoutView> mainView_;
  std::unique_ptr<BillingLayoutView> drawerView_;
  QHBoxLayout* row_ = nullptr;
  BarcodeWedge* wedge_ = nullptr;
};

// Registers the billing screen with the main shell.
void registerBillingScreens();

}  // namespace norvale

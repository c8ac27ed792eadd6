#pragma once
// The meeting point of the billing screen and its layouts. The screen owns the cart; a layout is
// handed a scope (a read-only view of the cart and twelve callbacks) and changes the cart only
// through the callbacks, which always act on the screen's current cart.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"
#include "core/records/table_records.h"

class QWidget;

namespace norvale {

enum class BillingLayoutId { classic, cafeteriaDrawer };

// The cart as a layout sees it.
struct BillingLayoutData {
  QList<OrderItemModel> items;
  QList<POSProduct> products;
  std::optional<RestaurantTable> selectedTable;
  std::optional<POSCustomer> customer;
  QString notes;
  OrderType orderType = OrderType::dineIn;
  std::optional<QString> orderId;     // local shadow being resumed
  std::optional<QString> apiOrderId;  // server order being edited
  std::optional<QString> deliveryPersonId;
  double discount = 0;  // minor units
  // One key per sale, made when the sale starts and kept until the cart is cleared, so that a
  // retried creation of the same sale never stores a second order.
  QString idempotencyKey;
  // What the stored order being edited has been paid already, and its total when it was
  // opened (minor units).
  double paidAmount = 0;
  double storedTotal = 0;
};

struct BillingLayoutActions {
  std::function<void(const POSProduct&)> addProduct;
  std::function<void(const QString& lineId, double quantity)> setQuantity;
  std::function<void(const QString& lineId, double price)> setPrice;
  std::function<void(const QString& lineId, const OrderItemModel& line)> replaceLine;
  std::function<void(const OrderItemModel& line)> addLine;
  std::function<void(const QString& lineId)> removeLine;
  std::function<void()> clearOrder;
  std::function<void()> selectCustomer;
  std::function<void()> editNotes;
  std::function<void()> selectTable;
  std::function<void(OrderType)> setOrderType;
  std::function<void()> checkout;
  // The classic layout keeps its own customer and discount in its summary and reports them
  // here, so that the cart keeps them too.
  std::function<void(const std::optional<POSCustomer>&)> setCustomer;
  std::function<void(double discount)> setDiscount;
};

struct BillingLayoutScope {
  BillingLayoutData data;
  BillingLayoutActions actions;
};

// A layout view: built once by the screen, then shown each new scope of the cart.
class BillingLayoutView {
 public:
  virtual ~BillingLayoutView() = default;
  virtual QWidget* widget() = 0;
  virtual void showScope(const BillingLayoutScope& scope) = 0;
};

struct BillingLayoutDefinition {
  BillingLayoutId id = BillingLayoutId::classic;
  bool fullBleed = false;
  // The layout's main view.
  std::function<BillingLayoutView*(const BillingLayoutScope&, bool drawerOpen)> builder;
  // The cart drawer stacked over the main view; none for the classic layout.
  std::function<BillingLayoutView*(const BillingLayoutScope&, bool drawerOpen, std::function<void()> toggleDrawer)>
      drawerBuilder;
};

class BillingLayoutResolver {
 public:
  // "cafeteria" and "cafeteria_drawer" give the cafeteria layout, "classic" the classic one
  // (exact, case-sensitive); anything else follows the shop: cafés and restaurants get the
  // cafeteria layout, other shops the classic one.
  static BillingLayoutId resolveId(const QString& layoutType, const QString& shopType);
  static BillingLayoutDefinition resolve(const QString& layoutType, const QString& shopType);
};

}  // namespace norvale

#pragma once
// The classic billing layout: the most-ordered products and a product search on the left, the
// bill table and its summary (totals, discount, order type, customer, "Save Order" and
// "Checkout") on the right. The summary keeps its own order type, customer and discount; an
// order handed over from the orders screen starts the summary from that order and is saved as an
// update of it.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "billing/billing_layout.h"
#include "core/cart/cart_pricing.h"
#include "core/cart/sale_figures.h"
#include "core/session/app_user.h"

class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace norvale {

class FigureRowButton;

BillingLayoutView* makeClassicLayout(const BillingLayoutScope& scope);

class ClassicLayout : public QWidget, public BillingLayoutView {
  Q_OBJECT
 public:
  explicit ClassicLayout(const BillingLayoutScope& scope, QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  void showScope(const BillingLayoutScope& scope) override;

  OrderType orderType() const { return orderType_; }
  void setOrderType(OrderType type);
  void setCustomer(const std::optional<POSCustomer>& customer);
  void setDiscount(double discount);
  CartTotals totals() const;
  double subtotal() const;
  double tax() const;
  double effectiveDiscount() const;
  double total() const;
  // The totals as the summary shows them.
  SaleFigures figures() const;
  QTableWidget* table() const { return table_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* checkoutButton() const { return checkoutButton_; }

  // The products of the most-ordered list, in the order shown.
  const QStringList& mostOrderedIds() const { return mostOrderedIds_; }

  QCoro::Task<void> saveOrder();
  QCoro::Task<void> processSave(std::optional<AppUser> person, bool print);
  void checkout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildProducts();
  QWidget* buildSummary();
  QCoro::Task<void> loadMostOrdered(bool rerank = false);
  void renderTable();
  // Fits the bill table's columns to its width.
  void fitColumns();
  void renderSummary();
  void finishSale();
  // What the screen does once its sale is stored (saved, or checked out): the cart and the
  // summary start the next sale.
  std::function<void()> endOfSale();

  BillingLayoutScope scope_;
  OrderType orderType_ = OrderType::dineIn;
  std::optional<POSCustomer> customer_;
  double discount_ = 0;
  bool saving_ = false;
  bool fitting_ = false;
  QStringList mostOrderedIds_;
  QVBoxLayout* mostOrdered_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* emptyTable_ = nullptr;
  QWidget* itemsTotalRow_ = nullptr;
  QLabel* itemsTotalValue_ = nullptr;
  QLabel* subtotalValue_ = nullptr;
  QLabel* taxValue_ = nullptr;
  FigureRowButton* discountRow_ = nullptr;
  QLabel* totalValue_ = nullptr;
  QList<QPushButton*> typeChips_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* checkoutButton_ = nullptr;
  QPushButton* customerTile_ = nullptr;
};

}  // namespace norvale

// The cafeteria layout's cart panel: order type, cart lines, totals, order tiles, save and checkout.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "billing/billing_layout.h"
#include "core/cart/cart_pricing.h"
#include "core/cart/sale_figures.h"
#include "core/session/app_user.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace norvale {

// The cart panel's width: 34 % of the available width in a window wider than 1420, else 42 %,
// held between 360 and 500.
int cartDrawerPanelWidth(int windowWidth, int availableWidth);

// The cart panel with its own saving flag.
class CafeteriaCartDrawer : public QWidget, public BillingLayoutView {
  Q_OBJECT
 public:
  explicit CafeteriaCartDrawer(const BillingLayoutScope& scope, QWidget* parent = nullptr);
  ~CafeteriaCartDrawer() override;
  QWidget* widget() override { return this; }
  void showScope(const BillingLayoutScope& scope) override;

  bool isSaving() const { return saving_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* checkoutButton() const { return checkoutButton_; }
  // "Save Order" / "Update Order".
  QCoro::Task<void> saveOrder();
  QCoro::Task<void> processSave(std::optional<AppUser> person, bool print);

  CartTotals totals() const;
  double subtotal() const;
  double tax() const;
  double netPayable() const;
  // The totals as the panel shows them.
  SaleFigures figures() const;
  // The table tile: the shop's word for a table, and the chosen table's number.
  QPushButton* tableTile() const { return tiles_.value(2); }

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Keeps the panel's shadow, a sibling over the products' right edge, beside the panel.
  void placeShadow();
  void renderHeader();
  void renderLines();
  void renderTotals();
  // The table tile's text, cut short with an ellipsis where the tile is too narrow for it.
  void fitTableTile();
  void openQuantityDialog(const OrderItemModel& line);
  void openPriceDialog(const OrderItemModel& line);
  void openAddonPicker(const OrderItemModel& line, const POSProduct& product);

  BillingLayoutScope scope_;
  bool saving_ = false;
  std::optional<QString> lastShadowId_;
  QHBoxLayout* header_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  QWidget* linesHost_ = nullptr;
  QVBoxLayout* totals_ = nullptr;
  QWidget* totalsHost_ = nullptr;
  QList<QPushButton*> tiles_;
  QString tableTileText_;
  QPushButton* saveButton_ = nullptr;
  QPushButton* checkoutButton_ = nullptr;
  QPointer<QWidget> shadow_;
};

}  // namespace norvale

#pragma once
// The orders screen: a sidebar of five lists of the server's orders (active, by order type,
// paid) and the chosen list as a grid of order cards. A card opens the order details; an order
// that is not finalized can be handed back to billing for editing. Nothing is kept: every list
// is read from the server each time it is shown or refreshed.

#include <qcoro/qcorotask.h>

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/order_records.h"
#include "orders/order_chips.h"
#include "shell/controls/icons.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace norvale {

enum class OrdersTab { active, table, delivery, takeaway, sales };

using OrdersLoader = std::function<QCoro::Task<QList<OrderModel>>()>;
using OrderEditCallback = std::function<void(const OrderModel&)>;

// What a list is: its title (also the sidebar label), its empty-state title, its icon, how it
// loads and whether its orders may be edited.
struct OrdersTabSpec {
  QString title;
  QString emptyTitle;
  Icon icon;
  OrdersLoader loader;
  bool allowEdit = true;
};
OrdersTabSpec ordersTabSpec(OrdersTab tab);

// Grid columns for the width available to a list, and the cards' width-to-height ratio.
int ordersGridColumns(int width);
double ordersCardAspect(int columns);
// "1 order", "2 orders", "0 orders".
QString orderCountText(qsizetype count);

// One order: its type, number, context and total; chips for type, status, payment and table;
// time, cashier or driver, customer; "View" and, when offered, "Edit".
class OrderCard : public QFrame {
  Q_OBJECT

 public:
  OrderCard(OrderModel order, bool canEdit, std::function<void()> onEdit, QWidget* parent = nullptr);

  const OrderModel& order() const { return order_; }
  QPushButton* viewButton() const { return view_; }
  QPushButton* editButton() const { return edit_; }  // null when Edit is not offered
  // Opens the details and waits for them to close. What they change reaches the list through
  // the corrections themselves (see OrdersListView), not through this card, which a reload
  // may have replaced by then.
  QCoro::Task<void> view();

 private:
  OrderModel order_;
  std::function<void()> onEdit_;
  QPushButton* view_ = nullptr;
  QPushButton* edit_ = nullptr;
};

// The cards in a grid whose columns follow its width.
class OrdersGrid : public QWidget {
  Q_OBJECT

 public:
  explicit OrdersGrid(QWidget* parent = nullptr);
  void setCards(const QList<OrderCard*>& cards);
  const QList<OrderCard*>& cards() const { return cards_; }
  int columns() const { return columns_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  static int neededHeight(const OrderCard* card, int cardWidth);

  QList<OrderCard*> cards_;
  int columns_ = 1;
};

class OrdersListView : public QWidget {
  Q_OBJECT

 public:
  OrdersListView(QString listTitle, QString emptyTitle, OrdersLoader loader, OrderEditCallback onEdit, bool allowEdit,
                 QWidget* parent = nullptr);

  // Loads the list and sorts it newest first; an error keeps the orders held before.
  QCoro::Task<void> loadOrders();
  // Raises the refresh counter, which loads again. Also runs whenever the server has booked a
  // void or a refund from the order details, as soon as its answer arrives: the list then shows
  // the new state however the details were closed, and even while they are still open.
  void refresh();

  const QList<OrderModel>& orders() const { return orders_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& errorText() const { return error_; }
  int refreshCounter() const { return refreshCounter_; }
  QString countText() const;
  QToolButton* refreshButton() const { return refreshButton_; }
  OrdersGrid* grid() const { return grid_; }
  // The state shown in place of the grid (error or empty), or null.
  OrdersMessageState* messageState() const { return message_; }
  QScrollArea* scrollArea() const { return scroll_; }

 signals:
  void loadFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();

  QString title_;
  QString emptyTitle_;
  OrdersLoader loader_;
  OrderEditCallback onEdit_;
  bool allowEdit_;

  QList<OrderModel> orders_;
  bool loading_ = true;
  std::optional<QString> error_;
  int refreshCounter_ = 0;
  int pull_ = 0;  // accumulated wheel pull at the top of the grid

  QLabel* count_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* progressPage_ = nullptr;
  QWidget* messagePage_ = nullptr;
  QPointer<OrdersMessageState> message_;
  QScrollArea* scroll_ = nullptr;
  OrdersGrid* grid_ = nullptr;
};

class OrdersIndex : public QWidget {
  Q_OBJECT

 public:
  explicit OrdersIndex(OrderEditCallback onEdit, QWidget* parent = nullptr);

  OrdersTab selectedTab() const { return selected_; }
  void selectTab(OrdersTab tab);
  OrdersListView* currentList() const { return list_; }
  OrdersSidebarItem* sidebarItem(OrdersTab tab) const;

 private:
  OrderEditCallback onEdit_;
  OrdersTab selected_ = OrdersTab::active;
  QList<OrdersSidebarItem*> items_;  // in the order of OrdersTab
  QWidget* listHolder_ = nullptr;
  QPointer<OrdersListView> list_;
};

}  // namespace norvale

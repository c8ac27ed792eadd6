#pragma once
// The orders screen: a sidebar of five lists of the server's orders (active, by order type,
// paid, voided) and the chosen list as a grid of order cards. A card opens the order details; an
// order that is not finalized can be handed back to billing for editing. Nothing is kept: every
// list is read from the server each time it is shown or refreshed, a page at a time, newest
// first, the next page as the grid is scrolled near its end; only the cards in sight exist.

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/api/paging.h"
#include "core/records/order_records.h"
#include "orders/order_chips.h"
#include "shell/controls/icons.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace norvale {

enum class OrdersTab { active, table, delivery, takeaway, sales, voided };

// One page of a list, from the query of the page before (the first: limit and offset 0).
using OrdersLoader = std::function<QCoro::Task<PageResult<OrderModel>>(PageQuery)>;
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
// "1 order", "2 orders", "0 orders"; "30+ orders" while more are on the server.
QString orderCountText(qsizetype count, bool more = false);
// How many orders one read asks for: a screen of cards at the largest till, and some.
inline constexpr int kOrdersPageSize = 30;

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

// The orders held by a list, in the order shown.
class OrdersListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(orders_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  const QList<OrderModel>& orders() const { return orders_; }
  void reset(QList<OrderModel> orders);
  void append(const QList<OrderModel>& orders);

 private:
  QList<OrderModel> orders_;
};

// The cards of a model in a grid whose columns follow its width. Only the rows in sight (and
// one row either side) have a card; the others are only room in the scroll range, so that a
// list of any length costs the same to show.
class OrdersGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using CardFactory = std::function<OrderCard*(const OrderModel&)>;
  OrdersGrid(OrdersListModel* model, CardFactory factory, QWidget* parent = nullptr);

  // The cards that exist now, in the order of their rows.
  QList<OrderCard*> cards() const;
  int columns() const { return columns_; }
  int rowHeight() const { return rowHeight_; }

 signals:
  // The last card in sight is within a row of the end of what the model holds.
  void nearEnd();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void relayout();
  void place();

  OrdersListModel* model_;
  CardFactory factory_;
  QHash<int, OrderCard*> live_;
  int columns_ = 1;
  int cardWidth_ = 1;
  int rowHeight_ = 1;
  int laidOutWidth_ = -1;
  int barNeededAt_ = -1;  // the grid's width at which the cards last needed the scroll bar
};

class OrdersListView : public QWidget {
  Q_OBJECT

 public:
  OrdersListView(QString listTitle, QString emptyTitle, OrdersLoader loader, OrderEditCallback onEdit, bool allowEdit,
                 QWidget* parent = nullptr);

  // Loads the list's first page anew; an error keeps the orders held before.
  QCoro::Task<void> loadOrders();
  // Reads the page after those held, when there is one and no read is running; a failure
  // shows under the cards with "Retry".
  QCoro::Task<void> loadMore();
  // Raises the refresh counter, which loads again. Also runs whenever the server has booked a
  // void or a refund from the order details, as soon as its answer arrives: the list then shows
  // the new state however the details were closed, and even while they are still open.
  void refresh();

  const QList<OrderModel>& orders() const { return model_->orders(); }
  bool isLoading() const { return loading_; }
  bool isLoadingMore() const { return loadingMore_; }
  bool hasMore() const { return more_.has_value(); }
  // The failure of the last "more" read, shown under the cards.
  const std::optional<QString>& moreError() const { return moreError_; }
  QPushButton* moreRetryButton() const { return moreRetry_; }
  const std::optional<QString>& errorText() const { return error_; }
  int refreshCounter() const { return refreshCounter_; }
  QString countText() const;
  QToolButton* refreshButton() const { return refreshButton_; }
  OrdersGrid* grid() const { return grid_; }
  // The state shown in place of the grid (error or empty), or null.
  OrdersMessageState* messageState() const { return message_; }
  OrdersGrid* scrollArea() const { return grid_; }

 signals:
  void loadFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void renderFooter();

  QString title_;
  QString emptyTitle_;
  OrdersLoader loader_;
  OrderEditCallback onEdit_;
  bool allowEdit_;

  OrdersListModel* model_ = nullptr;
  bool loading_ = true;
  bool loadingMore_ = false;
  int generation_ = 0;  // a new first read leaves the answers of the reads before it unread
  std::optional<PageQuery> more_;  // the request of the next page, when the server has one
  std::optional<QString> error_;
  std::optional<QString> moreError_;
  int refreshCounter_ = 0;
  int pull_ = 0;  // accumulated wheel pull at the top of the grid

  QLabel* count_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* progressPage_ = nullptr;
  QWidget* messagePage_ = nullptr;
  QPointer<OrdersMessageState> message_;
  QWidget* gridPage_ = nullptr;
  OrdersGrid* grid_ = nullptr;
  QWidget* footer_ = nullptr;
  QLabel* footerText_ = nullptr;
  QPushButton* moreRetry_ = nullptr;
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

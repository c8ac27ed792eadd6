/*
 * Shows orders in paged lists of cards, with data passing down through the layers and requests
 * coming back up. Choosing a tab builds a list view from that tab's spec; the view reads pages
 * through the spec's loader into a model, and the grid watches the model and makes cards for the
 * rows near the viewport. When the grid comes close to the end of the model it signals the view,
 * which appends the next page, and the insertion makes the grid place its cards again. The reads
 * are coroutines that can outlast a reload or the view itself, so after waiting they check a
 * guarded pointer and a generation number before touching a member. A first read raises that
 * number, while a read of a further page only compares it.
 */
#include "orders/orders_index.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "core/api/errors.h"
#include "core/api/pos_orders.h"
#include "core/money/business_terms.h"
#include "core/net/refusal_words.h"
#include "core/util/date_texts.h"
#include "core/util/display_words.h"
#include "orders/correction_dialogs.h"
#include "orders/order_chips.h"
#include "orders/order_details_dialog.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

constexpr int kGridSpacing = 12;
constexpr int kPullToRefresh = 360;  // three notches of a wheel pulled up at the top

}  // namespace

namespace {

// The returned lambda is a plain function that hands on the task, not a coroutine, so its captured
// list is read during the call and need not outlive it.
OrdersLoader pagesOf(OrderList list) {
  return [list](PageQuery query) { return PosOrders::getOrderPage(list, std::move(query)); };
}

}  // namespace

// The wording for tables and pickup is looked up on each call, so a list opened later takes the
// word of that moment, while the sidebar keeps the labels it was built with.
OrdersTabSpec ordersTabSpec(OrdersTab tab) {
  switch (tab) {
    case OrdersTab::active:
      return {QStringLiteral("Active Orders"), QStringLiteral("No active orders"), Icon::PendingActions,
              pagesOf(OrderList::active), true};
    case OrdersTab::table: {
      const QString word = BusinessTerms::tableFor();
      return {word + QStringLiteral(" Orders"), QStringLiteral("No ") + word.toLower() + QStringLiteral(" orders"),
              Icon::TableRestaurant, pagesOf(OrderList::table), true};
    }
    case OrdersTab::delivery:
      return {QStringLiteral("Delivery Orders"), QStringLiteral("No delivery orders"), Icon::DeliveryDining,
              pagesOf(OrderList::delivery), true};
    case OrdersTab::takeaway: {
      const QString word = BusinessTerms::pickupFor();
      return {word + QStringLiteral(" Orders"), QStringLiteral("No ") + word.toLower() + QStringLiteral(" orders"),
              Icon::ShoppingBag, pagesOf(OrderList::takeaway), true};
    }
    case OrdersTab::voided:
      return {QStringLiteral("Voided Orders"), QStringLiteral("No voided orders"), Icon::ErrorOutline,
              pagesOf(OrderList::voided), false};
    // Sales leaves the switch and returns below it, so that the function has a return for a value
    // outside the enum too.
    case OrdersTab::sales:
      break;
  }
  return {QStringLiteral("Paid Orders"), QStringLiteral("No paid orders found"), Icon::Payments,
          pagesOf(OrderList::sales), false};
}

// The limits are exclusive: a width of 1024 gives 3 columns and 1025 gives 4.
int ordersGridColumns(int width) {
  if (width > 1800) return 6;
  if (width > 1400) return 5;
  if (width > 1024) return 4;
  if (width > 760) return 3;
  if (width > 480) return 2;
  return 1;
}

// The ratio is width divided by height, so more columns mean relatively taller cards. Three
// columns read the third entry, 1.02; counts outside 1 to 6 are clamped to the nearest end, so 0
// gives 1.95.
double ordersCardAspect(int columns) {
  static const double ratios[] = {1.95, 1.25, 1.02, 0.88, 0.8, 0.76};
  return ratios[std::clamp(columns, 1, 6) - 1];
}

// The open-ended form is chosen before the singular is considered, so one order with more to come
// reads "1+ orders".
QString orderCountText(qsizetype count, bool more) {
  if (more) return QString::number(count) + QStringLiteral("+ orders");
  return QString::number(count) + QStringLiteral(" order") + (count == 1 ? QString() : QStringLiteral("s"));
}

// --- OrderCard ---

OrderCard::OrderCard(OrderModel order, bool canEdit, std::function<void()> onEdit, QWidget* parent)
    : QFrame(parent), order_(std::move(order)), onEdit_(std::move(onEdit)) {
  setObjectName(QStringLiteral("orderCard"));
  setStyleSheet(
      themed(QStringLiteral("QFrame#orderCard { background: @surface; border: 1px solid @border; border-radius: 16px; }")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  // Type tile, number and context, total.
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* tile = new QLabel;
  tile->setFixedSize(42, 42);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(iconPixmap(deliveryTypeIcon(order_.deliveryType), theme::brand, 22));
  tile->setStyleSheet(themed(QStringLiteral("background: @brand/10; border-radius: 12px;")));
  head->addWidget(tile, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(text(QStringLiteral("#") + order_.orderLabel(), {.fontWeight = 700, .ellipsis = true, .size = 16}));
  names->addWidget(text(orderContextLabel(order_), {.color = theme::textMuted, .ellipsis = true, .size = 13}));
  head->addLayout(names, 1);
  // After a refund the card shows what the shop kept, with what went back below it.
  const bool refunded = order_.refundedAmount > 0 && !order_.isVoided();
  auto* amounts = new QVBoxLayout;
  amounts->setSpacing(2);
  // A voided order keeps its grand total here and gets no refund line, even when it has a refunded
  // amount.
  auto* total = new Currency(QJsonValue(refunded ? order_.netTotal() : order_.grandTotal()),
                             {.color = theme::success, .size = 16, .iconSize = 14, .fontWeight = 700});
  total->setObjectName(QStringLiteral("orderCardTotal"));
  amounts->addWidget(total, 0, Qt::AlignRight);
  if (refunded) {
    auto* back = new QHBoxLayout;
    back->setSpacing(4);
    back->addWidget(text(QStringLiteral("Refunded"), {.color = theme::danger, .size = 12}));
    auto* refundedAmount =
        new Currency(QJsonValue(order_.refundedAmount), {.color = theme::danger, .size = 12, .iconSize = 11});
    refundedAmount->setObjectName(QStringLiteral("orderCardRefunded"));
    back->addWidget(refundedAmount);
    amounts->addLayout(back);
  }
  head->addLayout(amounts, 0);
  head->setAlignment(amounts, Qt::AlignTop);
  column->addLayout(head);

  // Chips.
  auto* chipsBox = new QWidget;
  auto* chips = new FlowLayout(chipsBox, 6, 6);
  chips->setContentsMargins(0, 0, 0, 0);
  // Payment is judged against the grand total, also when the amount shown above is the net one
  // after a refund.
  const QString paymentLabel = paymentLabelAgainst(order_.paidAmount, order_.grandTotal());
  for (const OrderChipSpec& chip : orderChipSpecs(order_, paymentLabel, true, false)) {
    chips->addWidget(new OrderChip(chip.label, chip.color, chip.icon));
  }
  column->addWidget(chipsBox);

  // Time, cashier or driver, customer.
  column->addWidget(new OrderMeta(Icon::Schedule, shortDateTime(order_.createdAt)));
  if (order_.deliveryType == DeliveryType::delivery) {
    column->addWidget(
        new OrderMeta(Icon::LocalShipping, order_.deliveryPersonName().value_or(QStringLiteral("Unassigned driver"))));
  } else {
    column->addWidget(new OrderMeta(Icon::Badge, order_.cashierName().value_or(QStringLiteral("No cashier"))));
  }
  // A name made of blanks counts as missing. The trimming is for this test alone: a real name is
  // shown as it was stored.
  const QString customer = order_.customerName.value_or(QString());
  column->addWidget(
      new OrderMeta(Icon::Person, customer.trimmed().isEmpty() ? QStringLiteral("Walk-in customer") : customer));
  column->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  view_ = outlinedButton(QStringLiteral("View"), {}, {.icon = Icon::Visibility});
  buttons->addWidget(view_, 1);
  // The task that view() returns is dropped here; a QCoro task starts at once and runs on without
  // its handle.
  connect(view_, &QPushButton::clicked, this, [this] { view(); });
  // Without the right to edit, no button is made and edit_ stays null, so "View" takes the whole
  // row.
  if (canEdit) {
    edit_ = filledButton(QStringLiteral("Edit"), {}, {.icon = Icon::Edit});
    buttons->addWidget(edit_, 1);
    connect(edit_, &QPushButton::clicked, this, [this] {
      if (onEdit_) onEdit_();
    });
  }
  column->addLayout(buttons);
}

// The order is copied into the coroutine's own frame because a reload may delete this card while
// the dialog is open. Nothing after the wait may touch the card's members for the same reason.
QCoro::Task<void> OrderCard::view() {
  const OrderModel shown = order_;
  co_await showOrderDetailsDialog(shown);
}

// --- OrdersListModel ---

QVariant OrdersListModel::data(const QModelIndex& index, int role) const {
  // An index that is invalid or past the end yields an empty QVariant, as the model convention
  // expects.
  if (!index.isValid() || index.row() < 0 || index.row() >= orders_.size()) return {};
  const OrderModel& order = orders_[index.row()];
  if (role == Qt::DisplayRole) return QStringLiteral("#") + order.orderLabel();
  if (role == Qt::UserRole) return order.id;
  return {};
}

// The new orders are in place before endResetModel() emits modelReset, since the grid reads them
// from within that signal.
void OrdersListModel::reset(QList<OrderModel> orders) {
  beginResetModel();
  orders_ = std::move(orders);
  endResetModel();
}

// New rows go at the end, so the row numbers of the orders already held stay valid. With 30 held
// and 30 added, rows 30 to 59 are announced. An empty list must return early, because its range
// would end before it starts.
void OrdersListModel::append(const QList<OrderModel>& orders) {
  if (orders.isEmpty()) return;
  const int first = static_cast<int>(orders_.size());
  beginInsertRows({}, first, first + static_cast<int>(orders.size()) - 1);
  orders_.append(orders);
  endInsertRows();
}

// --- OrdersGrid ---

namespace {

// What a card needs at that width: its chips wrap onto a second row on a narrow card.
int neededHeight(const OrderCard* card, int cardWidth) {
  const int least = card->minimumSizeHint().height();
  return card->hasHeightForWidth() ? std::max(least, card->heightForWidth(cardWidth)) : least;
}

}  // namespace

OrdersGrid::OrdersGrid(OrdersListModel* model, CardFactory factory, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), factory_(std::move(factory)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The screen's own background between the cards, as around them.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(48);
  // After a reset a row number may stand for another order, so no card can be reused. Deletion is
  // deferred because the reset may come while a card's own handler is still running.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    for (OrderCard* card : std::as_const(live_)) {
      card->hide();
      card->deleteLater();
    }
    // The map must be empty before the scroll bar moves: a changed value calls place() at once,
    // which would otherwise take the old cards for the new rows.
    live_.clear();
    // Forgetting both widths makes relayout() start from the ratio's height again and lets the
    // scroll bar disappear if the new orders fit.
    laidOutWidth_ = -1;
    barNeededAt_ = -1;
    verticalScrollBar()->setValue(0);
    relayout();
  });
  // Added rows change neither the width nor the columns, so placing is enough and the row height
  // reached so far is kept.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { place(); });
}

// A QHash has no order of its own, so the rows are sorted before their cards are collected.
QList<OrderCard*> OrdersGrid::cards() const {
  QList<int> rows = live_.keys();
  std::sort(rows.begin(), rows.end());
  QList<OrderCard*> out;
  for (int row : rows) out.append(live_.value(row));
  return out;
}

// This also runs when the scroll bar appears or goes, as that changes the width of the viewport.
void OrdersGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The distances are ignored because place() works out each position anew from the scroll bar's
// value.
void OrdersGrid::scrollContentsBy(int, int) { place(); }

void OrdersGrid::relayout() {
  const int w = std::max(viewport()->width(), 1);
  columns_ = ordersGridColumns(w);
  cardWidth_ = std::max(1, (w - (columns_ - 1) * kGridSpacing) / columns_);
  if (laidOutWidth_ != w) {
    // A new width starts from the ratio again: the cards in sight raise it as they need.
    rowHeight_ = qRound(cardWidth_ / ordersCardAspect(columns_));
    laidOutWidth_ = w;
  }
  place();
}

// Makes the cards near the viewport, drops the others and positions what remains. All rows share
// one height, which place() raises but does not lower, so a row's position follows from its number
// alone without measuring cards out of sight.
void OrdersGrid::place() {
  const int count = model_->rowCount();
  // Rounds up so that a partly filled last row counts: 31 orders in 4 columns make 8 rows.
  const int rows = (count + columns_ - 1) / columns_;
  QScrollBar* bar = verticalScrollBar();
  int first = 0;
  int last = -1;
  // Cards made for the rows in sight may need more height than the ratio gives; the rows are
  // then laid out again with it, which ends once every card in sight fits.
  for (int pass = 0; pass < 4; ++pass) {
    const int stride = rowHeight_ + kGridSpacing;
    // There is no gap below the last row: 8 rows of height 302 take 8 * 314 - 12 = 2500.
    const int total = rows == 0 ? 0 : rows * stride - kGridSpacing;
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, total - viewport()->height()));
    // Read after setRange(), which may have clamped the value to a shorter range.
    const int top = bar->value();
    // One row is added on either side of those in sight. With a stride of 314, a top of 1000 and a
    // viewport 800 high, rows 3 to 5 are in sight and rows 2 to 6 get cards.
    const int firstRow = std::max(0, top / stride - 1);
    const int lastRow = std::min(rows - 1, (top + viewport()->height()) / stride + 1);
    first = firstRow * columns_;
    // The range is cut at the last order, as the last row may be partly filled. An empty model
    // gives -1, so the loops below do nothing and any card left is removed.
    last = rows == 0 ? -1 : std::min(count - 1, (lastRow + 1) * columns_ - 1);
    // This runs in each pass because taller rows bring fewer of them into sight, and a card made
    // in the pass before may now be out of range.
    for (auto it = live_.begin(); it != live_.end();) {
      if (it.key() < first || it.key() > last) {
        it.value()->hide();
        it.value()->deleteLater();
        it = live_.erase(it);
      } else {
        ++it;
      }
    }
    int needed = rowHeight_;
    for (int i = first; i <= last; ++i) {
      OrderCard* card = live_.value(i);
      if (!card) {
        card = factory_(model_->orders()[i]);
        // The viewport becomes the card's parent and owner, which also makes card positions
        // relative to the visible area.
        card->setParent(viewport());
        live_.insert(i, card);
      }
      needed = std::max(needed, neededHeight(card, cardWidth_));
    }
    // A need above the current height goes round again, since it changes the stride, the scroll
    // range and possibly the rows in sight. The fixed number of passes bounds the work.
    if (needed <= rowHeight_) break;
    rowHeight_ = needed;
  }
  const int stride = rowHeight_ + kGridSpacing;
  const int top = bar->value();
  for (int i = first; i <= last; ++i) {
    OrderCard* card = live_.value(i);
    // Column and row come from the index: in 4 columns of width 266, card 9 is in column 1 of row
    // 2, so x is 278, and y is 628 less the scroll position when the stride is 314.
    card->setGeometry((i % columns_) * (cardWidth_ + kGridSpacing), (i / columns_) * stride - top, cardWidth_,
                      rowHeight_);
    // A widget given to a parent that is already visible stays hidden until it is shown.
    card->show();
  }
  // The range includes the extra row below the viewport, so the next page is asked for before the
  // end is seen. The signal repeats with every placing near the end; the receiver has to ignore
  // the surplus.
  if (count > 0 && last / columns_ >= rows - 2) emit nearEnd();
  // Narrower beside the scroll bar, the cards are shorter and may then all fit: the bar stays
  // while the grid keeps this width, or it would leave, widen the cards, come back and so on at
  // every turn of the event loop.
  if (bar->maximum() > 0) barNeededAt_ = width();
  // The comparison uses the grid's own width, which the scroll bar does not change, unlike the
  // viewport's. Another width returns the decision to Qt.
  const Qt::ScrollBarPolicy policy = barNeededAt_ == width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  // Setting a policy lays the area out again and can lead back here through resizeEvent(), so it
  // is set only when it differs.
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

// --- OrdersListView ---

OrdersListView::OrdersListView(QString listTitle, QString emptyTitle, OrdersLoader loader, OrderEditCallback onEdit,
                               bool allowEdit, QWidget* parent)
    : QWidget(parent),
      title_(std::move(listTitle)),
      emptyTitle_(std::move(emptyTitle)),
      loader_(std::move(loader)),
      onEdit_(std::move(onEdit)),
      allowEdit_(allowEdit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 12);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(title(title_, {.size = 22}));
  count_ = text(orderCountText(0), {.color = theme::textMuted, .size = 13});
  titles->addWidget(count_);
  header->addLayout(titles, 1);
  refreshButton_ = iconButton(QStringLiteral("Refresh"), {}, {.icon = Icon::Refresh});
  connect(refreshButton_, &QToolButton::clicked, this, &OrdersListView::refresh);
  header->addWidget(refreshButton_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // The pages for progress, message and grid share one place, and render() decides which is on
  // top.
  stack_ = new QStackedWidget;
  progressPage_ = new QWidget;
  auto* progressColumn = new QVBoxLayout(progressPage_);
  progressColumn->addStretch();
  progressColumn->addWidget(new ActivityIndicator(16), 0, Qt::AlignCenter);
  progressColumn->addStretch();
  stack_->addWidget(progressPage_);

  messagePage_ = new QWidget;
  auto* messageColumn = new QVBoxLayout(messagePage_);
  messageColumn->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(messagePage_);

  gridPage_ = new QWidget;
  auto* gridColumn = new QVBoxLayout(gridPage_);
  gridColumn->setContentsMargins(0, 0, 0, 0);
  gridColumn->setSpacing(8);
  model_ = new OrdersListModel(this);
  // Editing needs both a list that allows it and an order that is not finalized. The callback
  // holds its own copy of the order, so it does not depend on the model's row still being there.
  grid_ = new OrdersGrid(model_, [this](const OrderModel& order) {
    const bool canEdit = allowEdit_ && !order.isFinalized;
    return new OrderCard(order, canEdit, [this, order] {
      if (onEdit_) onEdit_(order);
    });
  });
  // Wheel events arrive at the viewport of a scroll area, not at the area itself, so the filter is
  // installed there.
  grid_->viewport()->installEventFilter(this);
  connect(grid_, &OrdersGrid::nearEnd, this, [this] { loadMore(); });
  gridColumn->addWidget(grid_, 1);
  footer_ = new QWidget;
  auto* footerRow = new QHBoxLayout(footer_);
  footerRow->setContentsMargins(0, 0, 0, 0);
  footerRow->addStretch();
  footerText_ = text(QString(), {.color = theme::textMuted, .size = 13});
  footerText_->setObjectName(QStringLiteral("ordersFooterText"));
  footerRow->addWidget(footerText_);
  moreRetry_ = outlinedButton(QStringLiteral("Retry"), {}, {.icon = Icon::Refresh});
  moreRetry_->setIcon(QIcon());  // the label alone, as a short strip under the cards
  moreRetry_->setObjectName(QStringLiteral("ordersMoreRetry"));
  // The error has to be cleared first, because loadMore() refuses to run while one is set.
  // Scrolling therefore does not repeat a failed read by itself.
  connect(moreRetry_, &QPushButton::clicked, this, [this] {
    moreError_.reset();
    loadMore();
  });
  footerRow->addWidget(moreRetry_);
  footerRow->addStretch();
  gridColumn->addWidget(footer_);
  stack_->addWidget(gridPage_);
  column->addWidget(stack_, 1);

  connect(&CorrectionFeed::instance(), &CorrectionFeed::orderCorrected, this, &OrdersListView::refresh);
  render();
  loadOrders();
}

QString OrdersListView::countText() const { return count_->text(); }

// The counter covers the button, "Retry" on the error page and corrections; pulling the grid down
// loads again without raising it.
void OrdersListView::refresh() {
  ++refreshCounter_;
  loadOrders();
}

namespace {

// The sort is stable, so orders with equal times keep the order in which the server sent them.
void newestFirst(QList<OrderModel>& orders) {
  std::stable_sort(orders.begin(), orders.end(),
                   [](const OrderModel& a, const OrderModel& b) { return a.createdAt > b.createdAt; });
}

// A page read, its exceptions turned into the failure's text.
QCoro::Task<PageResult<OrderModel>> readPage(const OrdersLoader& loader, PageQuery query) {
  try {
    co_return co_await loader(std::move(query));
  } catch (const PosApiException& e) {
    // The API's own exception carries a message ready as a QString; other standard exceptions give
    // bytes in the local encoding, converted below.
    co_return std::unexpected(e.message);
  } catch (const std::exception& e) {
    co_return std::unexpected(QString::fromLocal8Bit(e.what()));
  }
}

// Pages in a row that the paid list may find wholly voided before it has one to show.
constexpr int kEmptyPagesSkipped = 20;

}  // namespace

QCoro::Task<void> OrdersListView::loadOrders() {
  QPointer<OrdersListView> self(this);
  // Raising the number outdates every read still waiting, including one for a further page.
  const int generation = ++generation_;
  loading_ = true;
  // An outdated loadMore() returns without clearing this flag, so it must be cleared here or no
  // further page could be read.
  loadingMore_ = false;
  error_.reset();
  moreError_.reset();
  render();
  PageResult<OrderModel> page = co_await readPage(loader_, PageQuery{.limit = kOrdersPageSize});
  // A page can be empty although more follow, and stopping there could show an empty list too
  // early. Up to 20 further pages are tried; a failed read, a page with rows or the last page ends
  // the loop.
  for (int skipped = 0; page && page->rows.isEmpty() && page->hasMore && skipped < kEmptyPagesSkipped; ++skipped) {
    if (!self || generation != generation_) co_return;
    page = co_await readPage(loader_, page->next);
  }
  // An overtaken read leaves loading_ set for the newer one to clear, and emits no loadFinished.
  if (!self || generation != generation_) co_return;  // a newer read sets the list
  if (!page) {
    // The model and the next request are left as they were, although render() covers the grid with
    // the error.
    error_ = page.error();
  } else {
    newestFirst(page->rows);
    // The next request is taken before the rows are moved out of the page. loading_ is still set
    // during the reset, so a nearEnd raised by it starts no second read.
    more_ = page->following();
    model_->reset(std::move(page->rows));
  }
  loading_ = false;
  render();
  emit loadFinished();
}

QCoro::Task<void> OrdersListView::loadMore() {
  // The grid's repeated signals end here: while a read runs, when no page is left, or after a
  // failure that awaits "Retry".
  if (loading_ || loadingMore_ || !more_ || moreError_) co_return;
  QPointer<OrdersListView> self(this);
  const int generation = generation_;
  loadingMore_ = true;
  renderFooter();
  PageResult<OrderModel> page = co_await readPage(loader_, *more_);
  if (!self || generation != generation_) co_return;
  loadingMore_ = false;
  if (!page) {
    moreError_ = page.error();
  } else {
    more_ = page->following();
    // Orders created or closed between two reads can shift the pages, so a page may repeat orders
    // already held; these are dropped by id. The rest is sorted within itself and added below, so
    // cards already shown do not move.
    QList<OrderModel> fresh =
        unshownRows(std::move(page->rows), model_->orders(), [](const OrderModel& o) { return o.id; });
    newestFirst(fresh);
    // A page with nothing new inserts no rows, so the grid would not signal again and the reading
    // would stop. The timer asks for the next page once this call has ended, and is dropped if the
    // view is deleted first.
    if (fresh.isEmpty() && more_) QTimer::singleShot(0, this, [this] { loadMore(); });
    // The insertion can make the grid signal nearEnd at once and start another loadMore() inside
    // this call, which is why the flag and the next request are updated beforehand. The footer
    // drawn below then shows that newer read.
    model_->append(fresh);
  }
  count_->setText(orderCountText(model_->rowCount(), more_.has_value()));
  renderFooter();
}

void OrdersListView::renderFooter() {
  if (moreError_) {
    footerText_->setText(QStringLiteral("Could not load more orders: ") + *moreError_);
    moreRetry_->show();
    footer_->show();
  } else if (loadingMore_) {
    footerText_->setText(QStringLiteral("Loading more orders…"));
    moreRetry_->hide();
    footer_->show();
  } else {
    footer_->hide();
  }
}

void OrdersListView::render() {
  // No count while the server has not answered: under the progress ring, or over a read that
  // failed with nothing held, "0 orders" would not be true.
  if (loading_) {
    count_->setText(QStringLiteral("Loading orders…"));
  } else if (error_ && model_->rowCount() == 0) {
    count_->clear();
  } else {
    count_->setText(orderCountText(model_->rowCount(), more_.has_value()));
  }
  renderFooter();
  // The old message stays while loading, because its "Retry" button may have started this read and
  // would otherwise be deleted during its own click.
  if (loading_) {
    stack_->setCurrentWidget(progressPage_);
    return;
  }
  // message_ is a QPointer and turns null with this deletion, so the test below finds a message
  // only if a new one was made.
  delete message_;
  // An error comes before the held orders: after a failed reload its message is shown even when
  // the model is not empty.
  if (error_) {
    message_ = new OrdersMessageState(Icon::ErrorOutline, QStringLiteral("Failed to load orders"),
                                      refusalSentence(*error_), QStringLiteral("Retry"), [this] { refresh(); });
  } else if (model_->rowCount() == 0) {
    message_ =
        new OrdersMessageState(Icon::Inbox, emptyTitle_, QStringLiteral("There is nothing to show for this section."));
  }
  if (message_) {
    messagePage_->layout()->addWidget(message_);
    stack_->setCurrentWidget(messagePage_);
  } else {
    stack_->setCurrentWidget(gridPage_);
  }
}

bool OrdersListView::eventFilter(QObject* watched, QEvent* event) {
  // Pulling the grid down at its top (the wheel turned up there) loads the list again.
  if (watched == grid_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    QScrollBar* bar = grid_->verticalScrollBar();
    // Steps add up while the grid rests at its top: three of 120 reach the 360 needed. A turn the
    // other way, a sideways one or a position away from the top starts the sum again. The event is
    // still passed on afterwards.
    if (dy > 0 && bar->value() == bar->minimum()) {
      pull_ += dy;
      if (pull_ >= kPullToRefresh) {
        pull_ = 0;
        loadOrders();
      }
    } else {
      pull_ = 0;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- OrdersIndex ---

OrdersIndex::OrdersIndex(OrderEditCallback onEdit, QWidget* parent) : QWidget(parent), onEdit_(std::move(onEdit)) {
  setObjectName(QStringLiteral("ordersIndex"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* sidebar = new QFrame;
  sidebar->setObjectName(QStringLiteral("ordersSidebar"));
  sidebar->setFixedWidth(220);
  sidebar->setStyleSheet(
      themed(QStringLiteral("QFrame#ordersSidebar { background: @surface; border-right: 1px solid @border; }")));
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(12, 18, 12, 12);
  side->setSpacing(4);
  side->addWidget(title(QStringLiteral("Orders"), {.size = 22}));
  side->addWidget(br(10));
  // The order must match the enum, because items_ is indexed by the tab's numeric value.
  const OrdersTab tabs[] = {OrdersTab::active, OrdersTab::table, OrdersTab::delivery, OrdersTab::takeaway,
                            OrdersTab::sales, OrdersTab::voided};
  for (OrdersTab tab : tabs) {
    if (tab == OrdersTab::sales) {
      side->addWidget(br(6));
      side->addWidget(divider());
      side->addWidget(br(6));
    }
    const OrdersTabSpec spec = ordersTabSpec(tab);
    auto* item = new OrdersSidebarItem(spec.icon, spec.title);
    connect(item, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
    side->addWidget(item);
    items_.append(item);
  }
  side->addStretch();
  row->addWidget(sidebar);

  listHolder_ = new QWidget;
  auto* holder = new QVBoxLayout(listHolder_);
  holder->setContentsMargins(0, 0, 0, 0);
  row->addWidget(listHolder_, 1);

  // Opens the first list and starts its reading; the sidebar items and the holder's layout must
  // exist by now.
  selectTab(OrdersTab::active);
}

// A tab without an item gives null.
OrdersSidebarItem* OrdersIndex::sidebarItem(OrdersTab tab) const { return items_.value(static_cast<int>(tab)); }

// Selecting the tab already open also builds a new list, and so reads it again from the server.
void OrdersIndex::selectTab(OrdersTab tab) {
  selected_ = tab;
  for (int i = 0; i < items_.size(); ++i) items_[i]->setSelected(i == static_cast<int>(tab));
  // A new list each time: the list shown before is dropped with its orders.
  if (list_) {
    // Hidden at once because deletion waits for the event loop, and until then the old list would
    // share the holder with the new one. A read it still has running ends when its guarded pointer
    // is found null.
    list_->hide();
    list_->deleteLater();
  }
  const OrdersTabSpec spec = ordersTabSpec(tab);
  list_ = new OrdersListView(spec.title, spec.emptyTitle, spec.loader, onEdit_, spec.allowEdit);
  listHolder_->layout()->addWidget(list_);
}

}  // namespace norvale

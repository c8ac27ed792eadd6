#include "orders/orders_index.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "core/api/errors.h"
#include "core/api/pos_orders.h"
#include "core/money/business_terms.h"
#include "orders/correction_dialogs.h"
#include "orders/order_chips.h"
#include "orders/order_details_dialog.h"
#include "orders/orders_ui.h"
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

OrdersTabSpec ordersTabSpec(OrdersTab tab) {
  switch (tab) {
    case OrdersTab::active:
      return {QStringLiteral("Active Orders"), QStringLiteral("No active orders"), glyph::PendingActions,
              &PosOrders::getActiveOrders, true};
    case OrdersTab::table: {
      const QString word = BusinessTerms::tableFor();
      return {word + QStringLiteral(" Orders"), QStringLiteral("No ") + word.toLower() + QStringLiteral(" orders"),
              Icon::TableRestaurant, &PosOrders::getTableOrders, true};
    }
    case OrdersTab::delivery:
      return {QStringLiteral("Delivery Orders"), QStringLiteral("No delivery orders"), glyph::DeliveryDining,
              &PosOrders::getDeliveryOrders, true};
    case OrdersTab::takeaway: {
      const QString word = BusinessTerms::pickupFor();
      return {word + QStringLiteral(" Orders"), QStringLiteral("No ") + word.toLower() + QStringLiteral(" orders"),
              glyph::ShoppingBag, &PosOrders::getTakeawayOrders, true};
    }
    case OrdersTab::sales:
      break;
  }
  return {QStringLiteral("Paid Orders"), QStringLiteral("No paid orders found"), glyph::Payments,
          &PosOrders::getSalesOrders, false};
}

int ordersGridColumns(int width) {
  if (width > 1800) return 6;
  if (width > 1400) return 5;
  if (width > 1024) return 4;
  if (width > 760) return 3;
  if (width > 480) return 2;
  return 1;
}

double ordersCardAspect(int columns) {
  static const double ratios[] = {1.95, 1.25, 1.02, 0.88, 0.8, 0.76};
  return ratios[std::clamp(columns, 1, 6) - 1];
}

QString orderCountText(qsizetype count) {
  return QString::number(count) + QStringLiteral(" order") + (count == 1 ? QString() : QStringLiteral("s"));
}

// --- OrderCard ---

OrderCard::OrderCard(OrderModel order, bool canEdit, std::function<void()> onEdit, QWidget* parent)
    : QFrame(parent), order_(std::move(order)), onEdit_(std::move(onEdit)) {
  setObjectName(QStringLiteral("orderCard"));
  setStyleSheet(
      QStringLiteral("QFrame#orderCard { background: white; border: 1px solid #E3E8E5; border-radius: 16px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  // Type tile, number and context, total.
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* tile = new QLabel;
  tile->setFixedSize(42, 42);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(iconPixmap(deliveryTypeIcon(order_.deliveryType), tint::brand, 22));
  tile->setStyleSheet(QStringLiteral("background: rgba(13, 102, 70, 0.10); border-radius: 12px;"));
  head->addWidget(tile, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(text(QStringLiteral("#") + order_.orderLabel(), {.fontWeight = 700, .ellipsis = true, .size = 16}));
  names->addWidget(text(orderContextLabel(order_), {.color = tint::grey, .ellipsis = true, .size = 13}));
  head->addLayout(names, 1);
  auto* total = new Currency(QJsonValue(order_.grandTotal()),
                             {.color = tint::success, .size = 16, .iconSize = 14, .fontWeight = 700});
  head->addWidget(total, 0, Qt::AlignTop);
  column->addLayout(head);

  // Chips.
  auto* chipsBox = new QWidget;
  auto* chips = new FlowLayout(chipsBox, 6, 6);
  chips->setContentsMargins(0, 0, 0, 0);
  const QString paymentLabel = paymentLabelAgainst(order_.paidAmount, order_.grandTotal());
  for (const OrderChipSpec& chip : orderChipSpecs(order_, paymentLabel, false, false)) {
    chips->addWidget(new OrderChip(chip.label, chip.color, chip.icon));
  }
  column->addWidget(chipsBox);

  // Time, cashier or driver, customer.
  column->addWidget(new OrderMeta(Icon::Schedule, shortDateTime(order_.createdAt)));
  if (order_.deliveryType == DeliveryType::delivery) {
    column->addWidget(
        new OrderMeta(glyph::LocalShipping, order_.deliveryPersonName().value_or(QStringLiteral("Unassigned driver"))));
  } else {
    column->addWidget(new OrderMeta(glyph::Badge, order_.cashierName().value_or(QStringLiteral("No cashier"))));
  }
  const QString customer = order_.customerName.value_or(QString());
  column->addWidget(
      new OrderMeta(Icon::Person, customer.trimmed().isEmpty() ? QStringLiteral("Walk-in customer") : customer));
  column->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  view_ = outlinedButton(Icon::Visibility, QStringLiteral("View"));
  buttons->addWidget(view_, 1);
  connect(view_, &QPushButton::clicked, this, [this] { view(); });
  if (canEdit) {
    edit_ = filledButton(glyph::Edit, QStringLiteral("Edit"));
    buttons->addWidget(edit_, 1);
    connect(edit_, &QPushButton::clicked, this, [this] {
      if (onEdit_) onEdit_();
    });
  }
  column->addLayout(buttons);
}

QCoro::Task<void> OrderCard::view() {
  const OrderModel shown = order_;
  co_await showOrderDetailsDialog(shown);
}

// --- OrdersGrid ---

OrdersGrid::OrdersGrid(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OrdersGrid::setCards(const QList<OrderCard*>& cards) {
  for (OrderCard* card : std::as_const(cards_)) {
    card->hide();
    card->deleteLater();
  }
  cards_ = cards;
  for (OrderCard* card : std::as_const(cards_)) {
    card->setParent(this);
    card->show();
  }
  arrange();
}

// What a card needs at that width: its chips wrap onto a second row on a narrow card.
int OrdersGrid::neededHeight(const OrderCard* card, int cardWidth) {
  const int least = card->minimumSizeHint().height();
  return card->hasHeightForWidth() ? std::max(least, card->heightForWidth(cardWidth)) : least;
}

int OrdersGrid::heightForWidth(int width) const {
  const int columns = ordersGridColumns(width);
  const int cardWidth = std::max(1, (width - (columns - 1) * kGridSpacing) / columns);
  int cardHeight = qRound(cardWidth / ordersCardAspect(columns));
  for (const OrderCard* card : cards_) cardHeight = std::max(cardHeight, neededHeight(card, cardWidth));
  const auto rows = (cards_.size() + columns - 1) / columns;
  return rows == 0 ? 0 : static_cast<int>(rows * cardHeight + (rows - 1) * kGridSpacing);
}

QSize OrdersGrid::sizeHint() const { return {width(), heightForWidth(width())}; }

void OrdersGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void OrdersGrid::arrange() {
  const int w = std::max(width(), 1);
  columns_ = ordersGridColumns(w);
  const int cardWidth = std::max(1, (w - (columns_ - 1) * kGridSpacing) / columns_);
  int cardHeight = qRound(cardWidth / ordersCardAspect(columns_));
  for (const OrderCard* card : std::as_const(cards_)) cardHeight = std::max(cardHeight, neededHeight(card, cardWidth));
  for (int i = 0; i < cards_.size(); ++i) {
    const int row = i / columns_;
    const int col = i % columns_;
    cards_[i]->setGeometry(col * (cardWidth + kGridSpacing), row * (cardHeight + kGridSpacing), cardWidth, cardHeight);
  }
  const int needed = heightForWidth(w);
  if (minimumHeight() != needed) setMinimumHeight(needed);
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
  count_ = text(orderCountText(0), {.color = tint::grey, .size = 13});
  titles->addWidget(count_);
  header->addLayout(titles, 1);
  refreshButton_ = iconButton(Icon::Refresh, QStringLiteral("Refresh"));
  connect(refreshButton_, &QToolButton::clicked, this, &OrdersListView::refresh);
  header->addWidget(refreshButton_, 0, Qt::AlignVCenter);
  column->addLayout(header);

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

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new OrdersGrid;
  scroll_->setWidget(grid_);
  scroll_->viewport()->installEventFilter(this);
  stack_->addWidget(scroll_);
  column->addWidget(stack_, 1);

  connect(&CorrectionFeed::instance(), &CorrectionFeed::orderCorrected, this, &OrdersListView::refresh);
  render();
  loadOrders();
}

QString OrdersListView::countText() const { return count_->text(); }

void OrdersListView::refresh() {
  ++refreshCounter_;
  loadOrders();
}

QCoro::Task<void> OrdersListView::loadOrders() {
  QPointer<OrdersListView> self(this);
  loading_ = true;
  error_.reset();
  render();
  std::optional<QString> failure;
  QList<OrderModel> loaded;
  try {
    loaded = co_await loader_();
  } catch (const PosApiException& e) {
    failure = e.message;
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  if (!self) co_return;
  if (failure) {
    error_ = failure;
  } else {
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const OrderModel& a, const OrderModel& b) { return a.createdAt > b.createdAt; });
    orders_ = std::move(loaded);
    QList<OrderCard*> cards;
    for (const OrderModel& order : std::as_const(orders_)) {
      const bool canEdit = allowEdit_ && !order.isFinalized;
      cards.append(new OrderCard(order, canEdit, [this, order] {
        if (onEdit_) onEdit_(order);
      }));
    }
    grid_->setCards(cards);
  }
  loading_ = false;
  render();
  emit loadFinished();
}

void OrdersListView::render() {
  count_->setText(orderCountText(orders_.size()));
  if (loading_) {
    stack_->setCurrentWidget(progressPage_);
    return;
  }
  delete message_;
  if (error_) {
    message_ = new OrdersMessageState(glyph::ErrorOutline, QStringLiteral("Failed to load orders"), *error_,
                                      QStringLiteral("Retry"), [this] { refresh(); });
  } else if (orders_.isEmpty()) {
    message_ =
        new OrdersMessageState(glyph::Inbox, emptyTitle_, QStringLiteral("There is nothing to show for this section."));
  }
  if (message_) {
    messagePage_->layout()->addWidget(message_);
    stack_->setCurrentWidget(messagePage_);
  } else {
    stack_->setCurrentWidget(scroll_);
  }
}

bool OrdersListView::eventFilter(QObject* watched, QEvent* event) {
  // Pulling the grid down at its top (the wheel turned up there) loads the list again.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    if (dy > 0 && scroll_->verticalScrollBar()->value() == scroll_->verticalScrollBar()->minimum()) {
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
      QStringLiteral("QFrame#ordersSidebar { background: white; border-right: 1px solid #E6E9E8; }"));
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(12, 18, 12, 12);
  side->setSpacing(4);
  side->addWidget(title(QStringLiteral("Orders"), {.size = 22}));
  side->addWidget(br(10));
  const OrdersTab tabs[] = {OrdersTab::active, OrdersTab::table, OrdersTab::delivery, OrdersTab::takeaway,
                            OrdersTab::sales};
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

  selectTab(OrdersTab::active);
}

OrdersSidebarItem* OrdersIndex::sidebarItem(OrdersTab tab) const { return items_.value(static_cast<int>(tab)); }

void OrdersIndex::selectTab(OrdersTab tab) {
  selected_ = tab;
  for (int i = 0; i < items_.size(); ++i) items_[i]->setSelected(i == static_cast<int>(tab));
  // A new list each time: the list shown before is dropped with its orders.
  if (list_) {
    list_->hide();
    list_->deleteLater();
  }
  const OrdersTabSpec spec = ordersTabSpec(tab);
  list_ = new OrdersListView(spec.title, spec.emptyTitle, spec.loader, onEdit_, spec.allowEdit);
  listHolder_->layout()->addWidget(list_);
}

}  // namespace norvale

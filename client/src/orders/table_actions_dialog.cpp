// The actions of one table over the window: its current order, a new order, its status.
#include "orders/table_actions_dialog.h"

#include "orders/delivery_index.h"
#include "orders/order_corrections.h"

#include <QDebug>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/api/pos_tables.h"
#include "core/api/reading.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// Takes its arguments by value because the dialog that starts it has already been told to close.
// Only a failure is reported to the user.
QCoro::Task<void> setStatusFlow(QString tableId, TableStatus status) {
  const auto saved = co_await TableDB::updateTableStatus(tableId, status);
  if (!saved) showFailure(QStringLiteral("Failed to update table: ") + saved.error().message);
}

// The dialog's foot, in this order: "New Order"; "Mark Available" for a table that is not
// available and holds no order; "Reserve Table" for an available one.
DialogFoot actionsOf(const RestaurantTable& table) {
  DialogFoot foot{
      .primary =
          FootButton{.label = QStringLiteral("New Order"), .kind = ButtonKind::Primary, .look = {.icon = Icon::Add}},
      .layout = FootLayout::Centre,
      .spacing = 10};
  // An order id that is present but empty counts as no order, just as it does in the constructor.
  const bool linked = table.currentOrderId && !table.currentOrderId->isEmpty();
  // The two conditions exclude each other, so at most one extra button is added and the
  // constructor can read it as the first. A reserved table without an order gets "Mark Available",
  // an available one "Reserve Table", an occupied one with an order neither.
  if (table.status != TableStatus::available && !linked) {
    foot.more.append({.label = QStringLiteral("Mark Available"),
                      .kind = ButtonKind::Primary,
                      .look = {.icon = Icon::Check, .color = theme::success}});
  }
  if (table.status == TableStatus::available) {
    foot.more.append({.label = QStringLiteral("Reserve Table"),
                      .kind = ButtonKind::Primary,
                      .look = {.icon = Icon::Schedule, .color = theme::warning}});
  }
  return foot;
}

}  // namespace

// The base class is built before the members, so the title and foot still read `table` before it
// is moved into table_. From there on only table_ may be used.
TableActionsDialog::TableActionsDialog(RestaurantTable table, OpenTableOrder onOpenOrder, QWidget* parent)
    : DialogFrame({.title = table.tableNumber,
                   .titleStyle = {.color = theme::text, .size = 26},
                   .foot = actionsOf(table),
                   .width = 600,
                   .spacing = 16,
                   .name = QStringLiteral("tableActions")},
                  parent),
      table_(std::move(table)),
      onOpenOrder_(std::move(onOpenOrder)) {
  QVBoxLayout* column = this->column();

  // A missing id and an empty one fall together here. In that case the open and close buttons and
  // the status label stay null, which their accessors pass on.
  const QString orderId = table_.currentOrderId.value_or(QString());
  if (orderId.isEmpty()) {
    column->addWidget(
        text(QStringLiteral("No active orders"), {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter}));
  } else {
    column->addWidget(text(QStringLiteral("Active Order:"), {.color = theme::text, .fontWeight = 700, .size = 15}));
    // The device's own copy of the order, which may be missing although the table names an order.
    // The label then comes from the id alone, and there are no items to show.
    const auto shadow = TableOrderDB::getOrder(orderId);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("orderTile"));
    tile->setStyleSheet(themed(QStringLiteral("QFrame#orderTile { background: @page; border-radius: 12px; }")));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        text(QStringLiteral("Order ") + (shadow ? shadowOrderLabel(*shadow) : shortOrderLabel(orderId)),
             {.color = theme::text, .fontWeight = 700, .size = 14}));
    // An order this device holds no copy of is not shown as a stored key.
    const QString status =
        shadow ? (shadow->status == TableOrderStatus::active ? QStringLiteral("ACTIVE") : QStringLiteral("COMPLETED"))
               : QStringLiteral("NOT ON THIS DEVICE");
    orderStatus_ = text(status, {.color = theme::brand, .fontWeight = 700, .size = 12});
    heading->addWidget(orderStatus_);
    heading->addStretch();
    left->addLayout(heading);
    if (shadow && !shadow->items.isEmpty()) {
      auto* tagsBox = new QWidget;
      auto* tags = new FlowLayout(tagsBox, 6, 6);
      tags->setContentsMargins(0, 0, 0, 0);
      for (const auto& item : shadow->items) {
        auto* tag = text(formatNumberToFixedText(static_cast<double>(item.quantity)) + QStringLiteral("x ") + item.name,
                         {.color = theme::text, .size = 12});
        // Added after the label's present style rather than replacing it, so the text settings
        // made by text() are kept.
        tag->setStyleSheet(tag->styleSheet() + themed(QStringLiteral("QLabel { background: @surface; border-radius: 8px;"
                                                                     " padding: 2px 8px; }")));
        tags->addWidget(tag);
      }
      left->addWidget(tagsBox);
    }
    row->addLayout(left, 1);
    closeOrder_ = new QPushButton;
    closeOrder_->setAccessibleName(QStringLiteral("Close order"));
    closeOrder_->setToolTip(QStringLiteral("Close order"));
    closeOrder_->setIcon(iconOf(Icon::Close, theme::onColor, 18));
    closeOrder_->setFixedSize(38, 38);
    closeOrder_->setCursor(Qt::PointingHandCursor);
    closeOrder_->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @danger; border-radius: 19px; border: none; }")));
    openOrder_ = new QPushButton;
    openOrder_->setAccessibleName(QStringLiteral("Open in billing"));
    openOrder_->setToolTip(QStringLiteral("Open in billing"));
    openOrder_->setIcon(iconOf(Icon::ArrowForward, theme::onColor, 18));
    openOrder_->setFixedSize(38, 38);
    openOrder_->setCursor(Qt::PointingHandCursor);
    openOrder_->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @brand; border-radius: 19px; border: none; }")));
    row->addWidget(closeOrder_);
    row->addWidget(openOrder_);
    column->addWidget(tile);
    connect(openOrder_, &QPushButton::clicked, this, [this, orderId] {
      // Looked up again at the press, since the copy seen when the dialog was built may have
      // changed or gone. Without it, or without a callback, the dialog stays open.
      const auto held = TableOrderDB::getOrder(orderId);
      if (!held || !onOpenOrder_) return;
      // Copied out before the route closes, so the call below does not depend on a member of a
      // dialog that is going away.
      OpenTableOrder open = onOpenOrder_;
      Navigator::instance().closeRouteOf(this);
      open(*held);
    });
    connect(closeOrder_, &QPushButton::clicked, this, [this, orderId] {
      if (TableOrderDB::getOrder(orderId)) confirmCloseOrder();
    });
  }

  newOrder_ = footPrimary();
  connect(newOrder_, &QPushButton::clicked, this, [this] { startNewOrder(); });
  const auto setStatus = [this](TableStatus status) {
    // Read before closing for the same reason: the status flow outlives the dialog and must not
    // reach back into it.
    const QString id = table_.id;
    Navigator::instance().closeRouteOf(this);
    setStatusFlow(id, status);
  };
  if (!footMore().isEmpty()) {
    // The foot holds one extra button at most, and the table's status tells which. The same test
    // picks the button's member and the status it sets: available goes to reserved, anything else
    // goes to available.
    const bool reserving = table_.status == TableStatus::available;
    (reserving ? reserve_ : markAvailable_) = footMore().first();
    const TableStatus next = reserving ? TableStatus::reserved : TableStatus::available;
    connect(footMore().first(), &QPushButton::clicked, this, [setStatus, next] { setStatus(next); });
  }
}

// Empty when the table has no current order, as the label is then never created.
QString TableActionsDialog::orderStatusText() const { return orderStatus_ ? orderStatus_->text() : QString(); }

// Closes the dialog first, then stores a local order, links it to the table and hands it to
// billing. The table and the callback are copied at the top because the work after the close, and
// above all after the await, must not touch `this`.
QCoro::Task<void> TableActionsDialog::startNewOrder() {
  const RestaurantTable table = table_;
  const OpenTableOrder open = onOpenOrder_;
  Navigator::instance().closeRouteOf(this);

  TableOrder shadow;
  // The current time in milliseconds, written as text, is the order's id. The same id is used for
  // the local copy, for the link to the table and for the order handed to billing.
  shadow.id = QString::number(QDateTime::currentMSecsSinceEpoch());
  shadow.tableId = table.id;
  shadow.createdAt = QDateTime::currentMSecsSinceEpoch();
  shadow.status = TableOrderStatus::active;
  shadow.orderType = OrderType::dineIn;
  shadow.notes = QString();
  // Stored before the link is awaited, so that whoever sees the table with this order id can
  // already find the copy.
  TableOrderDB::saveOrder(shadow);
  const QString tableId = table.id;
  const QString orderId = shadow.id;
  const auto linked = co_await TableDB::addOrderToTable(tableId, orderId);
  if (!linked) {
    // Marking the table needs the right to manage tables; the order itself does not: the server
    // occupies the table when the order is saved. Without the right the order still opens.
    qDebug().noquote() << QStringLiteral("Marking the table occupied failed: ") + linked.error().message;
    // With a callback the failure is only logged, because billing opens anyway. Without one
    // nothing else would happen on screen, so the user is told.
    if (!open) showFailure(QStringLiteral("The table could not be marked occupied: ") + sentenceCase(linked.error().message));
  }
  // Reached whether or not the link succeeded, but only after its answer has come.
  if (open) open(shadow);
}

// Asks, frees the table, then closes the local copy, in that order. Each await may outlast the
// dialog, so the ids are copied beforehand and every later use of the dialog goes through `self`.
QCoro::Task<void> TableActionsDialog::confirmCloseOrder() {
  const QString orderId = table_.currentOrderId.value_or(QString());
  const QString tableId = table_.id;
  const auto shadow = TableOrderDB::getOrder(orderId);
  // Awaited parts hold only what they took by value: the actions may close under them.
  const QPointer<TableActionsDialog> self(this);
  // The question's words are named before they are awaited on: g++ 12 destroys temporaries
  // built inside a co_await's arguments twice.
  const QString heading =
      QStringLiteral("Close Order ") + (shadow ? shadowOrderLabel(*shadow) : shortOrderLabel(orderId));
  // Says what happens: only the table is freed here; the order itself is not touched.
  const QString message = QStringLiteral(
      "The table will be marked available and this order taken off it here. "
      "The order itself stays open and can still be found under Orders.");
  const QString action = QStringLiteral("Close Order");
  const bool closing = co_await confirm(heading, message, action, Tone::Danger);
  // A refusal changes nothing. Neither does a yes given after the dialog itself has gone.
  if (!closing || !self) co_return;
  // Keeps a second press from starting the same removal while the first is still waiting.
  if (self->closeOrder_) self->closeOrder_->setEnabled(false);
  const auto freed = co_await TableDB::removeOrderFromTable(tableId, orderId);
  if (!freed) {
    // The dialog may have closed during the wait, so the button is touched only if it is still
    // there. The message is shown in both cases, and the local copy is left as it was.
    if (self && self->closeOrder_) self->closeOrder_->setEnabled(true);
    showFailure(QStringLiteral("Failed to update table: ") + freed.error().message);
    co_return;
  }
  // Done only once the table is free. In the other order, a failed removal would leave the table
  // pointing at an order already closed here. It does not depend on the dialog still being open.
  TableOrderDB::closeOrder(orderId);
  if (self) Navigator::instance().closeRouteOf(self);
}

}  // namespace norvale

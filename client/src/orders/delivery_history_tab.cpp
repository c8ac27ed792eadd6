// The day's delivery history, with the settlement marks kept on this device.
#include "orders/delivery_history_tab.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "billing/order_submission.h"
#include "billing/sale_printing.h"
#include "core/util/display_words.h"
#include "orders/orders_services.h"
#include "core/util/date_texts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "orders/delivery_orders.h"
#include "orders/delivery_tab_parts.h"

namespace norvale {

using namespace delivery_tab_parts;

// Lists the delivery orders of one day, newest first, with the day's totals and a button on each
// order that flips its settled mark. Three things feed the view: the chosen day, the loading flag
// and the order store. A change to one of them leads to rebuild, which reads the store again and
// replaces the whole content instead of patching it. The orders, figures and buttons handed out to
// callers belong to the last rebuild, so a button pointer must not be kept across one.
DeliveryHistoryTab::DeliveryHistoryTab(QWidget* parent) : QWidget(parent), day_(QDate::currentDate()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  auto* header = new QHBoxLayout;
  dayLabel_ = title(QString(), {.color = theme::text, .size = 18});
  header->addWidget(dayLabel_, 1);
  auto* change = outlinedButton(QStringLiteral("Change Date"), {}, {.icon = Icon::Event});
  connect(change, &QPushButton::clicked, this, [this] { showDatePicker(); });
  header->addWidget(change);
  outer->addLayout(header);
  column_ = new QVBoxLayout;
  outer->addLayout(column_, 1);
  connect(&TableOrderDB::orders(), &ChangeNotifier::changed, this, &DeliveryHistoryTab::rebuild);
  // Up to here the date heading is empty and the column has no content; rebuild fills both, and
  // this callback runs it at each report of the loading state.
  loadShadows(this, [this](bool loading) {
    loading_ = loading;
    rebuild();
  });
}

// The day is not checked against the range the date picker offers; a day without deliveries simply
// shows the empty state.
void DeliveryHistoryTab::setSelectedDay(const QDate& day) {
  day_ = day;
  rebuild();
}

QPushButton* DeliveryHistoryTab::settleButton(const QString& orderId) const {
  for (const auto& [id, button] : settle_) {
    if (id == orderId) return button;
  }
  return nullptr;
}

Route* DeliveryHistoryTab::showDatePicker() {
  auto* calendar = new QCalendarWidget;
  calendar->setMinimumDate(QDate(2023, 1, 1));
  calendar->setMaximumDate(QDate::currentDate());
  calendar->setSelectedDate(day_);
  calendar->setGridVisible(false);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setMinimumSize(360, 300);
  Route* route = (new DialogFrame({.body = calendar}))->open();
  // The tab can be deleted while the picker is open, so the handler holds it weakly: without a tab
  // the chosen day is dropped, but the picker is still told to close.
  QPointer<Route> guard(route);
  QPointer<DeliveryHistoryTab> self(this);
  connect(calendar, &QCalendarWidget::clicked, route, [guard, self](const QDate& day) {
    if (self) self->setSelectedDay(day);
    Navigator::instance().close(guard);
  });
  return route;
}

void DeliveryHistoryTab::rebuild() {
  // Noon exists on every date, while midnight can be skipped where the clocks change at that hour.
  dayLabel_->setText(englishDate(QDateTime(day_, QTime(12, 0)), QStringLiteral("dddd, MMM d, yyyy")));
  // Cleared before the early return below, so that an empty day leaves no figures or button
  // pointers of the previous content behind.
  shown_.clear();
  settle_.clear();
  stats_.clear();
  for (const TableOrder& shadow : TableOrderDB::getAllOrders()) {
    if (shadow.orderType != OrderType::delivery) continue;
    // The day is that of the local time: with a clock two hours ahead of UTC, an order made at
    // 23:30 UTC on 4 May is listed under 5 May.
    if (localTime(shadow.createdAt).date() == day_) shown_.append(shadow);
  }
  // Orders with the same creation time keep the sequence in which the store returned them.
  std::stable_sort(shown_.begin(), shown_.end(),
                   [](const TableOrder& a, const TableOrder& b) { return a.createdAt > b.createdAt; });
  if (shown_.isEmpty()) {
    replaceContent(column_, content_,
                   loading_ ? loadingState(QStringLiteral("Loading orders…"))
                            : emptyState(Icon::History, QStringLiteral("No delivery history for this date")));
    return;
  }
  // Pending is what remains of the total: orders of 20.00 and 15.50 with only the first settled
  // give 35.50, 20.00 and 15.50.
  double total = 0;
  double settled = 0;
  for (const auto& shadow : std::as_const(shown_)) {
    total += shadow.total;
    if (shadow.isSettled) settled += shadow.total;
  }
  // The sequence must match the labels and colours below, which are paired with these figures by
  // index.
  stats_ = {QString::number(shown_.size()), moneyText(total), moneyText(settled), moneyText(total - settled)};

  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* summary = new QFrame;
  summary->setObjectName(QStringLiteral("historySummary"));
  // The rule names this one frame because QLabel is a QFrame too, and a plain QFrame rule would
  // draw the border around each label inside.
  summary->setStyleSheet(
      themed(QStringLiteral("QFrame#historySummary { background: @surface; border: 1px solid @border;"
                            " border-radius: 16px; }")));
  auto* figures = new QHBoxLayout(summary);
  figures->setContentsMargins(20, 14, 20, 14);
  const QStringList labels{QStringLiteral("Total Orders"), QStringLiteral("Total Amount"), QStringLiteral("Settled"),
                           QStringLiteral("Pending")};
  const QList<QColor> colours{theme::text, theme::text, theme::success, theme::danger};
  for (int i = 0; i < 4; ++i) {
    auto* stat = new QVBoxLayout;
    stat->addWidget(text(labels[i], {.color = theme::textMuted, .size = 13, .textAlign = Qt::AlignCenter}));
    stat->addWidget(
        text(stats_[i], {.color = colours[i], .fontWeight = 700, .size = 20, .textAlign = Qt::AlignCenter}));
    figures->addLayout(stat, 1);
  }
  column->addWidget(summary);

  auto* cardsBox = new QWidget;
  auto* flow = new FlowLayout(cardsBox, 14, 14);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const TableOrder& shadow : std::as_const(shown_)) {
    QFrame* tile = card(QStringLiteral("historyCard"), 290);
    auto* inner = new QVBoxLayout(tile);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(text(shadowOrderLabel(shadow), {.color = theme::text, .fontWeight = 700, .size = 15}), 1);
    head->addWidget(text(clockTime(localTime(shadow.createdAt)), {.color = theme::textMuted, .size = 13}));
    inner->addLayout(head);
    auto* driver = new QHBoxLayout;
    const auto person = AppUserDB::get(shadow.deliveryPersonId);
    driver->addWidget(iconLabel(Icon::Person, person ? theme::textMuted : theme::danger, 16));
    driver->addWidget(
        text(person ? person->name : QStringLiteral("No Driver"), {.color = person ? theme::text : theme::danger, .size = 14}),
        1);
    inner->addLayout(driver);
    auto* amount = new QHBoxLayout;
    amount->addWidget(text(QStringLiteral("Amount:"), {.color = theme::textMuted, .size = 14}));
    amount->addWidget(new Currency(QJsonValue(shadow.total), {.color = theme::text, .size = 15, .fontWeight = 700}));
    amount->addStretch();
    inner->addLayout(amount);
    // The strip shows the present state and is also the switch, so pressing "Settled" puts the
    // order back to pending.
    QPushButton* strip = shadow.isSettled
                             ? filledButton(QStringLiteral("Settled"), {}, {.icon = Icon::CheckCircle, .color = theme::success})
                             : outlinedButton(QStringLiteral("Pending Settle"), {}, {.icon = Icon::Pending, .color = theme::warning});
    // The order is captured by value since rebuild clears the list the loop reads from. The
    // handler changes no widget itself; redrawing is left to the store's changed signal.
    connect(strip, &QPushButton::clicked, this, [shadow] {
      TableOrderChanges changes;
      changes.isSettled = !shadow.isSettled;
      TableOrderDB::saveOrder(shadow.copyWith(changes));
      // The captured copy still has the mark from before the click, so the message appears on
      // settling and not on undoing it.
      if (!shadow.isSettled) snack(QStringLiteral("Payment Settled"));
    });
    inner->addWidget(strip);
    flow->addWidget(tile);
    settle_.append({shadow.id, strip});
  }
  column->addWidget(cardsBox);
  column->addStretch();
  replaceContent(column_, content_, scrolling(box));
}

}  // namespace norvale

// The open delivery and takeaway orders of this device: details, a driver, finishing with payment.
#include "orders/active_orders_tab.h"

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

#include "billing/order_submission.h"
#include "billing/sale_printing.h"
#include "core/api/pos_orders.h"
#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/money/money.h"
#include "core/net/refusal_words.h"
#include "core/util/date_texts.h"
#include "core/util/display_words.h"
#include "orders/delivery_orders.h"
#include "orders/delivery_tab_parts.h"
#include "orders/orders_services.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

using namespace delivery_tab_parts;

namespace {

// What finishing an order collects: for an order the server stores, what the server says is
// still due on it, with its lines as stored; for one only this device knows, its shadow.
struct Collection {
  bool known = false;  // the figures below may be taken
  // Empty until the cashier presses a payment tile; deliver refuses to send without it.
  std::optional<PaymentMethod> method;
  // The lines that are sent with the payment, and that the discount is capped against.
  QList<OrderItemModel> items;
  // The discount on the whole order, before deliver passes it through cappedDiscount.
  double discount = 0;
  // What the customer has to hand over now. For a stored order this is the balance still due,
  // which can be less than the order's total.
  double amount = 0;
};

// Leaves the list and closes the confirmation when the server no longer holds the order open;
// true then.
bool settledOnServer(const OrderModel& order, const TableOrder& shadow, const QPointer<Route>& route) {
  // Everything below runs only for an order that is no longer open, so a caller that gets false
  // can go on collecting with nothing changed.
  if (TableOrderDB::holdsOpen(order)) return false;
  TableOrderDB::followStored(order);
  Navigator::instance().close(route);
  // Chooses between the two messages only. The status text is trimmed and lowered first, so
  // "Cancelled" counts as voided here; any other order that is not open is reported as paid.
  const bool voided = order.isVoided() || order.status.trimmed().toLower() == QLatin1String("cancelled");
  snack(QStringLiteral("Order ") + shadowOrderLabel(shadow) +
            (voided ? QStringLiteral(" was voided. Nothing is left to collect.")
                    : QStringLiteral(" is already paid. Nothing is left to collect.")),
        {.color = theme::warningBright, .icon = Icon::Info});
  return true;
}

// The order's figures from the server before anything is collected. An order the server no
// longer holds open leaves the list and the confirmation closes, telling why; nothing is
// collected twice.
QCoro::Task<void> checkCollection(QPointer<DialogFrame> dialog, QPointer<Currency> amount,
                                  std::shared_ptr<Collection> collection, TableOrder shadow) {
  // The order is read while the dialog is already on screen, so the cashier may close it during
  // the wait. That is why the widgets come in as QPointers and the shadow as a copy: all of them
  // are looked at again after this line.
  const auto order = co_await PosOrders::readOrder(shadow.id);
  if (!dialog) co_return;
  const QPointer<Route> route = dialog->route();
  // The dialog object can still exist when its route has been closed, so both are checked before
  // anything is written to it.
  if (!route || route->isClosed()) co_return;
  // On a failed read known stays false, so choosing a method can't enable Confirm. The cashier can
  // pick a tile, but has to open the confirmation again to get a new check.
  if (!order) {
    dialog->showProblem(QStringLiteral("The order could not be checked with the server, so nothing can be "
                                       "collected yet. ") +
                        refusalSentence(order.error().message));
    co_return;
  }
  if (settledOnServer(*order, shadow, route)) co_return;
  collection->items = order->items;
  collection->discount = order->discountOverall;
  // A negative balance counts as nothing to collect: a balance of -2.50 gives 0, and Confirm can
  // still finish the order.
  collection->amount = std::max(0.0, order->balanceDue());
  collection->known = true;
  if (amount) amount->setPrice(QJsonValue(collection->amount));
  // Confirm needs both the figures and a payment method, and they can arrive in either order. This
  // line covers a method chosen while the server was being asked; the tiles' click handler covers
  // a method chosen afterwards.
  dialog->footPrimary()->setEnabled(collection->method.has_value());
}

// Sends the finished order with its payment through the order submission service (the one
// that billing's checkout uses); on success the shadow is completed and the confirmation closes.
// A failure is the refusal the confirmation shows, staying open with the choice made; a refusal
// because the order was settled meanwhile closes it.
QCoro::Task<std::optional<QString>> deliver(QPointer<Route> route, TableOrder shadow, Collection collection) {
  // Repeats the condition that enables Confirm, because the method is dereferenced further down
  // and the figures would otherwise still be zero.
  if (!collection.known || !collection.method) co_return QStringLiteral("Choose how the customer paid.");
  SubmitOrderRequest request;
  request.deliveryPersonId = shadow.deliveryPersonId;
  request.items = collection.items;
  // The order keeps its own type: a takeaway is finished as a takeaway.
  request.orderType = shadow.orderType;
  // The cap has to be worked out from the same lines that are sent. For a stored order those are
  // the server's, so they replace the shadow's lines and discount in a copy before cappedDiscount
  // sees it.
  TableOrder priced = shadow;
  priced.items = collection.items;
  priced.discount = collection.discount;
  request.discount = cappedDiscount(priced);
  request.apiOrderId = shadow.id;
  request.paymentMethod = collection.method;
  // Paid and tendered are the same figure, because the confirmation asks for no cash amount: with
  // 18.40 due, both are 18.40 and no change arises.
  request.paidAmount = collection.amount;
  request.tenderAmount = collection.amount;
  // Created only when the server does not know the order; an update that was refused or may
  // have been stored is reported instead.
  request.allowCreateFallback = true;
  // The same key for every try of one order: a repeated creation is answered with the first.
  request.idempotencyKey = QStringLiteral("delivery-") + shadow.id;
  // From here on the dialog may be gone, so nothing below touches the route without checking it,
  // and the request was built wholly from copies.
  const auto stored = co_await OrderSubmissionService::submitOrder(request);
  if (!stored) {
    const QString message = stored.error().message;
    // Refused because someone settled the order meanwhile: the server's copy says so.
    if (shadow.stored) {
      // Only an order the server stores can be read back. If this second read fails as well, the
      // first refusal is the one that gets reported.
      const auto now = co_await PosOrders::readOrder(shadow.id);
      // An empty result means there is no refusal to show: settledOnServer has already closed the
      // confirmation and told the cashier why.
      if (now && settledOnServer(*now, shadow, route)) co_return std::nullopt;
    }
    // A confirmation closed meanwhile cannot show it: the message tells instead.
    if (!route || route->isClosed()) {
      showFailure(message);
      co_return std::nullopt;
    }
    co_return refusalSentence(message);
  }
  TableOrderChanges done;
  // Marked completed only after the server has accepted the order, so a refused delivery keeps its
  // card. The tab lists active shadows only, so the next rebuild leaves this one out.
  done.status = TableOrderStatus::completed;
  TableOrderDB::saveOrder(shadow.copyWith(done));
  snack(QStringLiteral("Order marked as Delivered & Sale Created"));
  // The customer's receipt of the delivered order, with the payment just taken.
  SalePrintJob job;
  // The job and the receipt are built from the order as the server returned it, not from the
  // shadow, so the paper shows the stored figures.
  job.order = *stored;
  SaleReceipt receipt = SalePrinting::receiptOfOrder(*stored);
  // Set by hand after receiptOfOrder, so that the receipt names the method the cashier has just
  // chosen.
  receipt.paymentMethod = paymentMethodName(*collection.method);
  receipt.mayOpenDrawer = true;
  job.receipt = receipt;
  // A till without a receipt printer prints nothing: the delivery's own message stays.
  SalePrinting::printInBackground(std::move(job));
  co_return std::nullopt;
}

QCoro::Task<void> loadDriverRows(QPointer<QWidget> area, TableOrder shadow) {
  // Runs while the dialog shows its spinner. The area is tracked by a QPointer, so a dialog closed
  // before the list arrives ends the work at the next line.
  const QList<AppUser> people = co_await AppUserDB::fetchDeliveryPersons();
  if (!area) co_return;
  // The cast is unchecked and relies on assignDriver having given the area a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(area->layout());
  // Clears the spinner and its stretches. takeAt hands the item over to the caller, so both the
  // widget and the item are deleted here; a stretch has no widget, and deleting a null pointer
  // does nothing.
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (people.isEmpty()) {
    // A stretch on each side keeps the message in the middle of the fixed-height list.
    column->addStretch();
    column->addWidget(text(QStringLiteral("No available drivers found."),
                           {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter}));
    column->addStretch();
    co_return;
  }
  for (const AppUser& person : people) {
    // The optional is tested before it is read, so an order without a driver marks no row.
    const bool assigned = shadow.deliveryPersonId && *shadow.deliveryPersonId == person.id;
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("driverRow"));
    row->setAccessibleName(person.name);
    row->setCursor(Qt::PointingHandCursor);
    // A QPushButton takes its size from its own text and icon and not from a layout placed inside
    // it, so the row needs an explicit height.
    row->setMinimumHeight(54);
    row->setStyleSheet(themed(QStringLiteral("QPushButton#driverRow { background: @surface; border: %1; border-radius: 12px;"
                                             " text-align: left; }"
                                             "QPushButton#driverRow:hover { background: @page; }")
                                  .arg(assigned ? QStringLiteral("2px solid @success") : QStringLiteral("1px solid @border"))));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    auto* avatar = iconLabel(Icon::Person, theme::brand, 22);
    avatar->setFixedSize(36, 36);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(themed(QStringLiteral("background: @brand/10; border-radius: 18px; border: none;")));
    line->addWidget(avatar);
    line->addWidget(text(person.name, {.color = theme::text, .fontWeight = 600, .size = 15}), 1);
    if (assigned) line->addWidget(iconLabel(Icon::CheckCircle, theme::success, 22));
    // The shadow and the id are held by copy, because the list of people and the caller's shadow
    // are gone by the time a row is pressed. Only the driver is set in the changes; the rest of
    // the order comes from the shadow.
    QObject::connect(row, &QPushButton::clicked, row, [shadow, id = person.id, area] {
      TableOrderChanges changes;
      changes.deliveryPersonId = id;
      TableOrderDB::saveOrder(shadow.copyWith(changes));
      if (area) Navigator::instance().closeRouteOf(area);
      snack(QStringLiteral("Driver Assigned Successfully"));
    });
    column->addWidget(row);
  }
  // Takes up the spare height, so that a short list stays at the top.
  column->addStretch();
}

}  // namespace

// Shows the device's open orders and redraws them whenever the shadow store changes. The change
// signal is connected before loadShadows starts, so changes made by the load are seen as well. The
// tab holds no order data of its own beyond what rebuild last copied.
ActiveOrdersTab::ActiveOrdersTab(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  connect(&TableOrderDB::orders(), &ChangeNotifier::changed, this, &ActiveOrdersTab::rebuild);
  loadShadows(this, [this](bool loading) {
    // Set before the rebuild, which uses it to choose between the loading state and the "No active
    // orders" text.
    loading_ = loading;
    rebuild();
  });
}

// Finds the card that the last rebuild drew for an order, or null when the order has none. Don't
// keep the pointer: the next rebuild replaces the cards.
QWidget* ActiveOrdersTab::cardOf(const QString& orderId) const {
  for (const auto& [id, widget] : cards_) {
    if (id == orderId) return widget;
  }
  return nullptr;
}

// Draws the whole list anew from the shadow store instead of changing single cards. It filters and
// sorts into shown_, builds one card for each entry, and swaps the result in with replaceContent.
// Both lists are emptied first, so cardOf can't return a card from an earlier drawing, even when
// this one ends in the empty state.
void ActiveOrdersTab::rebuild() {
  shown_.clear();
  cards_.clear();
  for (const TableOrder& shadow : TableOrderDB::getAllOrders()) {
    if (shadow.status != TableOrderStatus::active) continue;
    // Orders of other types are left out here, whatever their status.
    if (shadow.orderType == OrderType::delivery || shadow.orderType == OrderType::takeaway) shown_.append(shadow);
  }
  // Newest first; the stable sort keeps orders with an equal creation time in the store's order,
  // so cards don't change places between two rebuilds.
  std::stable_sort(shown_.begin(), shown_.end(),
                   [](const TableOrder& a, const TableOrder& b) { return a.createdAt > b.createdAt; });
  if (shown_.isEmpty()) {
    // "No active orders" only once the server has said so.
    replaceContent(column_, content_,
                   loading_ ? loadingState(QStringLiteral("Loading orders…"))
                            : emptyState(Icon::DeliveryDining, QStringLiteral("No active orders")));
    return;
  }
  auto* box = new QWidget;
  auto* flow = new FlowLayout(box, 16, 16);
  flow->setContentsMargins(4, 8, 4, 8);
  // as_const stops the loop from detaching the Qt list, which would copy it.
  for (const TableOrder& shadow : std::as_const(shown_)) {
    const bool delivery = shadow.orderType == OrderType::delivery;
    QFrame* tile = card(QStringLiteral("activeOrderCard"), 330);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    // The header is a button with labels laid out inside it, so that the whole line opens the
    // details.
    auto* header = new QPushButton;
    header->setObjectName(QStringLiteral("orderHeader"));
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton#orderHeader { border: none; background: transparent; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(iconLabel(Icon::Receipt, theme::brand, 20));
    headerRow->addWidget(
        text(QStringLiteral("Order: ") + shadowOrderLabel(shadow), {.color = theme::text, .fontWeight = 700, .size = 15}),
        1);
    headerRow->addWidget(text(clockTime(localTime(shadow.createdAt)), {.color = theme::textMuted, .size = 13}));
    // The labels inside don't count towards the button's own size, so the height is set here.
    header->setMinimumHeight(28);
    // Captured by value, as for the other two buttons of the card: the next rebuild clears shown_,
    // and a reference into it would dangle.
    connect(header, &QPushButton::clicked, this, [this, shadow] { showOrderDetails(shadow); });
    column->addWidget(header);

    auto* customer = new QHBoxLayout;
    // A missing name and an empty one both read "Walk-in"; the optional is dereferenced only on
    // the branch where it holds a text.
    customer->addWidget(
        text(shadow.customerName.value_or(QString()).isEmpty() ? QStringLiteral("Walk-in") : *shadow.customerName,
             {.color = theme::text, .ellipsis = true, .size = 14}),
        1);
    if (shadow.customerPhone && !shadow.customerPhone->isEmpty()) {
      customer->addWidget(text(*shadow.customerPhone, {.color = theme::textMuted, .size = 13}));
    }
    column->addLayout(customer);
    auto* total = new QHBoxLayout;
    total->addWidget(text(QStringLiteral("Total: "), {.color = theme::textMuted, .size = 14}));
    total->addWidget(new Currency(QJsonValue(shadow.total), {.color = theme::text, .size = 16, .fontWeight = 700}));
    total->addStretch();
    column->addLayout(total);

    // Only a delivery has a driver; a takeaway shows a plain label in the same place.
    if (delivery) {
      column->addWidget(text(QStringLiteral("Delivery Person"), {.color = theme::textMuted, .size = 12}));
      // Gives no person when no driver is assigned or the id is not found, and the button then
      // offers "Assign Driver". With a driver found, the button shows the name and still opens the
      // same dialog, so the driver can be changed.
      const auto person = AppUserDB::get(shadow.deliveryPersonId);
      QPushButton* driver = person ? filledButton(person->name, {}, {.icon = Icon::Person, .color = theme::success})
                                   : outlinedButton(QStringLiteral("Assign Driver"), {}, {.icon = Icon::PersonAdd});
      driver->setObjectName(QStringLiteral("driverButton"));
      connect(driver, &QPushButton::clicked, this, [this, shadow] { assignDriver(shadow); });
      column->addWidget(driver);
    } else {
      column->addWidget(text(QStringLiteral("Takeaway Order"), {.color = theme::textMuted, .size = 12}));
    }
    column->addStretch();
    auto* finish =
        filledButton(delivery ? QStringLiteral("Mark as Delivered") : QStringLiteral("Mark as Done"), {}, {.icon = Icon::Check});
    finish->setObjectName(QStringLiteral("finishButton"));
    connect(finish, &QPushButton::clicked, this, [this, shadow] { markAsDelivered(shadow); });
    column->addWidget(finish);
    flow->addWidget(tile);
    // Recorded under the order's id for cardOf, in the order the cards are shown.
    cards_.append({shadow.id, tile});
  }
  replaceContent(column_, content_, scrolling(box));
}

// Shows the order as the shadow has it, without asking the server, and changes nothing. The
// sections for the customer and the discount appear only when there is something in them. The
// caller gets the route of the opened dialog.
Route* ActiveOrdersTab::showOrderDetails(const TableOrder& shadow) {
  auto* dialog = new DialogFrame({.title = QStringLiteral("Order ") + shadowOrderLabel(shadow),
                                  .titleStyle = {.color = theme::text, .size = 22},
                                  .subtitle = storeDateTime(localTime(shadow.createdAt)),
                                  .closeButton = true,
                                  .closeSize = 22,
                                  .width = 500,
                                  .spacing = 12});
  QVBoxLayout* column = dialog->column();

  // An absent value becomes an empty text, so the tests below have only one kind of "nothing" to
  // handle.
  const QString name = shadow.customerName.value_or(QString());
  const QString phone = shadow.customerPhone.value_or(QString());
  if (!name.isEmpty() || !phone.isEmpty()) {
    column->addWidget(text(QStringLiteral("Customer Details"), {.color = theme::brand, .fontWeight = 700, .size = 15}));
    if (!name.isEmpty()) column->addWidget(text(name, {.color = theme::text, .size = 14}));
    if (!phone.isEmpty()) column->addWidget(text(phone, {.color = theme::textMuted, .size = 14}));
  }
  column->addWidget(text(QStringLiteral("Items Ordered"), {.color = theme::brand, .fontWeight = 700, .size = 15}));
  auto* itemsBox = new QWidget;
  auto* items = new QVBoxLayout(itemsBox);
  items->setContentsMargins(0, 0, 6, 0);
  for (const auto& item : shadow.items) {
    auto* row = new QHBoxLayout;
    auto* tag = text(formatNumberToFixedText(static_cast<double>(item.quantity)) + QStringLiteral("x"),
                     {.color = theme::brand, .fontWeight = 700, .size = 13});
    tag->setStyleSheet(
        tag->styleSheet() +
        themed(QStringLiteral("QLabel { background: @brand/10; border-radius: 6px; padding: 2px 6px; }")));
    row->addWidget(tag, 0, Qt::AlignTop);
    auto* names2 = new QVBoxLayout;
    names2->addWidget(text(item.name, {.color = theme::text, .size = 14}));
    // The price before any discount, options included: a price of 4 with options of 1, twice, is
    // 10. The discount line shows only if the total after discount is lower, say 9, so a discount
    // without effect is not mentioned.
    const double gross = (item.price + item.kotOptionsTotal()) * static_cast<double>(item.quantity);
    if (item.totalAfterDiscount() < gross) {
      names2->addWidget(
          text(QStringLiteral("Discount: ") + moneyText(item.discount), {.color = theme::warning, .size = 12}));
    }
    row->addLayout(names2, 1);
    row->addWidget(new Currency(QJsonValue(item.total()), {.color = theme::text, .size = 14}), 0, Qt::AlignTop);
    items->addLayout(row);
  }
  items->addStretch();
  QScrollArea* itemsScroll = scrolling(itemsBox);
  // A long order scrolls within this height, which leaves the discount and the total in view below
  // it.
  itemsScroll->setMaximumHeight(300);
  column->addWidget(itemsScroll);
  column->addWidget(divider());
  if (shadow.discount > 0) {
    auto* discount = new QHBoxLayout;
    discount->addWidget(text(QStringLiteral("Discount"), {.color = theme::textMuted, .size = 14}), 1);
    // Negated so that it reads as an amount taken off.
    discount->addWidget(new Currency(QJsonValue(-shadow.discount), {.color = theme::danger, .size = 14}));
    column->addLayout(discount);
  }
  auto* total = new QHBoxLayout;
  total->addWidget(text(QStringLiteral("Total Amount"), {.color = theme::text, .fontWeight = 700, .size = 16}), 1);
  total->addWidget(new Currency(QJsonValue(shadow.total), {.color = theme::text, .size = 17, .fontWeight = 700}));
  column->addLayout(total);
  return dialog->open();
}

// Opens at once with a spinner and lets loadDriverRows put the people in its place when they
// arrive. Pressing a row saves the driver and closes the dialog; Cancel leaves the order as it
// was.
Route* ActiveOrdersTab::assignDriver(const TableOrder& shadow) {
  auto* dialog = new DialogFrame({.title = QStringLiteral("Assign Driver"),
                                  .titleStyle = {.color = theme::text, .size = 22},
                                  .foot = DialogFoot{.cancel = cancelFoot()},
                                  .width = 400,
                                  .spacing = 12});
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("driverList"));
  auto* rows = new QVBoxLayout(area);
  rows->setContentsMargins(0, 0, 4, 0);
  rows->setSpacing(8);
  rows->addStretch();
  rows->addWidget(new ActivityIndicator(14), 0, Qt::AlignCenter);
  rows->addStretch();
  QScrollArea* scroll = scrolling(area);
  // A fixed height keeps the dialog from changing size when the rows replace the spinner.
  scroll->setFixedHeight(300);
  dialog->column()->addWidget(scroll);
  Route* route = dialog->open();
  const QPointer<QWidget> list(area);
  // Started after the dialog is open and not awaited, so the route is returned while the list may
  // still be loading.
  loadDriverRows(list, shadow);
  return route;
}

// Builds the confirmation that collects the payment and finishes the order. One Collection is
// shared by the server check, the payment tiles and Confirm, so each sees what the others have
// filled in. For a stored order the figures come from checkCollection; for an order only this
// device knows they are filled in straight away and only the method is open.
Route* ActiveOrdersTab::markAsDelivered(const TableOrder& shadow) {
  // Shared ownership, because the dialog's handlers and the running check outlive this function
  // and can end in either order.
  auto collection = std::make_shared<Collection>();
  if (!shadow.stored) {
    // Only this device knows the order: its shadow is what there is to collect.
    collection->items = shadow.items;
    collection->discount = shadow.discount;
    collection->amount = shadow.total;
    collection->known = true;
  }
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("confirmDelivery"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(text(QStringLiteral("Order ") + shadowOrderLabel(shadow),
                         {.color = theme::text, .fontWeight = 700, .size = 16, .textAlign = Qt::AlignCenter}));
  auto* message = text(QStringLiteral("Are you sure you want to mark this order as delivered?"),
                       {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
  message->setWordWrap(true);
  column->addWidget(message);
  auto* amount = new QHBoxLayout;
  amount->addStretch();
  amount->addWidget(text(QStringLiteral("Amount to collect: "), {.color = theme::textMuted, .size = 14}));
  // Until the server has told what is still due, no amount is offered.
  auto* toCollect = new Currency(collection->known ? QJsonValue(collection->amount) : QJsonValue(QString()),
                                 {.color = theme::text, .size = 15, .fontWeight = 700});
  toCollect->setObjectName(QStringLiteral("amountToCollect"));
  amount->addWidget(toCollect);
  amount->addStretch();
  column->addLayout(amount);
  // How the customer paid, as at checkout; nothing is chosen for the cashier.
  column->addWidget(text(QStringLiteral("PAYMENT METHOD"), {.color = theme::textMuted, .fontWeight = 700, .size = 13}));
  auto* methods = new QHBoxLayout;
  methods->setSpacing(8);
  // Kept in the order of deliveryPaymentMethods, since the click handlers below find each tile's
  // method by its index.
  QList<QPushButton*> tiles;
  for (const auto& [label, method] : deliveryPaymentMethods()) {
    auto* tile = new QPushButton(label);
    tile->setObjectName(QStringLiteral("method") + label);
    tile->setCheckable(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(40);
    tile->setFont(brandFont(14, 600));
    tile->setStyleSheet(themed(QStringLiteral("QPushButton { background: @surface; color: @text; border: 1px solid @fieldBorder;"
                                              " border-radius: 10px; padding: 6px 12px; }"
                                              "QPushButton:checked { background: @brandPale; color: @brand;"
                                              " border: 2px solid @brand; }")));
    methods->addWidget(tile);
    tiles.append(tile);
  }
  column->addLayout(methods);
  auto* hint = text(QStringLiteral("Choose how the customer paid."), {.color = theme::textMuted, .size = 13});
  hint->setObjectName(QStringLiteral("paymentHint"));
  column->addWidget(hint);

  // The question over the payment choice, then "Cancel" and "Confirm". Confirm keeps the card
  // open while the delivery is recorded, so that a refusal shows on it.
  auto* dialog = new DialogFrame({.title = QStringLiteral("Confirm Delivery"),
                                  .titleStyle = {.size = 25, .textAlign = Qt::AlignCenter},
                                  .body = body,
                                  .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                                                     .primary = FootButton{.label = QStringLiteral("Confirm"),
                                                                           .kind = ButtonKind::Primary,
                                                                           .look = {.icon = Icon::Check}},
                                                     .layout = FootLayout::Centre,
                                                     .spacing = 10},
                                  .width = 400,
                                  .spacing = 10,
                                  .titleGap = 15,
                                  .name = QStringLiteral("actionDialog")});
  dialog->problemLine()->setObjectName(QStringLiteral("deliveryProblem"));
  QPushButton* confirm = dialog->footPrimary();
  // Nothing is collected before the cashier says how the customer paid.
  confirm->setEnabled(false);
  Route* route = dialog->open();
  const QPointer<Route> guard(route);
  // The Collection is copied at the moment of the press, so a tile pressed while the order is
  // being sent can't change the payment under way.
  dialog->runOnPrimary([guard, shadow, collection] { return deliver(guard, shadow, *collection); });
  // Has to give the same methods in the same order as the loop that made the tiles.
  const auto methodsList = deliveryPaymentMethods();
  for (int i = 0; i < tiles.size(); ++i) {
    QPushButton* tile = tiles[i];
    const PaymentMethod method = methodsList[i].second;
    connect(tile, &QPushButton::clicked, tile, [tiles, tile, method, collection, confirm, hint] {
      // Makes the tiles act as a single choice. A press on the chosen tile would switch a
      // checkable button off, so it is checked again here and a choice, once made, can be changed
      // but not cleared.
      for (QPushButton* other : tiles) other->setChecked(other == tile);
      collection->method = method;
      hint->hide();
      // The other half of the rule in checkCollection: if the server has not answered yet, Confirm
      // stays disabled now and is enabled there once the figures arrive.
      confirm->setEnabled(collection->known);
    });
  }
  // Comes after open() because the check gives up when the dialog has no route. It isn't awaited:
  // the dialog stays usable meanwhile, with Confirm disabled.
  if (!collection->known) checkCollection(dialog, toCollect, collection, shadow);
  return route;
}

}  // namespace norvale

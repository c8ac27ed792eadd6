/*
 * Shows a sale on one screen: a ranked product list on the left, with the bill table and its
 * summary on the right. The cart itself lives outside: the scope brings a copy of its data
 * together with the callbacks that change it, and showScope takes a new scope in and redraws.
 * Order type, customer and discount are also held here, so a change is drawn first and then
 * reported through the callbacks. A sale ends either by a direct save (saveOrder, then
 * processSave) or through the checkout dialog, and both use endOfSale to clear up. Work that may
 * outlast the layout holds it through a QPointer and checks that before touching a member.
 */
#include "billing/classic_layout.h"
#include "shell/controls/currency.h"

#include "billing/sale_completion.h"
#include "billing/sale_printing.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "billing/product_lookup.h"
#include "billing/checkout_dialog.h"
#include "billing/delivery_dialog.h"
#include "billing/line_dialogs.h"
#include "billing/order_submission.h"
#include "billing/pickers.h"
#include "billing/shift_ranking.h"
#include "core/money/business_terms.h"
#include "core/storage/box.h"
#include "core/cache/app_cache_service.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "shell/controls/buttons.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

QString money(double minor) { return moneyText(minor); }

// Whether the server counts the product's stock: "track" yes, "ignore" no, any other mode as the
// store's default ("inventory_enabled_by_default").
bool countsStock(const POSProduct& product) {
  const QString mode = product.inventoryMode.trimmed().toLower();
  if (mode == QStringLiteral("track")) return true;
  if (mode == QStringLiteral("ignore")) return false;
  const QJsonValue stored = DB::configs().get(QStringLiteral("inventory_enabled_by_default"));
  // The setting may be stored as text, a boolean or a number, so it is brought to text first: a
  // JSON true becomes "true" and the number 1 becomes "1". A null value becomes an empty text and
  // so counts as no.
  const QString flag = (stored.isString() ? stored.toString() : stored.toVariant().toString()).trimmed().toLower();
  return flag == QStringLiteral("1") || flag == QStringLiteral("yes") || flag == QStringLiteral("true");
}

void clearLayout(QLayout* layout) {
  // takeAt hands the item over to the caller, and deleting an item does not delete the widget it
  // points to, so both are removed. deleteLater leaves the widget alive until control is back in
  // the event loop. Only widgets placed directly in the layout go; those of a nested layout would
  // stay, so the list cleared this way holds plain widgets and stretches.
  while (layout->count() > 0) {
    QLayoutItem* item = layout->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
}

}  // namespace

// The layout comes back without a parent, so the caller has to give it one or delete it.
BillingLayoutView* makeClassicLayout(const BillingLayoutScope& scope) { return new ClassicLayout(scope); }

// The panels have to be built before showScope, because rendering writes straight into the labels,
// chips and buttons that buildProducts and buildSummary create.
ClassicLayout::ClassicLayout(const BillingLayoutScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  setObjectName(QStringLiteral("classicLayout"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  QWidget* products = buildProducts();
  products->setMinimumWidth(200);
  row->addWidget(products, 3);
  auto* bill = new QWidget;
  auto* billCol = new QVBoxLayout(bill);
  billCol->setContentsMargins(0, 0, 0, 0);
  billCol->setSpacing(10);
  // The seven columns are known by their position in three places: these titles, the cell calls of
  // renderTable and the enum in fitColumns. A column added or moved must change in all of them.
  table_ = new QTableWidget(0, 7);
  table_->setObjectName(QStringLiteral("billTable"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Sl."), QStringLiteral("Barcode"), QStringLiteral("Name"),
                                     QStringLiteral("Qty"), QStringLiteral("Price"), QStringLiteral("VAT"),
                                     QStringLiteral("Total")});
  table_->verticalHeader()->setVisible(false);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  // The columns are fitted to the table's width (fitColumns): the name, the quantity and the
  // line's total always show in full, the name wrapping onto more lines where it is long; the
  // barcode and then the VAT columns give way on a narrow till. Nothing scrolls sideways.
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setWordWrap(true);
  table_->setTextElideMode(Qt::ElideNone);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->verticalHeader()->setMinimumSectionSize(48);
  // The columns are fitted to the viewport and not to the whole table, so it is the viewport's
  // resizing that counts. That also catches a vertical scroll bar appearing and taking some of the
  // width.
  table_->viewport()->installEventFilter(this);
  table_->setStyleSheet(themed(QStringLiteral(
      "QTableWidget { background: @surface; border: 1px solid @divider; border-radius: 10px; "
      "alternate-background-color: "
      "@fill;"
      " font-size: 14px; } QHeaderView::section { background: @brand; color: @onColor; font-weight: 700; padding: 8px;"
      " border: none; }")));
  emptyTable_ = text(QStringLiteral("No items added yet"), {.color = theme::textMuted, .size = 16});
  emptyTable_->setObjectName(QStringLiteral("noItemsYet"));
  emptyTable_->setAlignment(Qt::AlignCenter);
  // setStyleSheet replaces the whole sheet, so the label's own style is put in front to keep it.
  emptyTable_->setStyleSheet(
      themed(emptyTable_->styleSheet() + QStringLiteral("background: @surface; border-radius: 10px;")));
  // The table and the empty notice have the same stretch and renderTable shows exactly one of
  // them, so the summary below keeps its place when the first line arrives.
  billCol->addWidget(table_, 1);
  billCol->addWidget(emptyTable_, 1);
  billCol->addWidget(buildSummary());
  row->addWidget(bill, 7);

  // The summary starts from the cart: a stored order or a resumed shadow brings its own order
  // type, customer and discount, and a cart kept while the cashier was on another screen its own.
  orderType_ = scope.data.orderType;
  customer_ = scope.data.customer;
  discount_ = scope.data.discount;
  showScope(scope);
  // The task is not awaited: a QCoro task starts at once and carries on after the constructor has
  // returned. Until it finishes, the list shows the placeholder from buildProducts.
  loadMostOrdered();
  ShiftRanking::onShiftChange(this, [this] { loadMostOrdered(); });
}

QWidget* ClassicLayout::buildProducts() {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("classicProducts"));
  panel->setStyleSheet(themed(QStringLiteral("QFrame#classicProducts { background: @surface; border-radius: 12px; }")));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->addWidget(title(QStringLiteral("Most Ordered"), {.size = 20}), 1);
  // The list keeps its order for the shift; the cashier may sort it again by the day's sales.
  auto* rerank = new QToolButton;
  rerank->setObjectName(QStringLiteral("rerankMostOrdered"));
  rerank->setIcon(iconOf(Icon::Sync, theme::brand, 20));
  rerank->setToolTip(QStringLiteral("Sort the most ordered products by today's sales"));
  rerank->setCursor(Qt::PointingHandCursor);
  rerank->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
  connect(rerank, &QToolButton::clicked, this, [this] { loadMostOrdered(true); });
  head->addWidget(rerank);
  col->addLayout(head);
  auto* search = new QPushButton(iconOf(Icon::Search, theme::textMuted, 18), QStringLiteral("Search Products..."));
  search->setObjectName(QStringLiteral("searchProducts"));
  search->setMinimumHeight(42);
  search->setStyleSheet(
      themed(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; background: @fill;"
                            " border: 1px solid @line; border-radius: 10px; color: @textMuted; }")));
  // The picker's callback is held outside this layout and may run after it is gone, hence the
  // guarded pointer in place of a bare this.
  QPointer<ClassicLayout> self(this);
  connect(search, &QPushButton::clicked, this, [self] {
    openProductPicker([self](const POSProduct& product) {
      // The picker closes first, so that a variant choice opens over the layout.
      Navigator::instance().closeTop();
      if (self && self->scope_.actions.addProduct) self->scope_.actions.addProduct(product);
    });
  });
  col->addWidget(search);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  mostOrdered_ = new QVBoxLayout(host);
  mostOrdered_->setContentsMargins(0, 0, 0, 0);
  mostOrdered_->setSpacing(6);
  auto* empty = text(QStringLiteral("No frequent products yet"), {.color = theme::textMuted, .size = 14});
  empty->setAlignment(Qt::AlignCenter);
  // The placeholder and the stretch are ordinary items of the list, so the first successful load
  // clears them along with everything else.
  mostOrdered_->addWidget(empty);
  mostOrdered_->addStretch(1);
  scroll->setWidget(host);
  col->addWidget(scroll, 1);
  return panel;
}

// Refills the list from a ranking in two parts: the products, and the places that point into them
// by index. With places {2, -1, 0} it draws product 2, an empty gap, then product 0. If two loads
// overlap, the one that finishes last decides what is shown, as each clears the list before
// filling it.
QCoro::Task<void> ClassicLayout::loadMostOrdered(bool rerank) {
  QPointer<ClassicLayout> self(this);
  // In the order ranked when the shift began, so that no row moves under the cashier.
  QCoro::Task<RankedPlaces> loading = rerank ? ShiftRanking::rerank() : ShiftRanking::mostOrdered();
  const RankedPlaces ranked = co_await std::move(loading);
  const QList<POSProduct>& products = ranked.products;
  // The layout may have been destroyed during the wait, so this check comes before any member is
  // used. An empty result leaves the list as it was, be it the placeholder or the earlier ranking.
  if (!self || products.isEmpty()) co_return;
  mostOrderedIds_.clear();
  // The ids follow the order of the products and not that of the places, and a product without an
  // id adds an empty one, so an index means the same product in both lists.
  for (const POSProduct& p : products) mostOrderedIds_.append(p.id.value_or(QString()));
  clearLayout(mostOrdered_);
  for (const qsizetype i : ranked.places) {
    if (i < 0) {  // a removed product's place stays empty, so no row below it moves up
      auto* gap = new QWidget;
      // The same height as a product row's minimum, so the gap takes the room a row would.
      gap->setFixedHeight(72);
      mostOrdered_->addWidget(gap);
      continue;
    }
    const POSProduct product = products[i];
    auto* row = new QPushButton;
    // The number in the name is the product's index and not its row: places {2, -1, 0} give
    // mostOrdered_2 and mostOrdered_0.
    row->setObjectName(QStringLiteral("mostOrdered_%1").arg(i));
    row->setMinimumHeight(72);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @surface; border: 1px solid @divider; border-radius: 10px; }"
                              " QPushButton:hover { border-color: @brand; }")));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(6, 6, 10, 6);
    auto* picture = iconLabel(Icon::Image, theme::inactive, 30);
    picture->setFixedSize(60, 60);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(themed(QStringLiteral("background: @fill; border-radius: 8px;")));
    h->addWidget(picture);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(text(product.name, {.fontWeight = 700, .ellipsis = true, .size = 14}));
    v->addWidget(text(money(displayPrice(product)), {.color = theme::brand, .fontWeight = 600, .size = 13}));
    // Stock only where the store counts it; red once it has run out.
    if (countsStock(product)) {
      const qint64 stock = product.resolvedStockQuantity();
      auto* stockLine = text(QStringLiteral("Stock: %1").arg(stock),
                             {.color = stock > 0 ? theme::textMuted : theme::danger, .size = 12});
      stockLine->setObjectName(QStringLiteral("stockLine"));
      v->addWidget(stockLine);
    }
    h->addLayout(v, 1);
    // Without this, a press on the picture or a text would land on that child and not on the
    // button around it. It has to come after addLayout, since the labels of the inner column
    // become children of the row only then and findChildren would miss them before.
    for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handler keeps its own copy of the product, because the ranking it came from ends with
    // this coroutine while the row stays on screen.
    connect(row, &QPushButton::clicked, this, [this, product] {
      if (scope_.actions.addProduct) scope_.actions.addProduct(product);
    });
    mostOrdered_->addWidget(row);
  }
  // clearLayout took the former stretch away too; without a new one, a short list would spread
  // over the whole height.
  mostOrdered_->addStretch(1);
}

QWidget* ClassicLayout::buildSummary() {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("classicSummary"));
  panel->setStyleSheet(themed(QStringLiteral("QFrame#classicSummary { background: @surface; border-radius: 12px; }")));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(16);
  auto* actions = new QVBoxLayout;
  auto* saved = filledButton(QStringLiteral("Saved Orders"), {},
                             {.icon = Icon::Checklist,
                              .color = theme::successBright,
                              .size = ButtonSize::Regular,
                              .name = QStringLiteral("savedOrders")});
  connect(saved, &QPushButton::clicked, this, [] { showDeliveryOrders(); });
  actions->addWidget(saved);
  actions->addStretch(1);
  // The totals and the order types take the room the till has; the button keeps its own width.
  row->addLayout(actions, 0);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(180);
  divider->setStyleSheet(themed(QStringLiteral("color: @line;")));
  row->addWidget(divider);

  auto* summary = new QVBoxLayout;
  summary->setSpacing(6);
  // Adds one label and value row and sets the caller's member pointer to the new value label
  // through the reference, which is how renderSummary later finds it. The row itself is returned
  // for a caller that needs to hide it.
  auto line = [summary](const QString& label, QLabel*& value, const QColor& color) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(text(label, {.color = color, .size = 15}), 1);
    value = text(QString(), {.color = color, .fontWeight = 600, .size = 15});
    h->addWidget(value);
    summary->addWidget(row);
    return row;
  };
  // The one layout of a sale's figures: the items and the discount off them (the discount's row
  // is also its button), then the total split into what comes before the tax and the tax.
  itemsTotalRow_ = line(QStringLiteral("Items Total"), itemsTotalValue_, theme::text);
  itemsTotalValue_->setObjectName(QStringLiteral("classicItemsTotal"));
  discountRow_ = new FigureRowButton(QStringLiteral("Discount ✎"), theme::danger, 15);
  discountRow_->setObjectName(QStringLiteral("classicDiscount"));
  connect(discountRow_, &QPushButton::clicked, this, [this] {
    QPointer<ClassicLayout> self(this);
    // The present discount and the items' worth are read when the button is clicked, not when the
    // summary is built, so the dialog opens with the cart as it then stands.
    showDiscountDialog(
        [self](double value) {
          if (self) self->setDiscount(value);
        },
        discount_, subtotal() + tax());
  });
  summary->addWidget(discountRow_);
  line(QStringLiteral("Subtotal"), subtotalValue_, theme::text);
  subtotalValue_->setObjectName(QStringLiteral("classicSubtotal"));
  // The tax label is read once, here; renderSummary only replaces the figure beside it.
  line(TaxConfigs::taxDisplayLabel(), taxValue_, theme::text);
  taxValue_->setObjectName(QStringLiteral("classicTax"));
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(themed(QStringLiteral("color: @line;")));
  summary->addWidget(rule);
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(text(QStringLiteral("Total Amount"), {.fontWeight = 700, .size = 18}), 1);
  totalValue_ = text(QString(), {.color = theme::brand, .fontWeight = 800, .size = 24});
  totalValue_->setObjectName(QStringLiteral("classicTotal"));
  totalRow->addWidget(totalValue_);
  summary->addLayout(totalRow);
  auto* chips = new QHBoxLayout;
  // The shop's own words for the order types, as every other screen names them.
  const QList<std::pair<QString, OrderType>> types{{BusinessTerms::inShopFor(), OrderType::dineIn},
                                                   {BusinessTerms::pickupFor(), OrderType::takeaway},
                                                   {QStringLiteral("Delivery"), OrderType::delivery}};
  // The chips are stored in the order of this list, and renderSummary matches them by index
  // against a list of its own. Both have to keep the order dine-in, takeaway, delivery, or the
  // wrong chip is highlighted.
  for (const auto& [label, type] : types) {
    auto* chip = new QPushButton(label);
    chip->setObjectName(QStringLiteral("classicType_") + orderTypeName(type));
    chip->setMinimumHeight(36);
    // Never narrower than its word (bold when chosen), with the rounded ends around it.
    QFont bold = chip->font();
    bold.setBold(true);
    chip->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(label) + 24);
    const OrderType t = type;
    connect(chip, &QPushButton::clicked, this, [this, t] { setOrderType(t); });
    chips->addWidget(chip, 1);
    typeChips_.append(chip);
  }
  summary->addLayout(chips);
  auto* buttons = new QHBoxLayout;
  saveButton_ = filledButton(QStringLiteral("Save Order"), [this] { saveOrder(); },
                             {.icon = Icon::Check,
                              .color = theme::successBright,
                              .size = ButtonSize::Large,
                              .name = QStringLiteral("classicSave")});
  checkoutButton_ = filledButton(QStringLiteral("Checkout  →"), [this] { checkout(); },
                                 {.size = ButtonSize::Large, .name = QStringLiteral("classicCheckout")});
  buttons->addWidget(saveButton_, 1);
  buttons->addWidget(checkoutButton_, 1);
  summary->addLayout(buttons);
  row->addLayout(summary, 1);

  customerTile_ = new QPushButton;
  customerTile_->setObjectName(QStringLiteral("classicCustomer"));
  // 180 wide, giving up to 50 of it on a small till.
  customerTile_->setMinimumWidth(130);
  customerTile_->setMaximumWidth(180);
  customerTile_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  customerTile_->setMinimumHeight(80);
  connect(customerTile_, &QPushButton::clicked, this, [this] {
    QPointer<ClassicLayout> self(this);
    // The current customer's id goes along when there is one. The choice is applied before the
    // picker closes, and the picker closes even when this layout no longer exists.
    openCustomerPicker(customer_ ? customer_->id : std::nullopt, [self](const POSCustomer& customer) {
      if (self) self->setCustomer(customer);
      Navigator::instance().closeTop();
    });
  });
  row->addWidget(customerTile_, 0, Qt::AlignTop);
  return panel;
}

// The new scope replaces both the data and the callbacks. All the assignments come before the two
// render calls, because those read scope_ as well as the three values held here. saving_ is left
// alone, so a redraw during a save does not enable the buttons again.
void ClassicLayout::showScope(const BillingLayoutScope& scope) {
  // The summary's order type, customer and discount are reported to the cart as they change, so
  // the cart holds them too: a handed-over order, or a cart kept while the cashier was on another
  // screen, brings them back.
  orderType_ = scope.data.orderType;
  customer_ = scope.data.customer;
  discount_ = scope.data.discount;
  scope_ = scope;
  renderTable();
  renderSummary();
}

// The sale's figures as the server will store them (tax per line in whole minor units).
CartTotals ClassicLayout::totals() const { return cartTotals(scope_.data.items, discount_); }
// Nothing is cached: each of these works the totals out again from the lines and discount_, so a
// figure cannot lag behind a change to either.
double ClassicLayout::subtotal() const { return totals().subtotal; }
double ClassicLayout::tax() const { return totals().tax; }
// This is the discount as cartTotals arrives at it for the present lines, while discount_ is the
// value that was set. processSave sends this one; checkout hands discount_ to the dialog.
double ClassicLayout::effectiveDiscount() const { return totals().discount; }
double ClassicLayout::total() const { return totals().netTotal; }
SaleFigures ClassicLayout::figures() const { return saleFigures(totals()); }

// Sets its own copy and redraws before telling the cart, so the summary is right even where no
// callback is given. setCustomer and setDiscount follow the same order.
void ClassicLayout::setOrderType(OrderType type) {
  orderType_ = type;
  renderSummary();
  if (scope_.actions.setOrderType) scope_.actions.setOrderType(type);
}

void ClassicLayout::setCustomer(const std::optional<POSCustomer>& customer) {
  customer_ = customer;
  renderSummary();
  if (scope_.actions.setCustomer) scope_.actions.setCustomer(customer);
}

void ClassicLayout::setDiscount(double discount) {
  // A negative value becomes 0, so -5 is both kept and reported as 0. No upper limit is set here;
  // effectiveDiscount gives the figure that goes with the lines.
  discount_ = std::max(0.0, discount);
  renderSummary();
  if (scope_.actions.setDiscount) scope_.actions.setDiscount(discount_);
}

// Fills the table anew from the scope's lines. setRowCount drops surplus rows, and setItem and
// setCellWidget replace what a cell held before; the table owns both the items and the widgets.
void ClassicLayout::renderTable() {
  const auto& items = scope_.data.items;
  table_->setVisible(!items.isEmpty());
  emptyTable_->setVisible(items.isEmpty());
  table_->setRowCount(static_cast<int>(items.size()));
  for (int i = 0; i < items.size(); ++i) {
    const OrderItemModel line = items[i];
    auto cell = [this, i](int column, const QString& value) {
      auto* item = new QTableWidgetItem(value);
      item->setToolTip(value);
      table_->setItem(i, column, item);
    };
    cell(0, QString::number(i + 1));
    cell(1, line.barcode);
    cell(2, cartLineTitle(line));
    // The line as the server will book it (its tax in whole minor units), so that the rows add up
    // to the items' total: a unit with its add-ons before its tax, the tax of a unit, and the
    // line with its tax. Price and VAT add up to the unit's whole price.
    const LineFigures figures = cartLineFigures(line);
    // The figures hold the tax of the whole line, so it is divided by the quantity, taken as at
    // least 1 to avoid dividing by zero. With a tax of 150 on 3 units and a unit price of 1050,
    // the VAT cell shows 50 and the Price cell 1000. The result may be a fraction, as with 100 on
    // 3 units, and is used for display only.
    const double unitTax = figures.tax / static_cast<double>(std::max<qint64>(line.quantity, 1));
    cell(4, money(figures.unitWithAddons - unitTax));
    cell(5, money(unitTax));
    cell(6, money(figures.amount));
    auto* qty = new QWidget;
    auto* h = new QHBoxLayout(qty);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);
    auto* minus = new QToolButton;
    minus->setObjectName(QStringLiteral("classicMinus"));
    minus->setIcon(iconOf(Icon::Remove, theme::text, 16));
    auto* count = new QPushButton(QString::number(line.quantity));
    count->setObjectName(QStringLiteral("classicQuantity"));
    count->setFixedWidth(40);
    count->setStyleSheet(QStringLiteral("QPushButton { border: none; font-weight: 700; }"));
    auto* plus = new QToolButton;
    plus->setObjectName(QStringLiteral("classicPlus"));
    plus->setIcon(iconOf(Icon::Add, theme::text, 16));
    h->addWidget(minus);
    h->addWidget(count);
    h->addWidget(plus);
    h->addWidget(text(line.unit, {.color = theme::textMuted, .size = 12}));
    // The handlers keep copies of the line's id and of the quantity as drawn. They count from that
    // number, so a changed cart has to come back through showScope before the next click can go on
    // from the new one.
    const QString id = line.id;
    const qint64 quantity = line.quantity;
    const QString unit = line.unit;
    // At a quantity of 1 the minus button removes the line, so no quantity of 0 is ever asked for
    // here. setQuantity and removeLine are called without checking that they are set, so a scope
    // with lines has to supply both.
    connect(minus, &QToolButton::clicked, this, [this, id, quantity] {
      if (quantity > 1) {
        scope_.actions.setQuantity(id, quantity - 1);
      } else {
        scope_.actions.removeLine(id);
      }
    });
    connect(plus, &QToolButton::clicked, this, [this, id, quantity] { scope_.actions.setQuantity(id, quantity + 1); });
    connect(count, &QPushButton::clicked, this, [this, id, quantity, unit] {
      // The callback is copied out of the scope, so the dialog needs neither this row nor the
      // layout when the cashier confirms.
      auto setQuantity = scope_.actions.setQuantity;
      showUpdateQuantityDialog([setQuantity, id](qint64 q) { setQuantity(id, q); }, unit, quantity);
    });
    table_->setCellWidget(i, 3, qty);
  }
  // The widths are measured from the cells' contents, so this has to wait until every row is
  // filled.
  fitColumns();
}

// The resize is only observed: the base class's answer is returned, so the viewport still handles
// the event itself.
bool ClassicLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
  return QWidget::eventFilter(watched, event);
}

void ClassicLayout::fitColumns() {
  // Setting widths and row heights can make the vertical scroll bar come or go, which resizes the
  // viewport and leads back here through eventFilter. The flag stops that loop. With no rows there
  // is nothing to measure.
  if (fitting_ || table_->rowCount() == 0) return;
  fitting_ = true;
  enum { Sl, Barcode, Name, Qty, Price, Vat, Total };
  QHeaderView* header = table_->horizontalHeader();
  // What a column needs for its title and for every one of its cells.
  const QFontMetrics cells(table_->font());
  const auto needed = [&](int column) {
    int width = header->sectionSizeHint(column);
    for (int row = 0; row < table_->rowCount(); ++row) {
      // The quantity column holds widgets and the others hold text, so both are looked at and the
      // widest wins.
      if (QWidget* widget = table_->cellWidget(row, column)) width = std::max(width, widget->sizeHint().width());
      // The cell's text with the item's margins on both sides.
      if (const QTableWidgetItem* item = table_->item(row, column)) {
        width = std::max(width, cells.horizontalAdvance(item->text()) + 12);
      }
    }
    return width + 4;
  };
  const int room = table_->viewport()->width();
  const int sl = needed(Sl), qty = needed(Qty), price = needed(Price), total = needed(Total);
  // A long barcode asks for no more than 140, so it cannot take the name's room without limit.
  const int vat = needed(Vat), barcode = std::min(needed(Barcode), 140);
  constexpr int kNameAtLeast = 150;
  const int fixed = sl + qty + price + total;
  // The barcode shows only if at least 150 is left for the name beside everything else; failing
  // that, the VAT gets the same test without the barcode. Say the four fixed columns take 380, the
  // VAT 70 and the barcode 140. A room of 900 leaves 310, so both show. A room of 620 leaves 30
  // with both but 170 without the barcode, so only the VAT stays. A room of 580 leaves 130 even
  // then, so both are hidden and the name gets 200.
  const bool showBarcode = room - fixed - vat - barcode >= kNameAtLeast;
  const bool showVat = showBarcode || room - fixed - vat >= kNameAtLeast;
  table_->setColumnHidden(Barcode, !showBarcode);
  table_->setColumnHidden(Vat, !showVat);
  table_->setColumnWidth(Sl, sl);
  table_->setColumnWidth(Barcode, barcode);
  table_->setColumnWidth(Qty, qty);
  table_->setColumnWidth(Price, price);
  table_->setColumnWidth(Vat, vat);
  table_->setColumnWidth(Total, total);
  const int rest = room - fixed - (showVat ? vat : 0) - (showBarcode ? barcode : 0);
  // The name takes whatever the shown columns leave, but never less than 90: a rest of 70 still
  // gives 90.
  table_->setColumnWidth(Name, std::max(rest, 90));
  // This comes after the name's width is set, because the wrapping of the name, and so the height
  // of the row, depends on it.
  table_->resizeRowsToContents();
  fitting_ = false;
}

void ClassicLayout::renderSummary() {
  const SaleFigures shown = figures();
  itemsTotalRow_->setVisible(shown.hasDiscount());
  itemsTotalValue_->setText(money(shown.itemsTotal));
  // This row stays visible without a discount, unlike the items' total, because it is also the
  // button that opens the discount dialog.
  discountRow_->setValue(QStringLiteral("-") + money(shown.discount));
  subtotalValue_->setText(money(shown.subtotal));
  taxValue_->setText(money(shown.tax));
  totalValue_->setText(money(shown.total));
  const QList<OrderType> order{OrderType::dineIn, OrderType::takeaway, OrderType::delivery};
  for (int i = 0; i < typeChips_.size(); ++i) {
    const bool on = order[i] == orderType_;
    typeChips_[i]->setStyleSheet(
        themed(on ? QStringLiteral("QPushButton { background: @dangerDeep; color: @onColor; border-radius: 18px;"
                                   " font-weight: 700; }")
                  : QStringLiteral("QPushButton { background: @fill; border-radius: 18px; }")));
  }
  const bool empty = scope_.data.items.isEmpty();
  // A new dine-in sale offers only the checkout. Takeaway and delivery can be saved, and an order
  // already stored can be updated whatever its type.
  saveButton_->setVisible(orderType_ != OrderType::dineIn || scope_.data.apiOrderId.has_value());
  saveButton_->setText(scope_.data.apiOrderId ? QStringLiteral("Update Order") : QStringLiteral("Save Order"));
  // Both buttons are off while a save is under way, so a second click cannot start another save or
  // open the checkout beside it.
  saveButton_->setEnabled(!empty && !saving_);
  checkoutButton_->setEnabled(!empty && !saving_);
  if (customer_) {
    customerTile_->setText(customer_->fullName);
    customerTile_->setIcon(iconOf(Icon::Person, theme::brand, 22));
    customerTile_->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @brandPale; color: @brand; border-radius: 10px;"
                              " font-weight: 700; }")));
  } else {
    customerTile_->setText(QStringLiteral("Select Customer"));
    customerTile_->setIcon(iconOf(Icon::Person, theme::textMuted, 22));
    customerTile_->setStyleSheet(
        themed(QStringLiteral("QPushButton { background: @fill; color: @textMuted; border-radius: 10px; }")));
  }
}

// Resets the three values held here before the cart is cleared, so nothing of the finished sale
// carries over into the next. A caller that had set saving_ must reset it first, or the final
// redraw leaves the buttons disabled.
void ClassicLayout::finishSale() {
  customer_.reset();
  discount_ = 0;
  orderType_ = OrderType::dineIn;
  if (scope_.actions.clearOrder) scope_.actions.clearOrder();
  renderSummary();
}

QCoro::Task<void> ClassicLayout::saveOrder() {
  if (scope_.data.items.isEmpty() || saving_) co_return;
  // A stored order with an amount already paid may need the rest collected after a change. The
  // decision rests on what was paid, the total as stored and the total now; when it says yes, the
  // checkout dialog takes over, as it is given the paid amount and asks for the balance.
  if (SalePrinting::asksForTheDifference(scope_.data.paidAmount, scope_.data.storedTotal, total())) {
    checkout();
    co_return;
  }
  if (orderType_ == OrderType::delivery) {
    QPointer<ClassicLayout> self(this);
    // For a delivery this method ends once the chooser is open. The save starts only from the
    // chooser's callback, which also says whether to print, so nothing is stored unless that
    // callback runs.
    chooseDeliveryPerson([self](std::optional<AppUser> person, bool print) {
      if (self) self->processSave(person, print);
    });
    co_return;
  }
  const std::optional<AppUser> noPerson;
  co_await processSave(noPerson, false);
}

// The person is taken by value, so it lives in the coroutine for as long as the save runs. saving_
// is checked again although saveOrder did so, because time may pass in the delivery chooser
// between the two.
QCoro::Task<void> ClassicLayout::processSave(std::optional<AppUser> person, bool print) {
  if (saving_) co_return;
  saving_ = true;
  renderSummary();
  QPointer<ClassicLayout> self(this);
  const BillingLayoutScope scope = scope_;
  SaleToStore sale;
  // Only a shorthand for the order inside sale, so it must not be used once sale has been moved
  // into SaleCompletion.
  SubmitOrderRequest& request = sale.order;
  // A person chosen now replaces the one the order came with; without a choice the order keeps the
  // id it had.
  request.deliveryPersonId = person ? std::optional<QString>(person->id) : scope.data.deliveryPersonId;
  request.items = scope.data.items;
  request.orderType = orderType_;
  request.customer = customer_;
  request.discount = effectiveDiscount();
  // A handed-over stored order is updated, never created again.
  request.apiOrderId = scope.data.apiOrderId;
  request.selectedTable = scope.data.selectedTable;
  // Empty notes are left unset and not sent as an empty text; checkout does the same.
  if (!scope.data.notes.isEmpty()) request.notes = scope.data.notes;
  // The key comes from the cart and is not made here, so trying again after a failure, with the
  // cart unchanged, sends the same key.
  request.idempotencyKey = scope.data.idempotencyKey;
  sale.localOrderId = scope.data.orderId;
  sale.paidBefore = scope.data.paidAmount;
  sale.printReceipt = print;
  if (person) sale.deliveryPersonName = person->name;
  // The receipt names the signed-in cashier.
  sale.receiptNamesSignedIn = true;
  // The order is stored: the sale ends here, and the receipt prints in the background.
  sale.onStored = [end = endOfSale()](const OrderModel&) { end(); };
  const SubmitResult result = co_await SaleCompletion::complete(std::move(sale));
  // Success needs nothing more here, because onStored has already reset saving_ and cleared the
  // sale. On failure the cart is left untouched and the buttons come back, so the cashier can try
  // again. The message needs only the result, so it shows even if the layout is gone.
  if (result) co_return;
  snack(QStringLiteral("Failed to save order: ") + result.error().message, {theme::danger, Icon::Error});
  if (self) {
    self->saving_ = false;
    self->renderSummary();
  }
}

std::function<void()> ClassicLayout::endOfSale() {
  QPointer<ClassicLayout> self(this);
  // The cart's clearOrder is copied when the callback is made, since scope_ cannot be read once
  // the layout is gone. Without it, a sale stored after the cashier had left this screen would
  // stay in the cart. While the layout lives, saving_ is reset before finishSale, whose redraw
  // would otherwise keep the buttons disabled.
  return [self, clearOrder = scope_.actions.clearOrder] {
    if (self) {
      self->saving_ = false;
      self->finishSale();
    } else if (clearOrder) {
      clearOrder();
    }
  };
}

// Only hands the sale over and returns at once; the dialog does the storing, and endOfSale runs as
// its completion callback. Until then the cart and the summary stay as they are.
void ClassicLayout::checkout() {
  if (scope_.data.items.isEmpty()) return;
  CheckoutInput input;
  input.items = scope_.data.items;
  input.onComplete = endOfSale();
  input.customer = customer_;
  input.orderType = orderType_;
  input.discount = discount_;
  // A handed-over order is completed as an update of itself, with its table and notes.
  input.apiOrderId = scope_.data.apiOrderId;
  input.orderId = scope_.data.orderId;
  input.selectedTable = scope_.data.selectedTable;
  input.deliveryPersonId = scope_.data.deliveryPersonId;
  if (!scope_.data.notes.isEmpty()) input.notes = scope_.data.notes;
  input.idempotencyKey = scope_.data.idempotencyKey;
  input.alreadyPaid = scope_.data.paidAmount;
  // The namespace has to be written out, because inside the class the plain name means this
  // method, which takes no argument.
  norvale::checkout(std::move(input));
}

}  // namespace norvale

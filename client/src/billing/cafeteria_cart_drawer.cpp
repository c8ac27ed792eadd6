// The cafeteria layout's cart panel: order type, cart lines, totals, order tiles, save and checkout.
#include "billing/cafeteria_cart_drawer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "billing/delivery_dialog.h"
#include "billing/line_dialogs.h"
#include "billing/sale_completion.h"
#include "billing/sale_printing.h"
#include "core/cache/table_db.h"
#include "core/money/business_terms.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/util/display_words.h"
#include "core/util/helpers.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

// Takes the panel's share of the available width, drops the fraction and holds the result between
// 360 and 500. With 1000 available, the 0.34 share gives 340, raised to 360, while the 0.42 share
// gives 420, kept. With 1200, the 0.42 share gives 504, cut to 500.
int cartDrawerPanelWidth(int windowWidth, int availableWidth) {
  const double factor = isRectangularPos(windowWidth) ? 0.34 : 0.42;
  return std::clamp(static_cast<int>(availableWidth * factor), 360, 500);
}

namespace {

// The words for dine-in and takeaway come from BusinessTerms when the label is built, so they are
// read again at each header redraw. Spaces in the dine-in term become hyphens, which joins a term
// of several words into one.
QString orderTypeLabel(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return BusinessTerms::inShopFor().toUpper().replace(QLatin1Char(' '), QLatin1Char('-'));
    case OrderType::takeaway:
      return BusinessTerms::pickupFor().toUpper();
    case OrderType::delivery:
      return QStringLiteral("DELIVERY");
  }
  // Reached only by a value outside the three enumerators, which gets an empty label. Leaving out
  // a default case lets the compiler warn when an enumerator is added.
  return {};
}

QString money(double minor) { return moneyText(minor); }

// Returns the first product with this id, or null when none has it; products without an id are
// skipped. The pointer leads into the caller's list, so copy the product if it must outlive that
// list.
const POSProduct* findProduct(const QList<POSProduct>& products, const QString& id) {
  for (const POSProduct& product : products) {
    if (product.id && *product.id == id) return &product;
  }
  return nullptr;
}

constexpr int kPanelShadowWidth = 16;

// The soft shadow the cart panel casts on the products at its left: a gradient painted by a thin
// sibling laid over the products' right edge. (A blur effect on the panel itself would render and
// blur the whole panel again at every repaint of the product grid beneath its shadow.)
class PanelShadow : public QWidget {
 public:
  explicit PanelShadow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartDrawerShadow"));
    // The strip lies over the products' right edge, so clicks have to pass through it to reach
    // what is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient fade(0, 0, width(), 0);
    fade.setColorAt(0, withAlpha(theme::shadow, 0));
    // The right end touches the panel and is the darkest, at 30 of 255, about 12 percent; the left
    // end fades to nothing, so the strip shows no edge over the products.
    fade.setColorAt(1, withAlpha(theme::shadow, 30 / 255.0));
    p.fillRect(rect(), fade);
  }
};

}  // namespace

// The strip is a child of the panel's parent, not of the panel, so Qt would not delete it together
// with the panel.
CafeteriaCartDrawer::~CafeteriaCartDrawer() { delete shadow_; }

// Creates the shadow strip when first needed and lines it up with the panel's left edge. It is
// safe to repeat, since it only brings the strip in line with the panel's present parent, place,
// size and visibility; without a parent there is nowhere to draw, so the strip is hidden.
void CafeteriaCartDrawer::placeShadow() {
  QWidget* host = parentWidget();
  if (!host) {
    if (shadow_) shadow_->hide();
    return;
  }
  if (!shadow_) shadow_ = new PanelShadow(host);
  // Follows the panel to a new parent. Changing a widget's parent hides it, so the setVisible
  // below is also what brings the strip back.
  if (shadow_->parentWidget() != host) shadow_->setParent(host);
  // Both widgets share a parent, so the panel's own coordinates can be used directly: a panel at x
  // 900 gets a strip starting at 884 and ending where the panel begins.
  shadow_->setGeometry(x() - kPanelShadowWidth, y(), kPanelShadowWidth, height());
  shadow_->setVisible(isVisible() && width() > 0);
  // Siblings added or raised later would otherwise cover the strip.
  shadow_->raise();
}

// A sibling does not move along with the panel, so each move has to place the strip again.
void CafeteriaCartDrawer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeShadow();
}

void CafeteriaCartDrawer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeShadow();
  // How much of the table's name fits depends on the tile's width, which changes with the panel's.
  fitTableTile();
}

void CafeteriaCartDrawer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeShadow();
}

// Hiding the panel does not hide its sibling, and the strip would stay behind on the products.
void CafeteriaCartDrawer::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (shadow_) shadow_->hide();
}

// Builds the parts that stay for the panel's life: the empty header, line and total containers,
// the four tiles and the two buttons. What depends on the cart is filled in by showScope, here at
// the end and again at each later call.
CafeteriaCartDrawer::CafeteriaCartDrawer(const BillingLayoutScope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope) {
  setObjectName(QStringLiteral("cartDrawer"));
  // Without this attribute, a plain QWidget subclass does not paint the background and border its
  // style sheet gives it.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(themed(QStringLiteral("QWidget#cartDrawer { background: @surface; border-left: 1px solid @line; }")));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);

  header_ = new QHBoxLayout;
  header_->setSpacing(8);
  col->addLayout(header_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("cartLines"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  linesHost_ = new QWidget;
  linesHost_->setObjectName(QStringLiteral("cartLinesHost"));
  linesHost_->setStyleSheet(themed(QStringLiteral("QWidget#cartLinesHost { background: @surface; }")));
  scroll->setStyleSheet(themed(QStringLiteral("QScrollArea#cartLines { background: @surface; border: none; }")));
  lines_ = new QVBoxLayout(linesHost_);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(0);
  scroll->setWidget(linesHost_);
  // The lines alone stretch, so spare height goes to them, and a long cart scrolls while the
  // totals and buttons stay in view.
  col->addWidget(scroll, 1);

  totalsHost_ = new QWidget;
  totals_ = new QVBoxLayout(totalsHost_);
  totals_->setContentsMargins(0, 0, 0, 0);
  totals_->setSpacing(4);
  col->addWidget(totalsHost_);

  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(8);
  const QStringList tileNames{QStringLiteral("tileCustomer"), QStringLiteral("tileNotes"), QStringLiteral("tileTable"),
                              QStringLiteral("tileClear")};
  for (const QString& name : tileNames) {
    auto* tile = new QPushButton;
    tile->setObjectName(name);
    tile->setFixedHeight(44);
    // Four equal tiles whatever their texts say.
    tile->setMinimumWidth(0);
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    tile->setCursor(Qt::PointingHandCursor);
    tiles->addWidget(tile, 1);
    tiles_.append(tile);
  }
  // The indexes follow the order of tileNames, and showScope relies on the same order. The
  // handlers read scope_ at the click, so they use the actions of the latest scope without being
  // connected again.
  connect(tiles_[0], &QPushButton::clicked, this, [this] { scope_.actions.selectCustomer(); });
  connect(tiles_[1], &QPushButton::clicked, this, [this] { scope_.actions.editNotes(); });
  connect(tiles_[2], &QPushButton::clicked, this, [this] { scope_.actions.selectTable(); });
  connect(tiles_[3], &QPushButton::clicked, this, [this] { scope_.actions.clearOrder(); });
  col->addLayout(tiles);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  // The till's own actions under the cart: the kit's large size; the label of the save is set
  // with the cart (below).
  saveButton_ = outlinedButton(QString(), [this] { saveOrder(); },
                               {.size = ButtonSize::Large, .name = QStringLiteral("saveOrder")});
  checkoutButton_ = filledButton(QStringLiteral("Checkout  →"),
                                 [this] {
                                   // A checkout must not start on a cart whose save is still under
                                   // way; showScope also disables the button during that time.
                                   if (!saving_) scope_.actions.checkout();
                                 },
                                 {.size = ButtonSize::Large, .name = QStringLiteral("checkout")});
  buttons->addWidget(saveButton_, 1);
  buttons->addWidget(checkoutButton_, 1);
  col->addLayout(buttons);
  // Comes last because it writes to the layouts, tiles and buttons created above.
  showScope(scope);
}

// The cart's figures as the server will store them (tax per line in whole minor units).
CartTotals CafeteriaCartDrawer::totals() const { return cartTotals(scope_.data.items, scope_.data.discount); }
// These figures are worked out from scope_ at each call and not stored, so they follow the cart
// without having to be refreshed.
double CafeteriaCartDrawer::subtotal() const { return totals().subtotal; }
double CafeteriaCartDrawer::tax() const { return totals().tax; }
double CafeteriaCartDrawer::netPayable() const { return totals().netTotal; }
SaleFigures CafeteriaCartDrawer::figures() const { return saleFigures(totals()); }

// The one way the panel is brought up to date: it takes over the scope and redraws the header,
// lines, totals, tiles and buttons from it. It is also called with the panel's own scope_ when
// only saving_ has changed.
void CafeteriaCartDrawer::showScope(const BillingLayoutScope& scope) {
  const std::optional<QString> previousShadow = scope_.data.orderId;
  scope_ = scope;
  // A resumed shadow brings its order type.
  if (scope_.data.orderId && scope_.data.orderId != lastShadowId_) {
    // Remembering the id limits the lookup to the first time this order is shown. Otherwise each
    // redraw would put the stored order type back over one the user has since chosen.
    lastShadowId_ = scope_.data.orderId;
    if (auto shadow = TableOrderDB::getOrder(*scope_.data.orderId);
        shadow && shadow->orderType != scope_.data.orderType) {
      const OrderType type = shadow->orderType;
      auto setType = scope_.actions.setOrderType;
      // Queued so that this redraw finishes before the order type changes, as that change may lead
      // back into showScope. With the panel as context object, the call is dropped if the panel is
      // destroyed first.
      QMetaObject::invokeMethod(
          this, [setType, type] { setType(type); }, Qt::QueuedConnection);
    }
  } else if (!scope_.data.orderId) {
    // Once the cart has no order id, resuming the same order later counts as new and its order
    // type is looked up again.
    lastShadowId_.reset();
  }
  Q_UNUSED(previousShadow);
  renderHeader();
  renderLines();
  renderTotals();
  const auto& d = scope_.data;
  // The destructive colours win over the active ones, but the coloured border depends on active
  // alone. The clear tile passes false for active, so it stays without a visible border.
  auto tileStyle = [](bool active, bool destructive) {
    const QString bg = destructive ? QStringLiteral("@dangerPale")
                       : active    ? QStringLiteral("@brandPale")
                                   : QStringLiteral("@fill");
    const QString fg = destructive ? QStringLiteral("@danger")
                       : active    ? QStringLiteral("@brand")
                                   : QStringLiteral("@textStrong");
    const QString border = active ? QStringLiteral("@brand") : QStringLiteral("transparent");
    return themed(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                 " font-size: 13px; font-weight: 700; }")
                      .arg(bg, fg, border));
  };
  tiles_[0]->setText(QStringLiteral("Customer"));
  tiles_[0]->setIcon(iconOf(Icon::Person, d.customer ? theme::brand : theme::textMuted, 18));
  tiles_[0]->setStyleSheet(tileStyle(d.customer.has_value(), false));
  tiles_[1]->setText(QStringLiteral("Notes"));
  // Notes made only of blanks count as no notes, for the icon as for the tile's style.
  tiles_[1]->setIcon(iconOf(Icon::Info, !d.notes.trimmed().isEmpty() ? theme::brand : theme::textMuted, 18));
  tiles_[1]->setStyleSheet(tileStyle(!d.notes.trimmed().isEmpty(), false));
  // The chosen table by its number, as the receipt and the save's message name it.
  const QString tableNumber = d.selectedTable ? d.selectedTable->tableNumber.trimmed() : QString();
  // The full text is kept apart from the tile, because fitTableTile may show a shortened form and
  // needs the whole again when the width changes. A table with a blank number shows just the term.
  tableTileText_ = BusinessTerms::tableFor() + (tableNumber.isEmpty() ? QString() : QStringLiteral(" ") + tableNumber);
  fitTableTile();
  tiles_[2]->setIcon(iconOf(Icon::TableRestaurant, d.selectedTable ? theme::brand : theme::textMuted, 18));
  tiles_[2]->setStyleSheet(tileStyle(d.selectedTable.has_value(), false));
  tiles_[3]->setText(QStringLiteral("Clear"));
  tiles_[3]->setIcon(iconOf(Icon::Close, theme::danger, 18));
  tiles_[3]->setStyleSheet(tileStyle(false, true));

  const bool empty = d.items.isEmpty();
  // An empty cart can be neither saved nor checked out, and saving_ keeps both buttons off until
  // the save has ended.
  saveButton_->setEnabled(!empty && !saving_);
  checkoutButton_->setEnabled(!empty && !saving_);
  // An apiOrderId means the cart edits an order that already exists, so the button speaks of an
  // update.
  saveButton_->setText(saving_ ? QStringLiteral("Saving…")
                               : (d.apiOrderId ? QStringLiteral("Update Order") : QStringLiteral("Save Order")));
  saveButton_->setIcon(saving_ ? QIcon() : iconOf(Icon::Check, empty ? theme::textFaint : theme::brand, 18));
  saveButton_->setIconSize(QSize(18, 18));
}

// Shortens the table tile's text to the space beside its icon and moves the full text to the
// tooltip when something was cut. It runs on new cart data and on each resize.
void CafeteriaCartDrawer::fitTableTile() {
  QPushButton* tile = tableTile();
  if (!tile) return;
  // The text is measured in 13 pixel bold, the font tileStyle sets in showScope. If one changes,
  // the other has to follow, or the text is cut too early or too late.
  QFont bold = tile->font();
  bold.setPixelSize(13);
  bold.setBold(true);
  // The tile's padding on both sides, its icon and the gap after it.
  const int room = tile->width() - 2 * 8 - 18 - 6;
  // The fixed parts take 40 pixels, so a tile 120 wide leaves 80 for the text. A very narrow tile
  // gives a negative room, which is raised to 0.
  const QString shown = QFontMetrics(bold).elidedText(tableTileText_, Qt::ElideRight, std::max(room, 0));
  // If not even an ellipsis fits, the full text is set rather than leaving the tile blank.
  tile->setText(shown.isEmpty() ? tableTileText_ : shown);
  tile->setToolTip(shown == tableTileText_ ? QString() : tableTileText_);
}

void CafeteriaCartDrawer::renderHeader() {
  while (header_->count() > 0) {
    QLayoutItem* item = header_->takeAt(0);
    // Taking an item out of the layout does not delete its widget. Deletion is deferred because
    // the redraw may have been started by a click on one of these very cards, whose signal is
    // still being delivered.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const QList<std::pair<OrderType, Icon>> types{{OrderType::dineIn, Icon::TableRestaurant},
                                                {OrderType::takeaway, Icon::Checklist},
                                                {OrderType::delivery, Icon::Schedule}};
  for (const auto& [type, icon] : types) {
    const bool selected = type == scope_.data.orderType;
    auto* card = new QPushButton(iconOf(icon, selected ? theme::onColor : theme::textMuted, 20), orderTypeLabel(type));
    card->setObjectName(QStringLiteral("orderType_") + orderTypeName(type));
    card->setCheckable(true);
    card->setChecked(selected);
    card->setFixedHeight(46);
    card->setCursor(Qt::PointingHandCursor);
    // The selected look comes from the style chosen here, not from the button's checked state, so
    // it changes only when the header is rebuilt.
    card->setStyleSheet(
        themed(selected ? QStringLiteral("QPushButton { background: @brand; color: @onColor; border-radius: 10px;"
                                         " font-weight: 700; font-size: 13px; }")
                        : QStringLiteral("QPushButton { background: @fill; color: @textStrong; border-radius: 10px;"
                                         " font-weight: 700; font-size: 13px; }")));
    const OrderType t = type;
    connect(card, &QPushButton::clicked, this, [this, t] { scope_.actions.setOrderType(t); });
    header_->addWidget(card, 1);
  }
}

// Rebuilds the rows from scratch. Each row's handlers hold the line as it was at this redraw, so a
// cart change has to come back through showScope before the buttons act on the new values.
void CafeteriaCartDrawer::renderLines() {
  while (lines_->count() > 0) {
    QLayoutItem* item = lines_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const auto& items = scope_.data.items;
  if (items.isEmpty()) {
    auto* empty = new QWidget;
    auto* v = new QVBoxLayout(empty);
    v->addStretch(1);
    auto* icon = iconLabel(Icon::PointOfSale, theme::inactive, 56);
    icon->setAlignment(Qt::AlignCenter);
    v->addWidget(icon);
    auto* label = text(QStringLiteral("No items selected"), {.color = theme::textMuted, .size = 15});
    label->setObjectName(QStringLiteral("noItems"));
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    v->addStretch(1);
    lines_->addWidget(empty, 1);
    return;
  }
  for (int i = 0; i < items.size(); ++i) {
    // A copy, because the handlers below outlive this loop and the list it reads.
    const OrderItemModel line = items[i];
    // Null when the catalogue does not hold the line's product; the row then shows its number and
    // offers no add-on picker.
    const POSProduct* product = findProduct(scope_.data.products, line.productId);
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("cartLine_%1").arg(i));
    row->setStyleSheet(themed(QStringLiteral("QFrame#cartLine_%1 { border-bottom: 1px solid @divider; }").arg(i)));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 10, 4, 10);
    h->setSpacing(10);
    if (product && !product->productAddons.isEmpty()) {
      auto* addons = new QToolButton;
      addons->setObjectName(QStringLiteral("addonButton"));
      addons->setFixedSize(30, 30);
      // Icon and colour tell whether add-ons are chosen: settings on green for none, a checklist
      // on red for some.
      addons->setIcon(iconOf(line.kotOptions.isEmpty() ? Icon::Settings : Icon::Checklist, theme::onColor, 18));
      addons->setStyleSheet(themed(
          QStringLiteral("QToolButton { background: %1; border-radius: 6px; }")
              .arg(line.kotOptions.isEmpty() ? QStringLiteral("@successBright") : QStringLiteral("@dangerBright"))));
      // The pointer leads into scope_'s product list, which the next showScope replaces, so the
      // click handler needs its own copy.
      const POSProduct p = *product;
      connect(addons, &QToolButton::clicked, this, [this, line, p] { openAddonPicker(line, p); });
      h->addWidget(addons, 0, Qt::AlignTop);
    } else {
      auto* badge = text(QString::number(i + 1), {.color = theme::textMuted, .fontWeight = 700, .size = 13});
      badge->setFixedSize(30, 30);
      badge->setAlignment(Qt::AlignCenter);
      badge->setStyleSheet(themed(badge->styleSheet() + QStringLiteral("background: @divider; border-radius: 6px;")));
      h->addWidget(badge, 0, Qt::AlignTop);
    }
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    auto* name = text(cartLineTitle(line), {.fontWeight = 700, .size = 14});
    name->setObjectName(QStringLiteral("lineName"));
    name->setWordWrap(true);
    info->addWidget(name);
    if (!line.kotOptionNames.isEmpty()) {
      QStringList names;
      for (const auto& [id, n] : line.kotOptionNames) names.append(n);
      auto* addonText =
          text(QStringLiteral("+ ") + names.join(QStringLiteral(", ")), {.color = theme::textMuted, .size = 12});
      addonText->setWordWrap(true);
      info->addWidget(addonText);
    }
    // What the customer pays for the line: its add-ons and the tax of both included, as the
    // server books it, so that the lines add up to the items' total.
    const LineFigures figures = cartLineFigures(line);
    auto* price =
        new QPushButton(toDisplayPrice(figures.unitWithAddons) + QStringLiteral(" x ") +
                        formatNumberToFixedText(line.quantity) + QStringLiteral(" = ") + money(figures.amount));
    price->setObjectName(QStringLiteral("priceDisplay"));
    price->setCursor(Qt::PointingHandCursor);
    price->setStyleSheet(themed(QStringLiteral(
        "QPushButton { background: transparent; border: none; text-align: left; color: @brand; font-size: 13px;"
        " font-weight: 600; padding: 0; }")));
    connect(price, &QPushButton::clicked, this, [this, line] { openPriceDialog(line); });
    info->addWidget(price);
    h->addLayout(info, 1);

    auto* qty = new QHBoxLayout;
    qty->setSpacing(0);
    const QString keyStyle =
        themed(QStringLiteral("QToolButton { background: @fill; border: 1px solid @line; border-radius: 8px; }"));
    auto* minus = new QToolButton;
    minus->setObjectName(QStringLiteral("minus"));
    minus->setIcon(iconOf(Icon::Remove, theme::text, 18));
    minus->setFixedSize(36, 40);
    minus->setStyleSheet(keyStyle);
    auto* count = new QPushButton(QString::number(line.quantity));
    count->setObjectName(QStringLiteral("quantity"));
    count->setFixedSize(44, 40);
    count->setStyleSheet(QStringLiteral("QPushButton { border: none; font-size: 15px; font-weight: 700; }"));
    auto* plus = new QToolButton;
    plus->setObjectName(QStringLiteral("plus"));
    plus->setIcon(iconOf(Icon::Add, theme::text, 18));
    plus->setFixedSize(36, 40);
    plus->setStyleSheet(keyStyle);
    const QString id = line.id;
    const qint64 quantity = line.quantity;
    // The action takes the new quantity, not a step: a row drawn with 2 asks for 3.
    connect(plus, &QToolButton::clicked, this, [this, id, quantity] { scope_.actions.setQuantity(id, quantity + 1); });
    connect(minus, &QToolButton::clicked, this, [this, id, quantity] {
      // From 3 the minus asks for 2; at 1 it removes the line, so this button does not ask for a
      // quantity of zero.
      if (quantity > 1) {
        scope_.actions.setQuantity(id, quantity - 1);
      } else {
        scope_.actions.removeLine(id);
      }
    });
    connect(count, &QPushButton::clicked, this, [this, line] { openQuantityDialog(line); });
    qty->addWidget(minus);
    qty->addWidget(count);
    qty->addWidget(plus);
    h->addLayout(qty);
    lines_->addWidget(row);
  }
  // Takes up the space left below the rows, so that a short cart stays at the top.
  lines_->addStretch(1);
}

void CafeteriaCartDrawer::renderTotals() {
  while (totals_->count() > 0) {
    QLayoutItem* item = totals_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // A size above 14 also makes the label and value heavier; only the net payable row uses this,
  // with 20.
  auto row = [this](const QString& label, const QString& value, bool grey, const QString& name, int size = 14) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    const QColor color = grey ? theme::textMuted : theme::text;
    h->addWidget(text(label, {.color = color, .fontWeight = size > 14 ? 800 : 500, .size = size}), 1);
    auto* v = text(value, {.color = color, .fontWeight = size > 14 ? 800 : 600, .size = size});
    v->setObjectName(name);
    h->addWidget(v);
    totals_->addWidget(w);
  };
  // The one layout of a sale's figures: the items and the discount off them, then the total
  // split into what comes before the tax and the tax collected.
  const SaleFigures shown = figures();
  // Without a discount these two rows are left out and the figures begin with the subtotal.
  if (shown.hasDiscount()) {
    row(QStringLiteral("Items Total"), money(shown.itemsTotal), false, QStringLiteral("itemsTotalValue"));
    row(QStringLiteral("Discount"), QStringLiteral("-") + money(shown.discount), true, QStringLiteral("discountValue"));
  }
  row(QStringLiteral("Subtotal"), money(shown.subtotal), false, QStringLiteral("subtotalValue"));
  row(TaxConfigs::taxDisplayLabel(), money(shown.tax), true, QStringLiteral("taxValue"));
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(themed(QStringLiteral("color: @line;")));
  totals_->addWidget(divider);
  row(QStringLiteral("Net Payable"), money(shown.total), false, QStringLiteral("netPayableValue"), 20);
}

// Decides how a save proceeds. An empty cart or a running save does nothing, a stored sale whose
// difference must be settled goes to checkout, a delivery first asks for its person, and the rest
// is saved at once without a printed receipt.
QCoro::Task<void> CafeteriaCartDrawer::saveOrder() {
  if (scope_.data.items.isEmpty() || saving_) co_return;
  // Compares what was paid and the total at opening with the present net payable, so an edit that
  // changes the amount due can be sent through checkout instead of being saved here.
  if (SalePrinting::asksForTheDifference(scope_.data.paidAmount, scope_.data.storedTotal, netPayable())) {
    scope_.actions.checkout();
    co_return;
  }
  if (scope_.data.orderType == OrderType::delivery) {
    // The dialog answers later, when the panel may be gone; the guarded pointer is null by then
    // and the answer is ignored.
    QPointer<CafeteriaCartDrawer> self(this);
    chooseDeliveryPerson([self](std::optional<AppUser> person, bool print) {
      // The returned task is not awaited: a QCoro task starts at once and runs on by itself.
      if (self) self->processSave(person, print);
    });
    co_return;
  }
  const std::optional<AppUser> noPerson;
  co_await processSave(noPerson, false);
}

// Stores the cart as it stands now. It locks the buttons, copies the scope into a request and
// waits for SaleCompletion; the lock is released by onStored once the order is stored, or at the
// end when the save fails.
QCoro::Task<void> CafeteriaCartDrawer::processSave(std::optional<AppUser> person, bool print) {
  // Checked again because the delivery dialog leaves time between saveOrder's check and this call,
  // in which another save may have begun.
  if (saving_) co_return;
  saving_ = true;
  showScope(scope_);
  QPointer<CafeteriaCartDrawer> self(this);
  // A copy held by the coroutine: the panel may be redrawn with another scope, or destroyed, while
  // the save waits. The reference d below points into this copy and stays valid for the same
  // reason.
  const BillingLayoutScope scope = scope_;
  const auto& d = scope.data;

  SaleToStore sale;
  SubmitOrderRequest& request = sale.order;
  // A person chosen in the dialog replaces the one already on the cart; without a choice the
  // cart's own is kept.
  request.deliveryPersonId = person ? std::optional<QString>(person->id) : d.deliveryPersonId;
  request.items = d.items;
  request.orderType = d.orderType;
  request.customer = d.customer;
  request.discount = d.discount;
  request.selectedTable = d.selectedTable;
  request.notes = d.notes;
  request.apiOrderId = d.apiOrderId;
  // The key comes with the cart and is not made here, so a new attempt with the same cart data
  // sends the same key.
  request.idempotencyKey = d.idempotencyKey;
  sale.localOrderId = d.orderId;
  sale.paidBefore = d.paidAmount;
  sale.printReceipt = print;
  if (person) sale.deliveryPersonName = person->name;
  // The order is stored: the cart is free for the next sale while the receipt prints.
  sale.onStored = [self, clearOrder = scope.actions.clearOrder](const OrderModel&) {
    // The action is captured apart from the panel, so the cart is cleared even if the panel is
    // gone. The panel is checked only afterwards, since clearing may itself change the screen.
    if (clearOrder) clearOrder();
    if (self) {
      self->saving_ = false;
      // Redraws from the scope the panel holds by now, not from the copy that was saved.
      self->showScope(self->scope_);
    }
  };
  const SubmitResult result = co_await SaleCompletion::complete(std::move(sale));
  // On success nothing is left to do here, as clearing and unlocking belong to onStored.
  if (result) co_return;
  // The message does not need the panel, so a failure is reported even after the panel has gone.
  snack(QStringLiteral("Failed to save order: ") + result.error().message, {theme::danger, Icon::Error});
  if (self) {
    // The cart was not cleared, so unlocking the buttons lets the user try the same sale again.
    self->saving_ = false;
    self->showScope(self->scope_);
  }
}

void CafeteriaCartDrawer::openQuantityDialog(const OrderItemModel& line) {
  // The dialog's answer needs only the action and the line's id, so the callback holds copies of
  // these and does not depend on the panel still existing.
  auto setQuantity = scope_.actions.setQuantity;
  const QString id = line.id;
  openQuantityKeypadDialog(line.quantity, [setQuantity, id](qint64 quantity) { setQuantity(id, quantity); });
}

void CafeteriaCartDrawer::openPriceDialog(const OrderItemModel& line) {
  const bool inclusive = TaxConfigs::taxCalculationMethod() == QStringLiteral("inclusive");
  auto setPrice = scope_.actions.setPrice;
  const QString id = line.id;
  // With inclusive tax the keypad opens on the price with its tax: a price of 1000 with a unit tax
  // of 150 shows 1150, otherwise 1000. The amount entered goes to setPrice unchanged; no tax is
  // taken off here.
  openPriceKeypadDialog(line.price + (inclusive ? line.unitTax : 0),
                        [setPrice, id](double minor) { setPrice(id, minor); });
}

// Applies the chosen add-ons either to the whole line or to one unit split off it. The callback
// works on the line as it was when its row was drawn and on copied actions, so it does not touch
// the panel.
void CafeteriaCartDrawer::openAddonPicker(const OrderItemModel& line, const POSProduct& product) {
  const BillingLayoutActions actions = scope_.actions;
  openAddonPickerDialog(line, product,
                        [actions, line](const records::OrderedMap<double>& options,
                                        const records::OrderedMap<QString>& names, bool split) {
                          OrderItemChanges changes;
                          changes.kotOptions = options;
                          changes.kotOptionNames = names;
                          // Splitting a line of 3 leaves 2 on the old line and adds a new line of
                          // 1 with the new add-ons. A line of 1 has nothing to split and is
                          // replaced as a whole.
                          if (split && line.quantity > 1) {
                            actions.setQuantity(line.id, line.quantity - 1);
                            // copyWith cannot clear add-ons; set them on the copy directly.
                            OrderItemModel one = line;
                            // The cart's actions find lines by id, so the split unit needs one of
                            // its own to be changed or removed separately.
                            one.id = uuid();
                            one.quantity = 1;
                            one.kotOptions = options;
                            one.kotOptionNames = names;
                            actions.addLine(one);
                          } else {
                            // The replacement keeps the line's id, quantity and price; only the
                            // add-ons and their names differ.
                            OrderItemModel replaced = line;
                            replaced.kotOptions = options;
                            replaced.kotOptionNames = names;
                            actions.replaceLine(line.id, replaced);
                          }
                        });
}

}  // namespace norvale

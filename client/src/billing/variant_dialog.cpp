// The variant dialog of the sale screen: a product's variants with their prices, one tap picks.
#include "billing/variant_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// Shows the dialog and suspends until its route closes, then turns the route's result back into a
// variant. The product is taken by value, so the copy in the coroutine's frame outlives the
// caller's and can still be indexed after the wait. A root window must exist, since its height is
// read straight away.
QCoro::Task<std::optional<POSProductVariant>> selectVariant(POSProduct product) {
  RootWindow* window = Navigator::instance().window();
  // The height limit is half the window but at least 240: a window 900 high gives 450, one 400
  // high gives 240 rather than 200. Longer lists scroll inside the card.
  auto* card = new DialogFrame({.title = product.name,
                                .titleStyle = {.size = 18},
                                .subtitle = QStringLiteral("Select a variant"),
                                .closeButton = true,
                                .closeName = QStringLiteral("variantClose"),
                                .width = 400,
                                .maxHeight = std::max(240, window->height() / 2),
                                .margins = {20, 18, 20, 18},
                                .spacing = 8,
                                .name = QStringLiteral("variantDialog"),
                                .label = QStringLiteral("Select a variant")});
  QVBoxLayout* col = card->column();
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(themed(QStringLiteral("color: @divider;")));
  col->addWidget(divider);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  // The position in productVariants stands for the variant throughout: it names the row, is the
  // result of a tap and is the index read after the wait. The rows must therefore keep the list's
  // order.
  for (int i = 0; i < product.productVariants.size(); ++i) {
    const POSProductVariant& variant = product.productVariants[i];
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("variant_%1").arg(i));
    row->setMinimumHeight(56);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(themed(QStringLiteral(
        "QPushButton { background: @surface; border: none; border-bottom: 1px solid @divider; text-align: left; }"
        "QPushButton:hover { background: @fillLight; }")));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    auto* tile = iconLabel(Icon::Category, theme::onColor, 20);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        themed(QStringLiteral("background: %1; border-radius: 8px;")
                   .arg(variant.isDefault ? QStringLiteral("@successBright") : QStringLiteral("@textFaint"))));
    h->addWidget(tile);
    auto* v = new QVBoxLayout;
    QString name = variant.name;
    if (variant.isDefault) name += QStringLiteral("  · Default");
    v->addWidget(text(name, {.fontWeight = 600, .size = 15}));
    if (variant.unit && !variant.unit->isEmpty())
      v->addWidget(text(*variant.unit, {.color = theme::textMuted, .size = 12}));
    h->addLayout(v, 1);
    h->addWidget(new Currency(QJsonValue(variant.sellingPrice.value_or(0))));
    // The labels lie on top of the button and would take the taps meant for it. This has to run
    // after the layouts are filled, because the labels in the inner column become children of the
    // row only when that column is added to the row's layout.
    for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(row, &QPushButton::clicked, card, [card, i] { Navigator::instance().closeRouteOf(card, i); });
    rows->addWidget(row);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  col->addWidget(scroll, 1);
  Route* route = card->open();
  const QVariant result = co_await Navigator::waitFor(route);
  // This test must come before toInt(): an invalid result converts to 0, so closing the dialog
  // without a choice would otherwise pick the first variant.
  if (!result.isValid()) co_return std::nullopt;
  const int index = result.toInt();
  if (index < 0 || index >= product.productVariants.size()) co_return std::nullopt;
  co_return product.productVariants[index];
}

}  // namespace norvale

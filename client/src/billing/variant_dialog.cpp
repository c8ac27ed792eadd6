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
#include "shell/controls/icons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

QCoro::Task<std::optional<POSProductVariant>> selectVariant(POSProduct product) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("variantDialog"));
  card->setStyleSheet(themed(QStringLiteral("QFrame#variantDialog { background: @surface; border-radius: 20px; }")));
  RootWindow* window = Navigator::instance().window();
  card->setFixedWidth(400);
  card->setMaximumHeight(std::max(240, window->height() / 2));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(20, 18, 20, 18);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->addWidget(text(product.name, {.fontWeight = 700, .size = 18}));
  names->addWidget(text(QStringLiteral("Select a variant"), {.color = theme::textMuted, .size = 13}));
  head->addLayout(names, 1);
  QToolButton* close =
      iconButton(QStringLiteral("Close"), {},
                 {.icon = Icon::Close, .color = theme::text, .name = QStringLiteral("variantClose")}, 16);
  head->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(head);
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
    for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(row, &QPushButton::clicked, card, [card, i] { Navigator::instance().closeRouteOf(card, i); });
    rows->addWidget(row);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  col->addWidget(scroll, 1);
  QObject::connect(close, &QToolButton::clicked, card, [card] { Navigator::instance().closeRouteOf(card); });
  RouteOptions options;
  options.label = QStringLiteral("Select a variant");
  Route* route = Navigator::instance().push(card, options);
  const QVariant result = co_await Navigator::waitFor(route);
  if (!result.isValid()) co_return std::nullopt;
  const int index = result.toInt();
  if (index < 0 || index >= product.productVariants.size()) co_return std::nullopt;
  co_return product.productVariants[index];
}

}  // namespace norvale

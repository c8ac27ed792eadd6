#include "shell/controls/dialogs.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/controls/buttons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

constexpr int kSidebarMinimumWidth = 560;

void addShadow(QWidget* widget, int blur, int offsetY) {
  auto* shadow = new QGraphicsDropShadowEffect(widget);
  shadow->setColor(QColor(0, 0, 0, 70));
  shadow->setBlurRadius(blur);
  shadow->setOffset(0, offsetY);
  widget->setGraphicsEffect(shadow);
}

}  // namespace

QFrame* dialogCard(QWidget* content, int padding) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("dialogCard"));
  card->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: white; border-radius: 20px; }"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(padding, padding, padding, padding);
  column->addWidget(content);
  addShadow(card, 24, 6);
  return card;
}

Route* showDialog(QWidget* content, bool dismissible) {
  RouteOptions options;
  options.dismissible = dismissible;
  return Navigator::instance().push(dialogCard(content), options);
}

Route* showBottomSheet(QWidget* content) {
  auto* sheet = new QFrame;
  sheet->setObjectName(QStringLiteral("bottomSheet"));
  sheet->setStyleSheet(QStringLiteral(
      "QFrame#bottomSheet { background: white; border-top-left-radius: 20px; border-top-right-radius: 20px; }"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  // The grip at the top edge that marks it as a sheet.
  auto* grip = new QFrame;
  grip->setObjectName(QStringLiteral("sheetGrip"));
  grip->setFixedSize(40, 4);
  grip->setStyleSheet(QStringLiteral("QFrame#sheetGrip { background: #C9D3CE; border-radius: 2px; }"));
  column->addWidget(grip, 0, Qt::AlignHCenter);
  column->addWidget(content, 1);
  addShadow(sheet, 24, -2);
  RouteOptions options;
  options.placement = RouteOptions::Placement::Bottom;
  return Navigator::instance().push(sheet, options);
}

Route* showSidebar(QWidget* content, const QString& titleText, std::optional<int> width) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("sidebar"));
  panel->setStyleSheet(QStringLiteral("QFrame#sidebar { background: white; }"));
  addShadow(panel, 32, 0);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* headerRow = new QWidget;
  headerRow->setObjectName(QStringLiteral("sidebarHeader"));
  markAsHeading(headerRow);
  auto* header = new QHBoxLayout(headerRow);
  header->setContentsMargins(20, 14, 12, 14);
  header->addWidget(title(titleText, {.color = colors::brand, .size = 23}), 1);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("sidebarClose"));
  close->setIcon(iconOf(Icon::Close, colors::nearBlack, 24));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(QStringLiteral("Close"));
  QObject::connect(close, &QToolButton::clicked, close, [] { Navigator::instance().closeTop(); });
  header->addWidget(close);
  column->addWidget(headerRow);

  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
  column->addWidget(divider);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 20, 20, 20);
  body->addWidget(content, 1);
  column->addLayout(body, 1);

  RouteOptions options;
  options.placement = RouteOptions::Placement::Right;
  options.label = titleText;
  if (width) {
    options.width = *width;
  } else {
    // A form in the panel keeps room for its fields on a narrow till.
    options.minimumWidth = kSidebarMinimumWidth;
  }
  return Navigator::instance().push(panel, options);
}

Route* showActionDialog(QWidget* content, std::function<void()> onConfirm) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("actionDialog"));
  body->setFixedWidth(400 - 2 * 25);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title(QStringLiteral("Confirm Delivery"), {.size = 25, .textAlign = Qt::AlignCenter}));
  column->addWidget(br(15));
  column->addWidget(content);
  column->addWidget(br(12));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("textButton"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFont(brandFont(15, 600));
  cancel->setStyleSheet(
      QStringLiteral("QPushButton#textButton { background: transparent; color: #0D6646;"
                     " border: none; padding: 10px 14px; border-radius: 10px; }"
                     "QPushButton#textButton:hover { background: #E7F3EE; }"));
  buttons->addWidget(cancel);
  buttons->addWidget(brw(10));
  buttons->addWidget(primaryButton(Icon::Check, QStringLiteral("Confirm"), std::move(onConfirm)));
  buttons->addStretch();
  column->addLayout(buttons);

  Route* route = showDialog(body);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route); });
  return route;
}

}  // namespace norvale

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
  shadow->setColor(withAlpha(theme::shadow, 70 / 255.0));
  shadow->setBlurRadius(blur);
  shadow->setOffset(0, offsetY);
  widget->setGraphicsEffect(shadow);
}

}  // namespace

QFrame* dialogCard(QWidget* content, int padding) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("dialogCard"));
  card->setStyleSheet(themed(QStringLiteral("QFrame#dialogCard { background: @surface; border-radius: 20px; }")));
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
  sheet->setStyleSheet(themed(QStringLiteral(
      "QFrame#bottomSheet { background: @surface; border-top-left-radius: 20px; border-top-right-radius: 20px; }")));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  // The grip at the top edge that marks it as a sheet.
  auto* grip = new QFrame;
  grip->setObjectName(QStringLiteral("sheetGrip"));
  grip->setFixedSize(40, 4);
  grip->setStyleSheet(themed(QStringLiteral("QFrame#sheetGrip { background: @fieldBorder; border-radius: 2px; }")));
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
  panel->setStyleSheet(themed(QStringLiteral("QFrame#sidebar { background: @surface; }")));
  addShadow(panel, 32, 0);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* headerRow = new QWidget;
  headerRow->setObjectName(QStringLiteral("sidebarHeader"));
  markAsHeading(headerRow);
  auto* header = new QHBoxLayout(headerRow);
  header->setContentsMargins(20, 14, 12, 14);
  header->addWidget(title(titleText, {.color = theme::brand, .size = 23}), 1);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("sidebarClose"));
  close->setIcon(iconOf(Icon::Close, theme::text, 24));
  close->setIconSize(QSize(24, 24));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(QStringLiteral("Close"));
  QObject::connect(close, &QToolButton::clicked, close, [] { Navigator::instance().closeTop(); });
  header->addWidget(close);
  column->addWidget(headerRow);

  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(themed(QStringLiteral("background: @line;")));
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

QCoro::Task<bool> confirm(QString heading, QWidget* body, QString action, Tone tone) {
  auto* dialog = new QWidget;
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  dialog->setFixedWidth(380);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* headingLabel = title(heading, {.size = 22});
  headingLabel->setObjectName(QStringLiteral("confirmHeading"));
  headingLabel->setWordWrap(true);
  column->addWidget(headingLabel);
  column->addWidget(br(12));
  column->addWidget(body);
  column->addWidget(br(22));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  Route* route = nullptr;
  QPushButton* cancel = textButton(QStringLiteral("Cancel"), [&route] { Navigator::instance().close(route, false); },
                                   {.size = ButtonSize::Regular, .name = QStringLiteral("cancelButton")});
  QPushButton* confirmButton =
      filledButton(action, [&route] { Navigator::instance().close(route, true); },
                   {.color = toneColor(tone), .size = ButtonSize::Regular, .name = QStringLiteral("confirmButton")});
  buttons->addWidget(cancel);
  buttons->addWidget(confirmButton);
  column->addLayout(buttons);

  route = showDialog(dialog);
  const QVariant answer = co_await Navigator::waitFor(route);
  co_return answer.isValid() && answer.toBool();
}

QCoro::Task<bool> confirm(QString heading, QString message, QString action, Tone tone) {
  QLabel* line = text(message, {.color = theme::textMuted, .size = 15});
  line->setObjectName(QStringLiteral("confirmMessage"));
  line->setWordWrap(true);
  co_return co_await confirm(std::move(heading), line, std::move(action), tone);
}

void refitRoute(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) {
      for (QWidget* c = inside; c && c != route; c = c->parentWidget()) {
        if (c->layout()) c->layout()->activate();
      }
      route->relayout();
      return;
    }
  }
}

}  // namespace norvale

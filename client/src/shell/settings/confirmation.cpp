/*
 * Builds the question as a plain widget, opens it with showDialog() and ties both buttons to the
 * Route that comes back. The clicks are connected only once the dialog has been opened, so the
 * caller gets the Route before an answer exists and learns of a "Confirm" solely through the
 * onConfirm callback.
 */
#include "shell/settings/confirmation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls/dialogs.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

Route* showConfirmation(Confirmation confirmation) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("confirmation"));
  body->setFixedWidth(380);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* heading = title(confirmation.titleText, {.size = 22, .textAlign = Qt::AlignCenter});
  heading->setWordWrap(true);
  column->addWidget(heading);
  column->addWidget(br(12));
  QLabel* message = text(confirmation.message, {.color = theme::textMuted, .size = 15, .textAlign = Qt::AlignCenter});
  message->setWordWrap(true);
  column->addWidget(message);
  column->addWidget(br(24));

  const QColor confirmColor = confirmation.isDangerous ? theme::danger : QColor(0x1E, 0x88, 0xE5);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* confirm = new QPushButton(QStringLiteral("Confirm"));
  confirm->setObjectName(QStringLiteral("confirmButton"));
  for (QPushButton* button : {cancel, confirm}) {
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(46);
  }
  cancel->setFont(brandFont(15, 500));
  confirm->setFont(brandFont(15, 700));
  cancel->setStyleSheet(
      QStringLiteral("QPushButton { background: #F5F5F5; color: #1C1B1F; border: none; border-radius: 10px; }"
                     "QPushButton:hover { background: #EEEEEE; }"));
  confirm->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; }"
                     "QPushButton:hover { background: %2; }")
          .arg(confirmColor.name(), confirmColor.lighter(112).name()));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  // Equal stretch gives both buttons the same width: 380 less the 12 of spacing leaves 184 each.
  buttons->addWidget(cancel, 1);
  buttons->addWidget(confirm, 1);
  column->addLayout(buttons);

  Route* route = showDialog(body);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route); });
  // The route is the context object of both connections, so they end with it and neither lambda
  // can run with a dangling pointer. Closing may destroy the route and, with it, this lambda and
  // its captured onConfirm; the local copy keeps the callable alive until it has run. An empty
  // onConfirm just closes the dialog.
  QObject::connect(confirm, &QPushButton::clicked, route, [route, onConfirm = std::move(confirmation.onConfirm)] {
    // The dialog goes first; the action may open the next one.
    const auto action = onConfirm;
    Navigator::instance().close(route);
    if (action) action();
  });
  return route;
}

}  // namespace norvale

/*
 * Builds the widgets that the catalogue's editor pages share: a confirmation dialog, a framed
 * surface, a section heading, a figure tile and an empty state. Each function assembles a new
 * widget and hands it back for the caller to place, except showConfirm(), which opens its dialog
 * itself and returns the route. The functions keep no state between calls. Style sheets are tied
 * to object names, so a name and its selector have to be changed together.
 */
#include "catalogue/catalogue_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/money/decimal_input_formatter.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {


// --- FormField ---


// --- buttons ---

// --- confirmation ---

Route* showConfirm(const QString& heading, const QString& message, const QString& confirmLabel) {
  // The function does not wait for the answer: it returns the open route, and the outcome is the
  // value that route is closed with.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("confirmDialog"));
  body->setFixedWidth(380);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(title(heading, {.size = 22}));
  column->addWidget(br(12));
  QLabel* line = text(message, {.color = theme::textMuted, .size = 15});
  line->setObjectName(QStringLiteral("confirmMessage"));
  column->addWidget(line);
  column->addWidget(br(22));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = textButton(QStringLiteral("Cancel"), {}, {.size = ButtonSize::Regular});
  cancel->setObjectName(QStringLiteral("textButton"));
  cancel->setProperty("role", QStringLiteral("cancel"));
  buttons->addWidget(cancel);
  buttons->addSpacing(8);
  auto* confirm = new QPushButton(confirmLabel);
  confirm->setObjectName(QStringLiteral("dangerButton"));
  confirm->setCursor(Qt::PointingHandCursor);
  confirm->setFont(brandFont(15, 600));
  confirm->setMinimumHeight(40);
  // Both selectors carry the object name set above; if that name changes, the button loses its
  // colours. The first colour is the resting one, the second shows under the pointer.
  confirm->setStyleSheet(QStringLiteral("QPushButton#dangerButton { background: %1; color: white; border: none;"
                                        " border-radius: 10px; padding: 0 20px; }"
                                        "QPushButton#dangerButton:hover { background: %2; }")
                             .arg(theme::danger.name(), theme::dangerBright.name()));
  buttons->addWidget(confirm);
  column->addLayout(buttons);

  Route* route = showDialog(body);
  // Connected only now because the route does not exist before showDialog(). Cancel closes it with
  // false and the danger button with true. With the route as context, the connections end when it
  // is destroyed.
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route, false); });
  QObject::connect(confirm, &QPushButton::clicked, route, [route] { Navigator::instance().close(route, true); });
  return route;
}

// --- editor panels ---

QFrame* editorSurface(QWidget* content, int padding) {
  // The content becomes a child of the surface once it is added to the layout, so it is deleted
  // with it. The selector names this frame, which keeps the border and the rounded corners off any
  // frames inside the content.
  auto* surface = new QFrame;
  surface->setObjectName(QStringLiteral("editorSurface"));
  surface->setStyleSheet(
      QStringLiteral("QFrame#editorSurface { background: white; border: 1px solid #E3E8E5; border-radius: 18px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(surface);
  // Black at an alpha of 22 out of 255, about 9 percent, so the shadow stays faint. The surface
  // takes ownership of the effect.
  shadow->setColor(QColor(0, 0, 0, 22));
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  surface->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(padding, padding, padding, padding);
  column->addWidget(content);
  return surface;
}

// The words take all the spare width, which pushes the action to the right edge, centred in
// height. A null action leaves the heading alone in the row.
QWidget* editorSectionTitle(const QString& heading, const QString& subtitle, QWidget* action) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("editorSectionTitle"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  words->addWidget(title(heading, {.fontWeight = 800, .size = 20}));
  words->addWidget(text(subtitle, {.color = theme::textMuted, .size = 13}));
  layout->addLayout(words, 1);
  if (action) layout->addWidget(action, 0, Qt::AlignVCenter);
  return row;
}

QWidget* editorStatTile(const QString& label, const QString& value, Icon icon, const QColor& accent) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("editorStatTile"));
  // The accent at an alpha of 26 out of 255, about 10 percent, makes a pale background in the same
  // hue as the icon.
  const QColor tint(accent.red(), accent.green(), accent.blue(), 26);
  // HexArgb is needed to keep the transparency: an accent of #2E7D32 becomes #1a2e7d32, 26 being
  // 1a in hexadecimal. The plain name() drops the alpha and would fill the tile with the full
  // accent colour.
  tile->setStyleSheet(
      QStringLiteral("QFrame#editorStatTile { background: %1; border-radius: 14px; }").arg(tint.name(QColor::HexArgb)));
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(4);
  column->addWidget(iconLabel(icon, accent, 22));
  QLabel* valueLabel = title(value, {.fontWeight = 800, .size = 22});
  valueLabel->setObjectName(QStringLiteral("statValue"));
  // Keeps the figure on one line when the tile gets narrow.
  valueLabel->setWordWrap(false);
  column->addWidget(valueLabel);
  QLabel* labelLabel = text(label, {.color = theme::textMuted, .size = 12});
  labelLabel->setObjectName(QStringLiteral("statLabel"));
  column->addWidget(labelLabel);
  return tile;
}

// Centres a column of icon, heading, message and an optional action. A null action is left out.
QWidget* editorEmptyState(Icon icon, const QString& heading, const QString& message, QWidget* action) {
  auto* outer = new QWidget;
  outer->setObjectName(QStringLiteral("editorEmptyState"));
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 24, 0, 24);
  auto* box = new QWidget;
  // The limit keeps long messages in a narrow, readable column. With a stretch on either side, the
  // box grows to 360 first and the rest is shared: in a width of 800 about 220 remains on each
  // side.
  box->setMaximumWidth(360);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* square = new QFrame;
  square->setObjectName(QStringLiteral("emptyIcon"));
  square->setFixedSize(64, 64);
  square->setStyleSheet(
      QStringLiteral("QFrame#emptyIcon { background: %1; border-radius: 18px; }").arg(theme::brandPale.name()));
  auto* squareLayout = new QVBoxLayout(square);
  squareLayout->setContentsMargins(0, 0, 0, 0);
  squareLayout->addWidget(iconLabel(icon, theme::brand, 32), 0, Qt::AlignCenter);
  column->addWidget(square, 0, Qt::AlignHCenter);
  column->addWidget(title(heading, {.fontWeight = 800, .size = 18, .textAlign = Qt::AlignHCenter}));
  column->addWidget(text(message, {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignHCenter}));
  if (action) column->addWidget(action, 0, Qt::AlignHCenter);
  centre->addStretch();
  centre->addWidget(box, 1);
  centre->addStretch();
  return outer;
}


}  // namespace norvale

/*
 * Assembles the building blocks of an editing page from plain Qt widgets, layouts and themed style
 * sheets. Each function returns a new widget without a parent, which the caller places in a layout
 * or otherwise owns. Widgets passed in are added to the inner layout and so become children that
 * are deleted with the block. The object names serve the style sheets as selectors and also let a
 * block or its parts be found.
 */
#include "shell/controls/panels.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

QFrame* editorSurface(QWidget* content, int padding) {
  auto* surface = new QFrame;
  surface->setObjectName(QStringLiteral("editorSurface"));
  // The selector names the object, so frames inside the content do not take on the border and
  // background.
  surface->setStyleSheet(themed(
      QStringLiteral("QFrame#editorSurface { background: @surface; border: 1px solid @border; border-radius: 18px; }")));
  auto* shadow = new QGraphicsDropShadowEffect(surface);
  shadow->setColor(withAlpha(theme::shadow, 22 / 255.0));
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  // The surface owns the effect, and a widget holds one at a time: setting another on the returned
  // frame deletes this shadow.
  surface->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(padding, padding, padding, padding);
  column->addWidget(content);
  return surface;
}

QWidget* editorSectionTitle(const QString& heading, const QString& subtitle, QWidget* action) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("editorSectionTitle"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  words->addWidget(title(heading, {.fontWeight = 800, .size = 20}));
  words->addWidget(text(subtitle, {.color = theme::textMuted, .size = 13}));
  // The stretch gives the words all the spare width, which pushes the action to the right edge.
  layout->addLayout(words, 1);
  if (action) layout->addWidget(action, 0, Qt::AlignVCenter);
  return row;
}

QWidget* editorStatTile(const QString& label, const QString& value, Icon icon, const QColor& accent) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("editorStatTile"));
  tile->setStyleSheet(themed(QStringLiteral("QFrame#editorStatTile { background: @tint; border-radius: 14px; }"),
                             {{u"tint", withAlpha(accent, 26 / 255.0)}}));
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(4);
  column->addWidget(iconLabel(icon, accent, 22));
  QLabel* valueLabel = title(value, {.fontWeight = 800, .size = 22});
  valueLabel->setObjectName(QStringLiteral("statValue"));
  // A figure stays on one line, so a long value asks for a wider tile rather than breaking in two.
  valueLabel->setWordWrap(false);
  column->addWidget(valueLabel);
  QLabel* labelLabel = text(label, {.color = theme::textMuted, .size = 12});
  labelLabel->setObjectName(QStringLiteral("statLabel"));
  column->addWidget(labelLabel);
  return tile;
}

QWidget* editorEmptyState(Icon icon, const QString& heading, const QString& message, QWidget* action) {
  auto* outer = new QWidget;
  outer->setObjectName(QStringLiteral("editorEmptyState"));
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 24, 0, 24);
  auto* box = new QWidget;
  // Keeps long messages to a readable column; a narrower parent still shrinks the box.
  box->setMaximumWidth(360);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* square = new QFrame;
  square->setObjectName(QStringLiteral("emptyIcon"));
  square->setFixedSize(64, 64);
  square->setStyleSheet(themed(QStringLiteral("QFrame#emptyIcon { background: @brandPale; border-radius: 18px; }")));
  auto* squareLayout = new QVBoxLayout(square);
  squareLayout->setContentsMargins(0, 0, 0, 0);
  squareLayout->addWidget(iconLabel(icon, theme::brand, 32), 0, Qt::AlignCenter);
  column->addWidget(square, 0, Qt::AlignHCenter);
  column->addWidget(title(heading, {.fontWeight = 800, .size = 18, .textAlign = Qt::AlignHCenter}));
  column->addWidget(text(message, {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignHCenter}));
  // Null is allowed and leaves the icon, heading and message alone.
  if (action) column->addWidget(action, 0, Qt::AlignHCenter);
  centre->addStretch();
  // The box has the only stretch factor, so it takes the width first, up to its maximum of 360.
  // What is left goes to the two spacers and centres it.
  centre->addWidget(box, 1);
  centre->addStretch();
  return outer;
}

}  // namespace norvale

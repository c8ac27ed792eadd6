#pragma once
// The panels an editing page is built of: a raised white surface, a section title with its
// action, a tinted figure tile and the empty state of a list that has nothing yet.

#include <QColor>
#include <QString>

#include "shell/controls/icons.h"

class QFrame;
class QWidget;

namespace norvale {

// `content` on a white surface with rounded corners, a light border and a soft shadow,
// `padding` inside.
QFrame* editorSurface(QWidget* content, int padding = 20);

// A bold `heading` above a muted `subtitle`, with `action` (when given) at the right edge.
QWidget* editorSectionTitle(const QString& heading, const QString& subtitle, QWidget* action = nullptr);

// A tile tinted with `accent`: the glyph in the accent, the value large and bold, the label below.
// The value and the label are named "statValue" and "statLabel".
QWidget* editorStatTile(const QString& label, const QString& value, Icon icon, const QColor& accent);

// What a list shows while it is empty: the glyph on a pale brand square, the heading, the message
// and, when given, the `action` that fills it.
QWidget* editorEmptyState(Icon icon, const QString& heading, const QString& message, QWidget* action);

}  // namespace norvale

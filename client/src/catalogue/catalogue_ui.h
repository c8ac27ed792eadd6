#pragma once
// Pieces the catalogue screens share: the extra pictograms, the outcome messages, labelled form
// fields with their message line, the confirmation dialog, and the product editor's panels
// (surface, section title, stat tile, empty state).

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "shell/controls/buttons.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/icons.h"
#include "shell/controls/text.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class Route;

// The confirmation dialog: `heading`, `message`, "Cancel" and a red `confirmLabel`. The route
// closes with true for the confirmation; "Cancel", a tap outside or Escape close it without.
Route* showConfirm(const QString& heading, const QString& message, const QString& confirmLabel = "Delete");
inline bool isConfirmed(const QVariant& result) { return result.isValid() && result.toBool(); }

// The editor's panels.
QFrame* editorSurface(QWidget* content, int padding = 20);
QWidget* editorSectionTitle(const QString& heading, const QString& subtitle, QWidget* action = nullptr);
QWidget* editorStatTile(const QString& label, const QString& value, Icon icon, const QColor& accent);
QWidget* editorEmptyState(Icon icon, const QString& heading, const QString& message, QWidget* action);

}  // namespace norvale

#pragma once
// Small pieces shared by the shift gate, the banner and the shift dialogs.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace norvale::shift_ui {

// "02:05 PM" (two-digit 12-hour hours and minutes with the marker), in local time.
QString timeText(const QDateTime& at);
// "07 Mar, 02:05 PM".
QString dayTimeText(const QDateTime& at);

QPushButton* textButton(const QString& label, const QString& name);
// A filled button with an optional icon before the label.
QPushButton* filledButton(const QString& label, const QString& name, const QColor& color,
                          std::optional<Icon> icon = std::nullopt);
// A light grey rounded box.
QFrame* infoBox(const QString& name = QStringLiteral("shiftInfoBox"));
// A labelled single-line field and a labelled note field of three lines.
QLineEdit* amountField(const QString& initial, const QString& name);
QPlainTextEdit* noteField(const QString& placeholder, const QString& name);
QLabel* fieldLabel(const QString& label);
// A red line under a field, hidden until it has a message.
QLabel* errorLine(const QString& name);
// A check box drawn as a switch: the label at the left, the switch at the right.
QCheckBox* switchRow(const QString& label, const QString& name);
// A drop-down in the form's style.
QComboBox* dropDown(const QString& name);

}  // namespace norvale::shift_ui

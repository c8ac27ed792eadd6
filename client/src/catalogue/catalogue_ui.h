#pragma once
// Pieces the catalogue screens share: the extra pictograms, the outcome messages, labelled form
// fields with their message line, the confirmation dialog, and the product editor's panels
// (surface, section title, stat tile, empty state).

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "shell/controls/icons.h"
#include "shell/controls/text.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class Route;

namespace catalogue_icons {
inline constexpr Icon Upload = static_cast<Icon>(0xe2c6);
inline constexpr Icon CloudUpload = static_cast<Icon>(0xe2c3);
inline constexpr Icon Delete = static_cast<Icon>(0xe872);
inline constexpr Icon Edit = static_cast<Icon>(0xe3c9);
inline constexpr Icon Dining = static_cast<Icon>(0xe556);
inline constexpr Icon Food = static_cast<Icon>(0xe57a);
inline constexpr Icon Inventory = static_cast<Icon>(0xe179);
inline constexpr Icon Box = static_cast<Icon>(0xe1a1);
inline constexpr Icon Search = static_cast<Icon>(0xe8b6);
inline constexpr Icon Document = static_cast<Icon>(0xe873);
inline constexpr Icon Layers = static_cast<Icon>(0xe53b);
inline constexpr Icon Star = static_cast<Icon>(0xe838);
inline constexpr Icon Extension = static_cast<Icon>(0xe87b);
inline constexpr Icon ChevronRight = static_cast<Icon>(0xe5cc);
inline constexpr Icon History = static_cast<Icon>(0xe889);
inline constexpr Icon Backup = static_cast<Icon>(0xe864);
inline constexpr Icon Restore = static_cast<Icon>(0xe8b3);
inline constexpr Icon TableView = static_cast<Icon>(0xf1be);
inline constexpr Icon Receipt = static_cast<Icon>(0xef6e);
inline constexpr Icon Sell = static_cast<Icon>(0xf05b);
inline constexpr Icon Save = static_cast<Icon>(0xe161);
}  // namespace catalogue_icons

// The outcome messages of the catalogue: a refusal or failure in red with the error sign, a
// refusal of the client's own permission check in orange with the lock sign.
void failureSnack(const QString& message);
void lockSnack(const QString& message);

// A text input, an amount input (digits, one point, two decimals) and a choice with a hint.
QLineEdit* textInput(const QString& placeholder = {});
QLineEdit* amountInput(const QString& placeholder = {});
QComboBox* choiceInput(const QString& placeholder);

// A field with its label above and its message line below (hidden while there is no message).
class FormField : public QWidget {
  Q_OBJECT

 public:
  FormField(const QString& label, QWidget* editor, QWidget* parent = nullptr);

  QWidget* editor() const { return editor_; }
  QLabel* labelWidget() const { return label_; }
  // Shows `message` under the field (red); the empty text clears it.
  void setError(const QString& message);
  QString error() const;
  // What shows under the field: the message, else the grey note.
  QString note() const;
  // A line under the field when there is no message: grey, or orange for a warning.
  void setHelp(const QString& help, bool warning = false);

 private:
  void refreshNote();

  QLabel* label_;
  QWidget* editor_;
  QLabel* note_;
  QString error_;
  QString help_;
  bool warning_ = false;
};

// A button with a coloured outline and label (and an optional pictogram).
QPushButton* outlinedButton(const QString& label, const QColor& color, std::optional<Icon> icon = std::nullopt);
// A flat text button in the brand colour.
QPushButton* textButton(const QString& label);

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

#pragma once
// Pieces the back-office screens share: the outcome messages, the glyphs they use beyond the
// shell's named ones, buttons, cards, chips, form fields and the confirmation dialog.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;

namespace norvale::backoffice {

// Glyphs of the icon font the shell's list does not name.
namespace glyph {
inline constexpr Icon shoppingCart = static_cast<Icon>(0xe8cc);
inline constexpr Icon percent = static_cast<Icon>(0xeb58);
inline constexpr Icon deliveryRider = static_cast<Icon>(0xea72);
inline constexpr Icon menuBook = static_cast<Icon>(0xea19);
inline constexpr Icon upload = static_cast<Icon>(0xe2c6);
inline constexpr Icon kitchen = static_cast<Icon>(0xe8eb);
inline constexpr Icon receiptLong = static_cast<Icon>(0xef6e);
inline constexpr Icon receipt = static_cast<Icon>(0xe8b0);
inline constexpr Icon business = static_cast<Icon>(0xe0af);
inline constexpr Icon calendar = static_cast<Icon>(0xe935);
inline constexpr Icon inventory = static_cast<Icon>(0xe179);
inline constexpr Icon phone = static_cast<Icon>(0xe0cd);
inline constexpr Icon email = static_cast<Icon>(0xe0be);
inline constexpr Icon deleteIcon = static_cast<Icon>(0xe872);
inline constexpr Icon edit = static_cast<Icon>(0xe3c9);
inline constexpr Icon search = static_cast<Icon>(0xe8b6);
inline constexpr Icon personAdd = static_cast<Icon>(0xe7fe);
inline constexpr Icon wallet = static_cast<Icon>(0xe850);
inline constexpr Icon moreVert = static_cast<Icon>(0xe5d4);
inline constexpr Icon pending = static_cast<Icon>(0xf1bb);
inline constexpr Icon payments = static_cast<Icon>(0xef63);
inline constexpr Icon dateRange = static_cast<Icon>(0xe916);
}  // namespace glyph

namespace tone {
inline const QColor orange{0xEF, 0x6C, 0x00};  // pending, credit, withdrawals
inline const QColor green{0x2E, 0x7D, 0x32};   // received, paid back
inline const QColor red{0xD3, 0x2F, 0x2F};     // cancelled, debts, deletions
inline const QColor blue{0x19, 0x76, 0xD2};
inline const QColor border{0xE0, 0xE6, 0xE3};
inline const QColor muted{0x75, 0x75, 0x75};
}  // namespace tone

// The outcome messages: a success in green with a check; a refusal or failure in red.
void showSuccess(const QString& message);
void showFailure(const QString& message);

// A button with a thin brand outline, an optional glyph and the label.
QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed,
                            std::optional<Icon> icon = std::nullopt, const QColor& color = colors::brand);
// A flat button with only its label in `color`.
QPushButton* textButton(const QString& label, std::function<void()> onPressed, const QColor& color = colors::brand);
// A filled button in `color` with white text (and an optional glyph), 42 high.
QPushButton* filledButton(const QString& label, std::function<void()> onPressed,
                          std::optional<Icon> icon = std::nullopt, const QColor& color = colors::brand);

// A white card with rounded corners and a thin border; `objectName` names it for its style.
QFrame* card(const QString& objectName, int radius = 14);

// A rounded chip that can be selected: filled in `color` with white bold text when selected,
// light grey with a grey border otherwise.
QPushButton* filterChip(const QString& label, bool selected, const QColor& color, std::function<void()> onTap);
void setChipSelected(QPushButton* chip, bool selected, const QColor& color);

// A small rounded label with a tinted background.
QLabel* pill(const QString& text, const QColor& color);

// A one-line field with a placeholder; `label`, when not empty, is shown above it by formField.
QLineEdit* lineField(const QString& placeholder = {});
QPlainTextEdit* multiLineField(int lines);
// A label over `field` and, beneath it, the hidden error line returned through `error`.
QWidget* formField(const QString& label, QWidget* field, QLabel** error = nullptr);
void setFieldError(QLabel* error, const QString& message);

// A round badge in `color` holding the first letter of `name` in capitals ("?" when empty).
QLabel* letterBadge(const QString& name, int size, const QColor& background, const QColor& foreground = Qt::white);

// Asks with a dialog titled `heading`: `message`, "Cancel" and `confirmLabel` in `confirmColor`.
// True only when the confirming button was pressed.
QCoro::Task<bool> confirm(QString heading, QString message, QString confirmLabel, QColor confirmColor);

}  // namespace norvale::backoffice

namespace norvale::backoffice {

// A grid of equal cells: as many per row as fit at most `maxCellWidth` wide, `spacing` apart,
// each `aspect` times as wide as high. It takes the height its rows need.
class ResponsiveGrid : public QWidget {
 public:
  ResponsiveGrid(int maxCellWidth, int spacing, double aspect, QWidget* parent = nullptr);
  // Replaces the cells (the old ones are deleted).
  void setCells(const QList<QWidget*>& cells);
  const QList<QWidget*>& cells() const { return cells_; }
  int columnsFor(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  int maxCellWidth_;
  int spacing_;
  double aspect_;
  QList<QWidget*> cells_;
};

}  // namespace norvale::backoffice

namespace norvale::backoffice {

// A frame that calls `onTap` when clicked (anywhere a child does not take the click).
class TapFrame : public QFrame {
  Q_OBJECT

 public:
  explicit TapFrame(std::function<void()> onTap, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace norvale::backoffice

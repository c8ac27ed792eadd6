#pragma once
// Buttons shared by every screen.

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/theme.h"

namespace norvale {

// The kinds of button every screen uses, each made by one function of one signature:
//   filledButton   the action of a card or dialog: filled in the colour, white label;
//   outlinedButton a second action beside it: the colour's outline and label on white;
//   textButton     a quiet action ("Cancel", "Clear"): only the label in the colour;
//   iconButton     a round glyph without a label (its words are the tooltip);
//   primaryButton  the one large call to action of a screen, 20 of inner margin all round.
// `look` gives the glyph before the label, the colour (the brand green unless given), the size
// and an object name (each kind has one of its own otherwise). A press calls `onPressed`.
enum class ButtonSize {
  Compact,  // 14 px semi-bold, 18 px glyph, at least 40 high: rows, cards and toolbars
  Regular,  // 15 px semi-bold, 20 px glyph, at least 44 high: dialogs and forms
};

struct ButtonLook {
  std::optional<Icon> icon;
  QColor color = theme::brand;
  ButtonSize size = ButtonSize::Compact;
  QString name;
};

QPushButton* filledButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* textButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* primaryButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
// `look.icon` is the glyph (Close when not given); `size` is the glyph's size in pixels.
QToolButton* iconButton(const QString& tooltip, std::function<void()> onPressed = {}, const ButtonLook& look = {},
                        int size = 22);

// A flat button laid out as a figures row: `label` at the left edge and the value at the right,
// both in `color` at `size` px (the value semi-bold), so that it lines up with the rows above
// and below it. setValue() changes the value; text() stays empty.
class FigureRowButton : public QPushButton {
  Q_OBJECT

 public:
  FigureRowButton(const QString& label, const QColor& color, int size, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString label() const;
  QString value() const;
  // As tall as its texts (a push button would take its height from its own empty text, and cut
  // off an amount whose currency mark stands taller than the letters).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  class QLabel* label_;
  class QLabel* value_;
};

// The form's submit button: brand green, white text, 50 high and 150 wide, or as wide as the
// space allows. While loading it shows an activity ring instead of the label and takes no
// press; while disabled it takes no press either.
//
// A dialog whose submit sits beside "Cancel" in its button row takes the compact look instead:
// the size of a compact filled button (14 px, at least 40 high, as wide as its label, and as
// wide while loading), in `color`, which fades while loading.
class SubmitButton : public QPushButton {
  Q_OBJECT

 public:
  struct State {
    QString label;
    bool isLoading = false;
    bool fullWidth = false;
    bool disabled = false;
  };

  struct Look {
    QColor color = theme::brand;
    bool compact = false;
  };

  SubmitButton(State state, std::function<void()> onPressed, QWidget* parent = nullptr);
  SubmitButton(State state, std::function<void()> onPressed, Look look, QWidget* parent = nullptr);

  void setState(const State& state);
  const State& state() const { return state_; }
  void setLabel(const QString& label);
  void setLoading(bool loading);
  void setDisabledState(bool disabled);
  // Whether a press now reaches `onPressed`.
  bool acceptsPress() const { return !state_.isLoading && !state_.disabled; }

 private:
  void apply();

  State state_;
  Look look_;
  std::function<void()> onPressed_;
  ActivityIndicator* spinner_;
};

}  // namespace norvale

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
//   tintedButton   a quiet action on a pale fill ("Cancel" or "Remove Discount" beside a dialog's
//                  action): the label bold in the colour on `look.fill`;
//   iconButton     a round glyph without a label (its words are the tooltip);
//   primaryButton  the one large call to action of a screen, 20 of inner margin all round.
// `look` gives the glyph before the label, the colour (the brand green unless given), the size
// and an object name (each kind has one of its own otherwise). A press calls `onPressed`.
enum class ButtonSize {
  Compact,  // 14 px semi-bold, 18 px glyph, at least 40 high: rows, cards and toolbars
  Regular,  // 15 px semi-bold, 20 px glyph, at least 44 high: dialogs and forms
  Large,    // 15 px bold, 18 px glyph, 50 high: the till's own actions under its cart, greyed
            // whole (a white label on grey) while they take no press
};

struct ButtonLook {
  std::optional<Icon> icon;
  QColor color = theme::brand;
  ButtonSize size = ButtonSize::Compact;
  QString name;
  // The tinted kind's fill: the colour at 10 % when not given.
  std::optional<QColor> fill;
};

QPushButton* filledButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* outlinedButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* textButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* tintedButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
QPushButton* primaryButton(const QString& label, std::function<void()> onPressed = {}, const ButtonLook& look = {});
// `look.icon` is the glyph (Close when not given); `size` is the glyph's size in pixels.
QToolButton* iconButton(const QString& tooltip, std::function<void()> onPressed = {}, const ButtonLook& look = {},
                        int size = 22);

// The labelled kinds by name, for code that picks one (a dialog's foot, a toggle between two
// looks). Submit is the SubmitButton below: the compact one in the look's colour when the look
// is compact, else the form's.
enum class ButtonKind { Filled, Outlined, Text, Tinted, Primary, Submit };
QPushButton* kitButton(ButtonKind kind, const QString& label, std::function<void()> onPressed = {},
                       const ButtonLook& look = {});
// Gives a button made by the kit another kind or look (a mode tile chosen or not); its label,
// name and press stay. Not for the Submit kind.
void restyleButton(QPushButton* button, ButtonKind kind, const ButtonLook& look);

// While busy, a kit button shows an activity ring instead of its label and glyph, keeps its
// width and takes no press; afterwards it is as it was (enabled or not). A SubmitButton shows its
// own ring.
void setButtonBusy(QPushButton* button, bool busy);
bool isButtonBusy(const QPushButton* button);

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

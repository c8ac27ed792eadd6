#pragma once
// Buttons shared by every screen.

#include <QColor>
#include <QPushButton>
#include <QString>
#include <functional>

#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/theme.h"

namespace norvale {

// A filled button with the icon before the label, white text and 20 of inner margin on every
// side. Always enabled; a press calls `onPressed`.
QPushButton* primaryButton(Icon icon, const QString& label, std::function<void()> onPressed,
                           const QColor& backgroundColor = colors::brand);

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

 private:
  class QLabel* label_;
  class QLabel* value_;
};

// The form's submit button: brand green, white text, 50 high and 150 wide, or as wide as the
// space allows. While loading it shows an activity ring instead of the label and takes no
// press; while disabled it takes no press either.
class SubmitButton : public QPushButton {
  Q_OBJECT

 public:
  struct State {
    QString label;
    bool isLoading = false;
    bool fullWidth = false;
    bool disabled = false;
  };

  SubmitButton(State state, std::function<void()> onPressed, QWidget* parent = nullptr);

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
  std::function<void()> onPressed_;
  ActivityIndicator* spinner_;
};

}  // namespace norvale

#pragma once
// The on-screen keypad: 1-9, then a special key, 0 and backspace, editing the text of a line
// edit. The special key is a tick that submits when `showSubmit`, else "." when
// `allowDecimal` (added once), else a key that empties the text. It checks nothing else: the
// caller validates.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QAbstractButton;

namespace norvale {

class NumericKeypad : public QWidget {
  Q_OBJECT

 public:
  enum class SpecialKey { Submit, Decimal, Clear };

  NumericKeypad(QLineEdit* controller, std::function<void()> onSubmit, bool allowDecimal, bool showSubmit,
                QWidget* parent = nullptr);

  SpecialKey specialKey() const { return special_; }
  // The key with this label: "0".."9", "." (the point), "submit", "clear" or "backspace".
  QAbstractButton* key(const QString& name) const;
  // Ignores every press while set (the keys still show).
  void setLocked(bool locked) { locked_ = locked; }
  bool isLocked() const { return locked_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press(const QString& name);
  QRect panelRect() const;

  QPointer<QLineEdit> controller_;
  std::function<void()> onSubmit_;
  SpecialKey special_;
  QList<QAbstractButton*> keys_;  // in reading order
  bool locked_ = false;
};

}  // namespace norvale

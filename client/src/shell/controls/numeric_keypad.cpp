/*
 * Builds twelve buttons in a grid of three columns and turns their clicks into edits of a line
 * edit. The clicks all end in press(), which reads the text afresh and writes it back, so the
 * keypad keeps no copy that could drift from the field. The size hints, the key placement and the
 * painted panel share the constants below and keyHeight(), which keeps the background and the keys
 * aligned.
 */
#include "shell/controls/numeric_keypad.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

// The panel stops growing here. At 370 a key is (370 - 20 - 16) / 3 = 111 wide and 74 high, and
// the whole panel is 20 + 4 * 74 + 24 = 340 high.
constexpr int kMaxWidth = 370;
constexpr int kPadding = 10;
constexpr int kGap = 8;
constexpr double kKeyRatio = 1.5;  // width : height

int keyHeight(int panelWidth) {
  // Two paddings and two gaps come off before the split into three columns; the integer division
  // drops the remainder.
  const int keyWidth = (panelWidth - 2 * kPadding - 2 * kGap) / 3;
  return qRound(keyWidth / kKeyRatio);
}

}  // namespace

NumericKeypad::NumericKeypad(QLineEdit* controller, std::function<void()> onSubmit, bool allowDecimal, bool showSubmit,
                             QWidget* parent)
    : QWidget(parent), controller_(controller), onSubmit_(std::move(onSubmit)) {
  setObjectName(QStringLiteral("numericKeypad"));
  // Submit wins over the decimal point: with both flags set there is no "." key.
  special_ = showSubmit ? SpecialKey::Submit : allowDecimal ? SpecialKey::Decimal : SpecialKey::Clear;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  const QString specialName = special_ == SpecialKey::Submit    ? QStringLiteral("submit")
                              : special_ == SpecialKey::Decimal ? QStringLiteral(".")
                                                                : QStringLiteral("clear");
  // The order is the layout: resizeEvent() puts entry i in row i / 3 and column i % 3, so the
  // special key (index 9) lands at the bottom left.
  const QStringList names{"1", "2", "3", "4", "5", "6", "7", "8", "9", specialName, "0", "backspace"};
  for (const QString& name : names) {
    auto* key = new QToolButton(this);
    key->setObjectName(QStringLiteral("key_") + name);
    // key() finds a button by this property, since the keys drawn with an icon have no text to
    // match.
    key->setProperty("keyName", name);
    key->setCursor(Qt::PointingHandCursor);
    key->setFocusPolicy(Qt::NoFocus);  // the PIN field keeps the focus
    key->setStyleSheet(
        themed(QStringLiteral("QToolButton { background: @fillLight; border: none; border-radius: 8px;"
                              " color: @text; }"
                              "QToolButton:hover { background: @brand/8; }"
                              "QToolButton:pressed { background: @brand/15; }")));
    if (name == QStringLiteral("submit")) {
      key->setIcon(iconOf(Icon::Check, theme::text, 24));
      key->setAccessibleName(QStringLiteral("Submit"));
    } else if (name == QStringLiteral("clear")) {
      key->setIcon(iconOf(Icon::Close, theme::text, 24));
      key->setAccessibleName(QStringLiteral("Clear"));
    } else if (name == QStringLiteral("backspace")) {
      key->setIcon(iconOf(Icon::Backspace, theme::text, 24));
      key->setAccessibleName(QStringLiteral("Backspace"));
    } else {
      key->setText(name);
      key->setFont(brandFont(22, 600));
    }
    key->setIconSize(QSize(24, 24));
    // The name is captured by copy because the loop's reference is gone by the time of a click.
    connect(key, &QToolButton::clicked, this, [this, name] { press(name); });
    keys_.append(key);
  }
}

// Null for a name that was not built, such as "clear" on a keypad that has the submit key.
QAbstractButton* NumericKeypad::key(const QString& name) const {
  for (QAbstractButton* key : keys_) {
    if (key->property("keyName").toString() == name) return key;
  }
  return nullptr;
}

void NumericKeypad::press(const QString& name) {
  // controller_ is a QPointer, so it turns null once the line edit is destroyed and later presses
  // do nothing. The lock holds back submit as well as edits.
  if (locked_ || !controller_) return;
  const QString current = controller_->text();
  if (name == QStringLiteral("submit")) {
    if (onSubmit_) onSubmit_();
  } else if (name == QStringLiteral("clear")) {
    controller_->setText(QString());
  } else if (name == QStringLiteral("backspace")) {
    if (!current.isEmpty()) controller_->setText(current.left(current.size() - 1));
  } else if (name == QStringLiteral(".")) {
    if (!current.contains(QLatin1Char('.'))) controller_->setText(current + name);
  } else {
    // Added at the end, wherever the cursor stands. setText() emits textChanged but not
    // textEdited, so code that follows the keypad must listen to textChanged.
    controller_->setText(current + name);
  }
}

// Four rows with three gaps between them. Width 200 gives keys 54 by 36 and a height of 188;
// widths above 370 give the same height as 370.
int NumericKeypad::heightForWidth(int width) const {
  const int panel = std::min(width, kMaxWidth);
  return 2 * kPadding + 4 * keyHeight(panel) + 3 * kGap;
}

QSize NumericKeypad::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

QSize NumericKeypad::minimumSizeHint() const { return {200, heightForWidth(200)}; }

QRect NumericKeypad::panelRect() const {
  // Centred across and held to the top: in a widget 500 wide the panel starts at x = 65.
  const int width = std::min(this->width(), kMaxWidth);
  const int height = heightForWidth(width);
  return QRect((this->width() - width) / 2, 0, width, std::min(height, this->height()));
}

void NumericKeypad::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect panel = panelRect();
  // Fractional key widths, so that the keys fill the panel to the pixel.
  const double keyWidth = (panel.width() - 2 * kPadding - 2 * kGap) / 3.0;
  const int height = keyHeight(panel.width());
  for (int i = 0; i < keys_.size(); ++i) {
    const int row = i / 3;
    const int column = i % 3;
    const double left = panel.x() + kPadding + column * (keyWidth + kGap);
    const int x = qRound(left);
    // The width is the distance between two rounded edges, not a rounded width, so errors do not
    // add up. In a panel 370 wide at x = 0 the columns start at 10, 129 and 249, are 111, 112 and
    // 111 wide, and end at 360, exactly one padding from the edge.
    keys_[i]->setGeometry(x, panel.y() + kPadding + row * (height + kGap), qRound(left + keyWidth) - x, height);
  }
}

void NumericKeypad::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half pixel inset centres the one pixel outline on whole pixels and keeps it inside the
  // widget.
  path.addRoundedRect(QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(path, theme::surface);
  painter.setPen(QPen(theme::divider, 1));
  painter.drawPath(path);
}

}  // namespace norvale

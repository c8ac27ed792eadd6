/*
 * Makes the inputs of a form and the field that frames one with a label and a note. The factories
 * return widgets without a parent, so whoever receives one must place it in a layout or own it.
 * FormField stores the error and the help separately, and both setters end in refreshNote(), the
 * one place that decides what the note shows.
 */
#include "shell/controls/forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/money/decimal_input_formatter.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

namespace {

// Replaces only the size, hit area and painting of QCheckBox, so the checked state, its signals
// and the keyboard work as in any check box.
class SwitchInput : public QCheckBox {
 public:
  explicit SwitchInput(const QString& label) : QCheckBox(label) {
    setCursor(Qt::PointingHandCursor);
    setFont(brandFont(15, 600));
  }
  QSize sizeHint() const override {
    // A label 80 wide asks for 80 + 44 + 24 = 148. Painting then leaves the text 148 - 44 - 12 =
    // 92, so it is not cut at this width.
    return {fontMetrics().horizontalAdvance(text()) + kTrack.width() + 24,
            std::max(kTrack.height(), fontMetrics().height()) + 4};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The style's own hit area follows the standard indicator and label, which are not what is drawn
  // here.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(theme::text);
    painter.setFont(font());
    painter.drawText(rect().adjusted(0, 0, -kTrack.width() - 12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF track(width() - kTrack.width() - 1, (height() - kTrack.height()) / 2.0, kTrack.width(),
                       kTrack.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme::brand : theme::inactive);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 24 - 6 = 18 across with 3 free on each side: its left edge lies 3 into the track
    // when off and 44 - 18 - 3 = 23 when on.
    const double knob = track.height() - 6;
    const double x = isChecked() ? track.right() - knob - 3 : track.left() + 3;
    painter.setBrush(theme::surface);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
  }

 private:
  static constexpr QSize kTrack{44, 24};
};

}  // namespace

QLineEdit* textInput(const QString& placeholder) {
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(placeholder);
  edit->setMinimumHeight(40);
  return edit;
}

QLineEdit* amountInput(const QString& placeholder) {
  QLineEdit* edit = textInput(placeholder);
  edit->setValidator(priceFormatter());
  // This only suggests a keyboard to the input method; the validator is what restricts typing.
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return edit;
}

QComboBox* choiceInput(const QString& placeholder) {
  auto* box = new QComboBox;
  box->setPlaceholderText(placeholder);
  // Sized by its column, not by its longest choice: a long category name must not widen a form
  // past its sheet (the chosen text is cut to the box).
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Under this policy the width hint comes from these 8 characters, whatever the items hold.
  box->setMinimumContentsLength(8);
  box->setMinimumHeight(40);
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

// The height is fixed from the font at creation: 3 lines with a line spacing of 17 give 3 * 17 +
// 26 = 77. Longer text scrolls inside.
QPlainTextEdit* multiLineInput(int lines, const QString& placeholder) {
  auto* edit = new QPlainTextEdit;
  edit->setPlaceholderText(placeholder);
  edit->setTabChangesFocus(true);
  // The field's own padding and border take 26 beside the lines.
  edit->setFixedHeight(lines * QFontMetrics(edit->font()).lineSpacing() + 26);
  return edit;
}

QCheckBox* switchInput(const QString& label) { return new SwitchInput(label); }

FormField::FormField(const QString& label, QWidget* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  label_ = text(label, {.color = theme::textStrong, .fontWeight = 600, .size = 13});
  column->addWidget(label_);
  // Adding the editor to the layout makes this field its parent, so it is deleted with the field.
  column->addWidget(editor_);
  note_ = text(QString(), {.size = 12});
  // A server's message may be longer than the field is wide: it wraps rather than being cut.
  note_->setWordWrap(true);
  note_->hide();
  column->addWidget(note_);
}

void FormField::setError(const QString& message) {
  error_ = message;
  refreshNote();
}

QString FormField::error() const { return error_; }

// Must keep the same precedence as refreshNote(), or the answer would differ from what is on
// screen.
QString FormField::note() const { return error_.isEmpty() ? help_ : error_; }

void FormField::setHelp(const QString& help, bool warning) {
  help_ = help;
  warning_ = warning;
  refreshNote();
}

// An error covers the help without erasing it: with help "Optional" and error "Required" the note
// reads "Required" in red, and clearing the error brings "Optional" back in its own colour. The
// label is restyled on each call because its colour depends on which text won.
void FormField::refreshNote() {
  const bool isError = !error_.isEmpty();
  const QString shown = isError ? error_ : help_;
  note_->setText(shown);
  styleLabel(note_, {.color = isError ? theme::danger : (warning_ ? theme::warningBright : theme::textMuted), .size = 12});
  note_->setVisible(!shown.isEmpty());
}

}  // namespace norvale

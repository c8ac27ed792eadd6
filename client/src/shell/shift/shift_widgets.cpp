/*
 * Builds the styled controls a form is put together from and turns times into text. The builders
 * that call new pass no parent, so the result belongs to the caller until a layout or parent
 * widget takes it. Two private subclasses paint what a style sheet does not give here, a sliding
 * switch and a drop-down arrow, and go out under their Qt base types, so callers use the ordinary
 * check box and combo box signals. Nothing is kept between calls.
 */
#include "shell/shift/shift_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale::shift_ui {
namespace {

// A check box drawn as a label with a sliding switch at the right edge. State, keyboard handling
// and signals stay those of QCheckBox; only size, hit area and painting are replaced, and these
// must agree with each other.
class SwitchRow : public QCheckBox {
 public:
  explicit SwitchRow(const QString& label) : QCheckBox(label) {
    setCursor(Qt::PointingHandCursor);
    setFont(brandFont(15, 600));
  }
  // Label width plus 68: the 44 of the track and 24 spare. Painting holds back 56 at the right, so
  // at this width the label still has 12 more than it needs.
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + kTrack.width() + 24,
            std::max(kTrack.height(), fontMetrics().height()) + 4};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The base class takes clicks only where the style would put its own indicator and label. The
  // switch is painted elsewhere, so the whole row has to count.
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
    const double knob = track.height() - 6;
    // The knob is 18 across (24 less 3 above and below). Off, it starts 3 from the track's left
    // edge; on, at 44 - 18 - 3 = 23, so it travels 20.
    const double x = isChecked() ? track.right() - knob - 3 : track.left() + 3;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
  }

 private:
  static constexpr QSize kTrack{44, 24};
};

// A drop-down whose arrow is the icon font's chevron.
class DropDown : public QComboBox {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    // Painted after the base class, or the box would cover it. The 22 pixel icon starts 32 from
    // the right edge, which leaves 10 free beside it.
    painter.drawPixmap(width() - 32, (height() - 22) / 2, iconPixmap(Icon::ExpandMore, theme::textMuted, 22));
  }
};

}  // namespace

// The C locale keeps AM and PM the same whatever the device's language; 15:05 local time gives
// "03:05 PM".
QString timeText(const QDateTime& at) { return QLocale::c().toString(at.toLocalTime(), QStringLiteral("hh:mm AP")); }

QString dayTimeText(const QDateTime& at) {
  return QLocale::c().toString(at.toLocalTime(), QStringLiteral("dd MMM, hh:mm AP"));
}

QPushButton* textButton(const QString& label, const QString& name) {
  auto* button = new QPushButton(label);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(brandFont(15, 600));
  button->setMinimumHeight(44);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                       " padding: 0 16px; border-radius: 10px; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(theme::brand.name(), theme::brandPale.name()));
  return button;
}

QPushButton* filledButton(const QString& label, const QString& name, const QColor& color, std::optional<Icon> icon) {
  auto* button = new QPushButton(label);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(brandFont(15, 600));
  button->setMinimumHeight(44);
  if (icon) {
    button->setIcon(iconOf(*icon, Qt::white, 20));
    button->setIconSize(QSize(20, 20));
  }
  // The disabled rule stands last because, of equally specific rules, the later one wins.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 0 18px;"
                                       " border-radius: 10px; }"
                                       "QPushButton:hover { background: %2; }"
                                       "QPushButton:disabled { background: %3; }")
                            .arg(color.name(), color.lighter(112).name(), theme::inactive.name()));
  return button;
}

QFrame* infoBox(const QString& name) {
  auto* box = new QFrame;
  box->setObjectName(name);
  // The name is also the selector: QLabel is a QFrame too, so without it labels inside the box
  // would get the border as well. It must be a valid, non-empty style sheet identifier.
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                         .arg(name, theme::fillLight.name(), theme::divider.name()));
  return box;
}

QLineEdit* amountField(const QString& initial, const QString& name) {
  auto* field = new QLineEdit(initial);
  field->setObjectName(name);
  field->setPlaceholderText(QStringLiteral("0"));
  // Only a hint to on-screen keyboards: it filters nothing, so the caller must parse the text. An
  // untouched field without an initial value reads as empty, not as the "0" shown.
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setFont(brandFont(16, 500));
  field->setMinimumHeight(44);
  return field;
}

QPlainTextEdit* noteField(const QString& placeholder, const QString& name) {
  auto* field = new QPlainTextEdit;
  field->setObjectName(name);
  field->setPlaceholderText(placeholder);
  field->setFont(brandFont(15));
  field->setTabChangesFocus(true);
  // Three lines high.
  const int lines = QFontMetrics(field->font()).lineSpacing() * 3;
  // Measured from the field's own font, so the font has to be set first; a line spacing of 20
  // gives 86.
  field->setFixedHeight(lines + 26);
  return field;
}

QLabel* fieldLabel(const QString& label) {
  return text(label, {.color = theme::textMuted, .fontWeight = 600, .size = 13});
}

QLabel* errorLine(const QString& name) {
  QLabel* line = text(QString(), {.color = theme::danger, .size = 13});
  line->setObjectName(name);
  line->setWordWrap(true);
  line->setContentsMargins(0, 5, 0, 0);
  // Hidden until the caller has a message and shows it; a hidden label takes no room in a layout.
  line->hide();
  return line;
}

QCheckBox* switchRow(const QString& label, const QString& name) {
  auto* row = new SwitchRow(label);
  row->setObjectName(name);
  return row;
}

QComboBox* dropDown(const QString& name) {
  auto* box = new DropDown;
  box->setObjectName(name);
  box->setFont(brandFont(15));
  box->setMinimumHeight(42);
  box->setCursor(Qt::PointingHandCursor);
  // Removes the style's own arrow, which would otherwise show beneath the painted one, and
  // reserves 34 at the right so the text stays clear of it.
  box->setStyleSheet(
      QStringLiteral("QComboBox::drop-down { border: none; width: 34px; }"
                     "QComboBox::down-arrow { image: none; }"));
  return box;
}

}  // namespace norvale::shift_ui

/*
 * Builds the labels, headings, gaps, form cells and divider lines that screens are laid out from.
 * text() picks a label class and passes it to styleLabel(), which can also restyle an existing
 * label; title() goes through text() with the brand font and then marks the result as a heading.
 * The widgets come back without a parent, so the caller must put them in a layout or under another
 * widget.
 */
#include "shell/controls/text.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/fonts.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// A label that draws its text cut with an ellipsis to its width; text() stays the whole text.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(const QString& full) : QLabel(full) {
    // The Ignored policy lets a layout give any width down to these 10 pixels; otherwise the size
    // hint of the whole text would widen the row.
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(alignment()), shown);
  }
};

// Keeps a form cell 30 % of the window's width.
class FormCell : public QWidget {
 public:
  FormCell() {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (Navigator::instance().hasWindow()) {
      // Layouts cache size hints, so each resize of the main window has to announce a new one. A
      // cell built before that window exists is not connected.
      connect(Navigator::instance().window(), &RootWindow::resized, this, &QWidget::updateGeometry);
    }
  }
  QSize sizeHint() const override {
    const QWidget* reference = Navigator::instance().hasWindow() ? Navigator::instance().window() : window();
    QSize hint = QWidget::sizeHint();
    // The Fixed policy makes this hint the exact width: a window 1000 wide gives a cell of 300.
    hint.setWidth(qRound(reference->width() * 0.3));
    return hint;
  }
};

}  // namespace

// Font values that are not given stay as the label has them, but the style sheet is replaced
// whole, so a call without a colour drops one set here before.
void styleLabel(QLabel* label, const TextStyle& style) {
  QFont font = label->font();
  if (style.fontFamily) font.setFamily(*style.fontFamily);
  if (style.size) font.setPixelSize(*style.size);
  if (style.fontWeight) font.setWeight(static_cast<QFont::Weight>(*style.fontWeight));
  if (style.letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
  label->setFont(font);
  QString sheet = QStringLiteral("background: transparent;");
  // Here @ink is the caller's colour: themed() looks at the names passed in before the theme's own
  // ink role.
  if (style.color) sheet += themed(QStringLiteral(" color: @ink;"), {{u"ink", *style.color}});
  label->setStyleSheet(sheet);
  if (style.textAlign) label->setAlignment(*style.textAlign);
  label->setWordWrap(!style.ellipsis && !style.oneLine);
  if (style.height) {
    // Line height as a multiple of the font size, through rich text's line-height.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                       .arg(qRound(*style.height * 100))
                       .arg(label->text().toHtmlEscaped()));
  }
}

QLabel* text(const QString& value, const TextStyle& style) {
  QLabel* label = style.ellipsis ? new ElidedLabel(value) : new QLabel(value);
  // This must precede styleLabel(), which switches to rich text when a line height is given; set
  // afterwards, it would show the div as words.
  label->setTextFormat(Qt::PlainText);
  styleLabel(label, style);
  return label;
}

void markAsHeading(QWidget* widget) { widget->setProperty(kHeadingProperty, true); }

QLabel* title(const QString& value, const TitleStyle& style) {
  TextStyle full;
  full.color = style.color;
  full.fontFamily = QString::fromLatin1(kBrandFont);
  full.fontWeight = style.fontWeight;
  full.size = style.size;
  full.textAlign = style.textAlign;
  QLabel* label = text(value, full);
  markAsHeading(label);
  return label;
}

QWidget* br(int height) {
  auto* gap = new QWidget;
  gap->setFixedHeight(height);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return gap;
}

QWidget* brw(int width) {
  auto* gap = new QWidget;
  gap->setFixedWidth(width);
  gap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  return gap;
}

QWidget* formItem(QWidget* field) {
  auto* cell = new FormCell;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 20);
  column->addWidget(field);
  return cell;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(themed(QStringLiteral("background: @border; border: none;")));
  return line;
}

}  // namespace norvale

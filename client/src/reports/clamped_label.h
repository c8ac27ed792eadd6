// Text of at most a given number of lines, the last one cut with an ellipsis.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace norvale {

// Text of at most `lines` lines, the last one cut with an ellipsis.
class ClampedLabel : public QWidget {
 public:
  ClampedLabel(QString text, int lines, QFont font, QColor color)
      : text_(std::move(text)), lines_(lines), font_(std::move(font)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font_).lineSpacing() * lines_);
  }
  const QString& fullText() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_);
    const QFontMetrics metrics(font_);
    QTextLayout layout(text_, font_);
    layout.beginLayout();
    int y = 0;
    for (int line = 0; line < lines_; ++line) {
      QTextLine textLine = layout.createLine();
      if (!textLine.isValid()) break;
      textLine.setLineWidth(width());
      const bool last = line == lines_ - 1;
      QString part = text_.mid(textLine.textStart(), textLine.textLength());
      if (last && textLine.textStart() + textLine.textLength() < text_.size()) {
        part = metrics.elidedText(text_.mid(textLine.textStart()), Qt::ElideRight, width());
      }
      painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, part.trimmed());
      y += metrics.lineSpacing();
    }
    layout.endLayout();
  }

 private:
  QString text_;
  int lines_;
  QFont font_;
  QColor color_;
};

}  // namespace norvale

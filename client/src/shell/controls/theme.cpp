#include "shell/controls/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QStyleFactory>

#include "platform/fonts.h"

namespace norvale {

QColor withAlpha(const QColor& color, double alpha) {
  QColor c = color;
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QColor toneColor(Tone tone) {
  switch (tone) {
    case Tone::Danger:
      return theme::danger;
    case Tone::Warning:
      return theme::warning;
    case Tone::Info:
      return theme::info;
    case Tone::Brand:
      break;
  }
  return theme::brand;
}

QString css(const QColor& color) {
  if (color.alpha() == 255) return color.name().toUpper();
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'f', 3);
}

namespace {

const QColor* roleColor(QStringView name) {
#define NORVALE_THEME_LOOKUP(role, r, g, b) \
  if (name == QLatin1String(#role)) return &theme::role;
  NORVALE_THEME_ROLES(NORVALE_THEME_LOOKUP)
#undef NORVALE_THEME_LOOKUP
  return nullptr;
}

}  // namespace

QString themed(const QString& sheet) {
  static const QRegularExpression token(QStringLiteral(R"(@([A-Za-z][A-Za-z0-9]*)(?:/(\d{1,3}))?)"));
  QString out;
  out.reserve(sheet.size() + 32);
  qsizetype from = 0;
  for (auto it = token.globalMatch(sheet); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QColor* color = roleColor(m.capturedView(1));
    if (!color) continue;
    out += QStringView(sheet).mid(from, m.capturedStart() - from);
    out += m.hasCaptured(2) ? css(withAlpha(*color, m.capturedView(2).toInt() / 100.0)) : css(*color);
    from = m.capturedEnd();
  }
  out += QStringView(sheet).mid(from);
  return out;
}

QFont brandFont(int pixelSize, int weight) {
  QFont font(QString::fromLatin1(kBrandFont));
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

void applyTheme(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  QFont font = brandFont(14);
  app.setFont(font);

  QPalette palette;
  palette.setColor(QPalette::Window, theme::page);
  palette.setColor(QPalette::WindowText, theme::text);
  palette.setColor(QPalette::Base, theme::surface);
  palette.setColor(QPalette::AlternateBase, theme::fillLight);
  palette.setColor(QPalette::Text, theme::text);
  palette.setColor(QPalette::Button, theme::fill);
  palette.setColor(QPalette::ButtonText, theme::text);
  palette.setColor(QPalette::Highlight, theme::brand);
  palette.setColor(QPalette::HighlightedText, theme::surface);
  palette.setColor(QPalette::Link, theme::brand);
  palette.setColor(QPalette::PlaceholderText, theme::textMuted);
  palette.setColor(QPalette::ToolTipBase, theme::text);
  palette.setColor(QPalette::ToolTipText, theme::surface);
  palette.setColor(QPalette::Disabled, QPalette::Text, theme::inactive);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme::inactive);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, theme::inactive);
  app.setPalette(palette);

  app.setStyleSheet(themed(QStringLiteral(R"(
    QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
      background: @surface; border: 1px solid @fieldBorder; border-radius: 8px; padding: 8px 10px;
      selection-background-color: @brand;
    }
    QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 2px solid @brand; }
    QLineEdit:disabled { background: @fill; color: @textFaint; }
    QScrollArea { background: transparent; border: none; }
    QScrollArea > QWidget > QWidget { background: transparent; }
    QToolTip { border: none; padding: 4px 8px; }

    /* One scroll bar for every scroll area: thin, rounded, beside the content (never over it). */
    QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px; border: none; }
    QScrollBar:horizontal { background: transparent; height: 10px; margin: 1px 2px; border: none; }
    QScrollBar::handle:vertical { background: @fieldBorder; border-radius: 4px; min-height: 32px; }
    QScrollBar::handle:horizontal { background: @fieldBorder; border-radius: 4px; min-width: 32px; }
    QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @iconMuted; }
    QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
    QScrollBar::add-page, QScrollBar::sub-page { background: none; }
    QAbstractScrollArea::corner { background: transparent; border: none; }
    /* On a screen's rounded card the bar keeps clear of the corners and of the card's edge. */
    QFrame#screenCard QScrollBar:vertical { margin: 20px 4px 20px 0; }

    /* Drop-down lists: a light frame all round, no dark corner. */
    QComboBox::drop-down { border: none; width: 28px; }
    QComboBox QAbstractItemView {
      background: @surface; border: 1px solid @fieldBorder; outline: 0; padding: 4px 0;
      selection-background-color: @brandPale; selection-color: @text;
    }
  )")));
}

}  // namespace norvale

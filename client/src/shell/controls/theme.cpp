/*
 * Turns the table of colour roles into what Qt needs: style sheet text, a palette, fonts and the
 * look of the whole application. themed() scans a sheet for @names, looks each up among the
 * sheet's own colours and then in the role table, and writes the hit through css(), after
 * withAlpha() when a percentage follows. applyTheme() uses the same path for the application's
 * sheet, on top of which widgets set their own.
 */
#include "shell/controls/theme.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QStyleFactory>

#include "platform/fonts.h"

namespace norvale {

QColor withAlpha(const QColor& color, double alpha) {
  QColor c = color;
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Brand leaves the switch and shares the last return, which also serves a value outside the enum.
// Without a default, the compiler can warn when a new tone has no case.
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

// Opacity is written in fixed notation with three decimals: brand at 10 % gives rgba(13, 102, 70,
// 0.100), opaque brand gives #0D6646.
QString css(const QColor& color) {
  if (color.alpha() == 255) return color.name().toUpper();
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'f', 3);
}

namespace {

// Rows and cards call themed() each time they are built (every cart line, every picker row), so
// the roles are looked up in a table made once and the sheet is read in one plain pass.
const QColor* roleColor(QStringView name) {
  // The table is filled at the first call. It can hold pointers because the theme's constants live
  // as long as the program.
  static const QHash<QString, const QColor*> roles = [] {
    QHash<QString, const QColor*> table;
#define NORVALE_THEME_ENTRY(role, r, g, b) table.insert(QStringLiteral(#role), &theme::role);
    NORVALE_THEME_ROLES(NORVALE_THEME_ENTRY)
#undef NORVALE_THEME_ENTRY
    return table;
  }();
  return roles.value(name.toString(), nullptr);
}

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Traced on "color: @brand/10;": `at` stands on the @, `end` on the slash, `digits` is 2 and
// `tokenEnd` is on the semicolon. "color: " is copied, the rgba form follows, and the semicolon
// goes out as the tail.
QString themed(const QString& sheet, std::initializer_list<SheetColour> colours) {
  const QStringView in(sheet);
  const qsizetype n = in.size();
  QString out;
  out.reserve(n + 32);
  qsizetype from = 0;  // the first character not yet copied to `out`
  qsizetype at = in.indexOf(u'@');
  while (at >= 0 && at + 1 < n) {
    // "@role", then an optional "/NN" of one to three digits.
    if (!isAsciiLetter(in[at + 1])) {
      at = in.indexOf(u'@', at + 1);
      continue;
    }
    // The whole run of letters and digits is the name, so @brandPale is never read as @brand with
    // Pale left over.
    qsizetype end = at + 2;
    while (end < n && (isAsciiLetter(in[end]) || isAsciiDigit(in[end]))) ++end;
    const QStringView role = in.mid(at + 1, end - at - 1);
    qsizetype digits = 0;
    // A slash counts only with a digit behind it, so a sheet comment that opens right after a
    // colour stays in the sheet.
    if (end + 1 < n && in[end] == u'/' && isAsciiDigit(in[end + 1])) {
      while (digits < 3 && end + 1 + digits < n && isAsciiDigit(in[end + 1 + digits])) ++digits;
    }
    const qsizetype tokenEnd = digits ? end + 1 + digits : end;
    const QColor* color = nullptr;
    for (const SheetColour& own : colours) {
      if (own.name == role) {
        color = &own.color;
        break;
      }
    }
    if (!color) color = roleColor(role);
    if (color) {
      out += in.mid(from, at - from);
      out += digits ? css(withAlpha(*color, in.mid(end + 1, digits).toInt() / 100.0)) : css(*color);
      // `from` moves only past a replaced name; an unknown one remains uncopied and goes out
      // unchanged with the next stretch or the tail.
      from = tokenEnd;
    }
    at = in.indexOf(u'@', tokenEnd);
  }
  out += in.mid(from);
  return out;
}

QFont brandFont(int pixelSize, int weight) {
  QFont font(QString::fromLatin1(kBrandFont));
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

void applyTheme(QApplication& app) {
  // The factory returns null when the style is not available, and the current style then stays.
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
  // setColor without a group fills every group, so the disabled shades must come after the plain
  // ones or they would be overwritten.
  palette.setColor(QPalette::Disabled, QPalette::Text, theme::inactive);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, theme::inactive);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, theme::inactive);
  app.setPalette(palette);

  // The names are replaced before Qt parses the sheet, as its parser knows no @role.
  // QFrame#screenCard matches the object name that IndexPage::showSelectedScreen() gives its card,
  // so the two must change together.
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

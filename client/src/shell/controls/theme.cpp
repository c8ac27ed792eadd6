#include "shell/controls/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

#include "platform/fonts.h"

namespace norvale {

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
  palette.setColor(QPalette::Window, colors::background);
  palette.setColor(QPalette::WindowText, colors::nearBlack);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, colors::grey50);
  palette.setColor(QPalette::Text, colors::nearBlack);
  palette.setColor(QPalette::Button, colors::grey100);
  palette.setColor(QPalette::ButtonText, colors::nearBlack);
  palette.setColor(QPalette::Highlight, colors::brand);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, colors::brand);
  palette.setColor(QPalette::PlaceholderText, colors::grey600);
  palette.setColor(QPalette::ToolTipBase, colors::nearBlack);
  palette.setColor(QPalette::ToolTipText, Qt::white);
  palette.setColor(QPalette::Disabled, QPalette::Text, colors::grey400);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors::grey400);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, colors::grey400);
  app.setPalette(palette);

  app.setStyleSheet(QStringLiteral(R"(
    QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
      background: white; border: 1px solid #C9D3CE; border-radius: 8px; padding: 8px 10px;
      selection-background-color: #0D6646;
    }
    QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 2px solid #0D6646; }
    QLineEdit:disabled { background: #F5F5F5; color: #9E9E9E; }
    QScrollArea { background: transparent; border: none; }
    QScrollArea > QWidget > QWidget { background: transparent; }
    QToolTip { border: none; padding: 4px 8px; }

    /* One scroll bar for every scroll area: thin, rounded, beside the content (never over it). */
    QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px; border: none; }
    QScrollBar:horizontal { background: transparent; height: 10px; margin: 1px 2px; border: none; }
    QScrollBar::handle:vertical { background: #C9D3CE; border-radius: 4px; min-height: 32px; }
    QScrollBar::handle:horizontal { background: #C9D3CE; border-radius: 4px; min-width: 32px; }
    QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #8FA39A; }
    QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
    QScrollBar::add-page, QScrollBar::sub-page { background: none; }
    QAbstractScrollArea::corner { background: transparent; border: none; }
    /* On a screen's rounded card the bar keeps clear of the corners and of the card's edge. */
    QFrame#screenCard QScrollBar:vertical { margin: 20px 4px 20px 0; }

    /* Drop-down lists: a light frame all round, no dark corner. */
    QComboBox::drop-down { border: none; width: 28px; }
    QComboBox QAbstractItemView {
      background: white; border: 1px solid #C9D3CE; outline: 0; padding: 4px 0;
      selection-background-color: #E3EFEA; selection-color: #1A1A1A;
    }
  )"));
}

}  // namespace norvale

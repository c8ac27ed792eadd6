/*
 * Draws icons as glyphs of the icon font and hands them out as pixmaps, QIcons or labels.
 * Everything goes through iconPixmap(), whose cache iconOf() also draws on for its normal and
 * disabled pictures. Neither cache drops entries, so both grow with each new mix of icon, colour,
 * size and pixel ratio.
 */
#include "shell/controls/icons.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include "platform/fonts.h"

namespace norvale {

QChar iconChar(Icon icon) { return QChar(static_cast<char16_t>(icon)); }

namespace {

QString iconKey(Icon icon, const QColor& color, int size, qreal ratio) {
  // rgba() includes the alpha, without which a faded disabled glyph would share the key of the
  // full one.
  return QStringLiteral("%1/%2/%3/%4").arg(static_cast<int>(icon)).arg(color.rgba()).arg(size).arg(ratio);
}

QPixmap drawIcon(Icon icon, const QColor& color, int size, qreal ratio) {
  QPixmap pixmap(QSize(size, size) * ratio);
  // Set before the painter opens, so drawing uses logical units: at ratio 2 a size 16 icon has 32
  // by 32 pixels but is still drawn in a 16 by 16 rectangle.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QString::fromLatin1(kIconFont));
  font.setPixelSize(size);
  // Keeps Qt from borrowing a glyph the icon font lacks from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(iconChar(icon)));
  return pixmap;
}

}  // namespace

QPixmap iconPixmap(Icon icon, const QColor& color, int size) {
  // Screens rebuild their rows often and use a few dozen icons in all: each is drawn once (on the
  // user-interface thread, like every caller) and shared from then on.
  static QHash<QString, QPixmap> drawn;
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  const QString key = iconKey(icon, color, size, ratio);
  auto it = drawn.constFind(key);
  if (it == drawn.cend()) it = drawn.insert(key, drawIcon(icon, color, size, ratio));
  return *it;
}

QIcon iconOf(Icon icon, const QColor& color, int size) {
  static QHash<QString, QIcon> made;
  const QString key = iconKey(icon, color, size, qApp ? qApp->devicePixelRatio() : 1.0);
  if (auto it = made.constFind(key); it != made.cend()) return *it;
  QIcon result(iconPixmap(icon, color, size));
  QColor disabled = color;
  // This replaces the colour's own alpha rather than scaling it.
  disabled.setAlphaF(0.38);
  result.addPixmap(iconPixmap(icon, disabled, size), QIcon::Disabled);
  made.insert(key, result);
  return result;
}

QLabel* iconLabel(Icon icon, const QColor& color, int size) {
  auto* label = new QLabel;
  setIcon(label, icon, color, size);
  return label;
}

void setIcon(QLabel* label, Icon icon, const QColor& color, int size) {
  label->setPixmap(iconPixmap(icon, color, size));
  label->setFixedSize(size, size);
  // The pixmap cannot tell which icon it shows, so its number is kept on the label.
  label->setProperty("norvaleIcon", static_cast<int>(icon));
}

}  // namespace norvale

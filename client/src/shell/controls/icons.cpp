#include "shell/controls/icons.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

#include "platform/fonts.h"

namespace norvale {

QChar iconChar(Icon icon) { return QChar(static_cast<char16_t>(icon)); }

QPixmap iconPixmap(Icon icon, const QColor& color, int size) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QString::fromLatin1(kIconFont));
  font.setPixelSize(size);
  font.setStyleStrategy(QFont::NoFontMerging);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(iconChar(icon)));
  return pixmap;
}

QIcon iconOf(Icon icon, const QColor& color, int size) {
  QIcon result(iconPixmap(icon, color, size));
  QColor disabled = color;
  disabled.setAlphaF(0.38);
  result.addPixmap(iconPixmap(icon, disabled, size), QIcon::Disabled);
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
  label->setProperty("norvaleIcon", static_cast<int>(icon));
}

}  // namespace norvale

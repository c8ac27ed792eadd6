#include "core/util/iso_time.h"

#include <QRegularExpression>

namespace norvale {

QDateTime parseIsoDateTime(const QString& input) {
  QString text = input.trimmed();
  if (text.isEmpty()) return {};
  if (text.size() > 10 && text[10] == QChar(' ')) text[10] = QChar('T');
  // Keep at most milliseconds of a longer fraction (RFC 3339 allows any number of digits).
  static const QRegularExpression fraction(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d)\\.(\\d+)(.*)$"));
  if (const auto m = fraction.match(text); m.hasMatch()) {
    text = m.captured(1) + QChar('.') + m.captured(2).left(3).leftJustified(3, QChar('0')) + m.captured(3);
  }
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!at.isValid()) return {};
  return at.toLocalTime();
}

}  // namespace norvale

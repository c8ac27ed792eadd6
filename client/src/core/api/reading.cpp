/*
 * Reduces a server answer to the payload, message or yes/no that callers build records from.
 */
#include "core/api/reading.h"

#include <QUrl>

namespace norvale::reading {

std::optional<QJsonValue> payload(const PosAnswer& answer, bool checkSuccess) {
  if (!answer) return std::nullopt;
  if (checkSuccess && isRefusal(*answer)) return std::nullopt;
  // The key's presence decides, not its value: {"data": null} gives a JSON null, which record()
  // refuses and list() turns into an empty list.
  if (answer->isObject() && answer->toObject().contains(QStringLiteral("data"))) {
    return answer->toObject().value(QStringLiteral("data"));
  }
  return *answer;
}

QString messageOf(const PosAnswer& answer, const QString& fallback) {
  return answer ? answerMessage(*answer, fallback) : fallback;
}

bool hasData(const PosAnswer& answer) {
  if (!answer || !answer->isObject()) return false;
  const QJsonValue data = answer->toObject().value(QStringLiteral("data"));
  return !data.isUndefined() && !data.isNull();
}

QString pathId(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace norvale::reading

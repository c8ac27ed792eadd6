/*
 * Picks the text to show from a server answer, the nested error before the top level, and
 * recognises refusals.
 */
#include "core/net/answer.h"

#include <QJsonObject>

#include "core/util/json_text.h"

namespace norvale {

QString answerMessage(const QJsonValue& answer, const QString& fallback) {
  if (!answer.isObject()) return fallback;
  const QJsonObject map = answer.toObject();
  const QJsonValue error = map.value(QStringLiteral("error"));
  if (error.isObject()) {
    if (auto text = firstText(error.toObject(), {QStringLiteral("message")})) return *text;
  }
  if (auto text = firstText(map, {QStringLiteral("message")})) return *text;
  return fallback;
}

// Strict on purpose of type: a missing `success`, or the text "false", does not count as a
// refusal.
bool isRefusal(const QJsonValue& answer) {
  return answer.isObject() && answer.toObject().value(QStringLiteral("success")) == QJsonValue(false);
}

}  // namespace norvale

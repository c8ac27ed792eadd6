/*
 * Converts between decoded JSON values and text. jsonText is the base: firstText uses it to pick
 * the first usable field of a record, and logText uses it after masking. parseJsonValue goes the
 * other way, from bytes to a single value.
 */
#include "core/util/json_text.h"

#include "core/util/log_privacy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace norvale {

std::optional<QString> jsonText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Below 2^53 a double holds whole numbers exactly and fits qint64, so 12.0 prints as "12";
      // larger or fractional numbers take the shortest form that reads back the same.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
        return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
      return std::nullopt;
  }
}

std::optional<QString> firstText(const QJsonObject& map, const QStringList& keys) {
  for (const auto& key : keys) {
    const auto text = jsonText(map.value(key));
    // Null and blank values are passed over, but a number 0 counts, since its text is "0".
    if (text && !text->trimmed().isEmpty()) return text->trimmed();
  }
  return std::nullopt;
}

QString logText(const QJsonValue& raw) {
  if (raw.isUndefined() || raw.isNull()) return QStringLiteral("null");
  // What goes to the log never carries a customer's personal data or a secret.
  const QJsonValue answer = maskPersonalData(raw);
  if (answer.isString()) {
    // A text is shown quoted, as JSON writes it.
    return QString::fromUtf8(QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }
  return jsonText(answer).value_or(QStringLiteral("null"));
}

QString logText(const std::optional<QJsonValue>& answer) { return answer ? logText(*answer) : QStringLiteral("null"); }

std::optional<QJsonValue> parseJsonValue(const QByteArray& utf8, QString* error) {
  // The document parser takes objects and arrays only; inside an array any value is allowed.
  QByteArray wrapped;
  wrapped.reserve(utf8.size() + 2);
  wrapped.append('[').append(utf8).append(']');
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &parseError);
  // The size check refuses input that only parses thanks to the added brackets: "1,2" would give
  // two values and empty input none.
  if (parseError.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
    return doc.array().first();
  if (error) {
    *error =
        parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("not one JSON value");
  }
  return std::nullopt;
}

}  // namespace norvale

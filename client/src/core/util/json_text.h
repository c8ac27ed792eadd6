#pragma once
// Small readers of decoded JSON shared by the data layer.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvale {

// A scalar as text: texts as they are, numbers without a needless fraction ("12", "12.5"),
// booleans as "true"/"false"; objects and arrays as compact JSON; none for null and undefined.
std::optional<QString> jsonText(const QJsonValue& value);

// The first of `keys` in `map` whose value, as text and trimmed, is not empty; trimmed.
std::optional<QString> firstText(const QJsonObject& map, const QStringList& keys);

// An answer as one line for the log: compact JSON, "null" for none, with personal data and
// secrets masked (maskPersonalData).
QString logText(const std::optional<QJsonValue>& answer);
QString logText(const QJsonValue& answer);

// Parses any JSON value (not only objects and arrays); none when `text` is no JSON.
std::optional<QJsonValue> parseJsonValue(const QByteArray& utf8, QString* error = nullptr);

}  // namespace norvale

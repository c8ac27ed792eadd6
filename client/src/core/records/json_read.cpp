/*
 * Supplies the conversions from single JSON values that the record readers are built from. The
 * lenient ones go through textOf and numberFromText and end in a fallback; the strict ones test
 * the JSON type and report a mismatch through failType, which throws ReadError. A caller of
 * anything that can throw therefore has to sit inside readOrError. isPresent is the shared test
 * that makes null and a missing key equal.
 */
#include "core/records/json_read.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

#include "core/money/decimal.h"
#include "core/money/money.h"

namespace norvale::records {
namespace {

const char* kindOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null:
      return "null";
    case QJsonValue::Bool:
      return "a flag";
    case QJsonValue::Double:
      return "a number";
    case QJsonValue::String:
      return "a text";
    case QJsonValue::Array:
      return "a list";
    case QJsonValue::Object:
      return "an object";
    case QJsonValue::Undefined:
      break;
  }
  return "nothing";
}

}  // namespace

void failType(const QString& key, const char* expected, const QJsonValue& found) {
  // All three parts are filled in by one arg call, so a percent sign inside the key is not taken
  // for a placeholder. A text under "amount" gives: "amount" should be a number but is a text.
  throw ReadError(QStringLiteral("Unreadable record from the server: \"%1\" should be %2 but is %3")
                      .arg(key, QLatin1String(expected), QLatin1String(kindOf(found))));
}

bool isPresent(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

std::optional<QJsonObject> objectAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isObject()) return v.toObject();
  return std::nullopt;
}

QString textOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Double:
      return shortestNumberText(v.toDouble());
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
      return {};
  }
}

QString textOr(const QJsonValue& v, const QString& fallback) { return isPresent(v) ? textOf(v) : fallback; }

std::optional<QString> optionalText(const QJsonValue& v) {
  if (!isPresent(v)) return std::nullopt;
  return textOf(v);
}

namespace {
std::optional<double> numberFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  // The word null written as a text counts as no number, like a blank one.
  if (trimmed.isEmpty() || trimmed == QStringLiteral("null")) return std::nullopt;
  const auto d = money::Decimal::parse(trimmed.toStdString());
  if (!d) return std::nullopt;
  const double value = d->toDouble();
  // Keeps an infinite result out of the records, where it would spoil every sum it enters.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}
}  // namespace

double lenientNumber(const QJsonValue& v, double fallback) {
  if (v.isDouble()) return v.toDouble();
  if (!isPresent(v)) return fallback;
  return numberFromText(textOf(v)).value_or(fallback);
}

bool isExplicitNumber(const QJsonValue& v) {
  if (v.isDouble()) return true;
  if (!v.isString()) return false;
  return numberFromText(v.toString()).has_value();
}

double requiredNumber(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) {
    throw ReadError(QStringLiteral("Unreadable record from the server: \"%1\" is missing").arg(QLatin1String(key)));
  }
  // isExplicitNumber and lenientNumber both rely on numberFromText, so a value that passes this
  // check cannot end in the fallback of 0 below. Keep the two in step: the text "12.50" gives
  // 12.5, while a blank text or a flag fails.
  if (!isExplicitNumber(v)) failType(QLatin1String(key), "a number", v);
  return lenientNumber(v);
}

QDateTime localDateOrNow(const QJsonValue& v) {
  if (isPresent(v)) {
    if (const auto t = parseIsoDateTime(textOf(v))) return t->toLocalTime();
  }
  return QDateTime::currentDateTime();
}

QString localIsoText(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

QString isoText(const QDateTime& t) {
  // Only a time already in local time may go to localIsoText, which would convert any other one
  // and drop its zone.
  if (t.timeSpec() == Qt::LocalTime) return localIsoText(t);
  return t.toString(Qt::ISODateWithMs);
}

std::optional<QString> strictText(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) return std::nullopt;
  if (!v.isString()) failType(QLatin1String(key), "a text", v);
  return v.toString();
}

std::optional<qint64> strictInteger(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) return std::nullopt;
  const double d = v.toDouble();
  if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) {
    failType(QLatin1String(key), "a whole number", v);
  }
  return v.toInteger();
}

std::optional<double> strictNumber(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) return std::nullopt;
  if (!v.isDouble()) failType(QLatin1String(key), "a number", v);
  return v.toDouble();
}

std::optional<bool> strictFlag(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) return std::nullopt;
  if (!v.isBool()) failType(QLatin1String(key), "true or false", v);
  return v.toBool();
}

std::optional<QDateTime> strictDate(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!isPresent(v)) return std::nullopt;
  if (!v.isString()) failType(QLatin1String(key), "a date text", v);
  // The instant is returned as parsed, without the change to local time that localDateOrNow makes.
  return parseIsoDateTime(v.toString());
}

std::optional<QJsonObject> metadataOf(const QJsonValue& v) {
  if (v.isObject()) return v.toObject();
  // Metadata may arrive as JSON packed in a text: {"stock":5} sent as a text is decoded to the
  // object, while [1] decodes to a list and gives none. Broken JSON gives none too and does not
  // throw.
  if (v.isString() && !v.toString().trimmed().isEmpty()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object();
  }
  return std::nullopt;
}

}  // namespace norvale::records

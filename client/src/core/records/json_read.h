#pragma once
// Reading the server's JSON into the client's records. Two families of readers share these
// helpers: the lenient ones (orders, shifts, tables), which fall back to defaults on odd values,
// and the strict ones (catalogue, customers, expenses), which refuse a value of the wrong JSON type.
// A key whose value is null counts as absent everywhere.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>
#include <stdexcept>

#include "core/util/iso_time.h"

namespace norvale::records {

// A record that cannot be read: the message says which key holds what.
template <class T>
using ReadResult = std::expected<T, QString>;

// Thrown inside the strict readers and turned into a ReadResult error at their door; it never
// leaves this library.
class ReadError : public std::runtime_error {
 public:
  explicit ReadError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Runs a reader that may throw ReadError and hands back its record or its message.
template <class F>
auto readOrError(F&& read) -> ReadResult<decltype(read())> {
  try {
    return read();
  } catch (const ReadError& e) {
    return std::unexpected(e.message());
  }
}

// Inside a strict reader: the record of a nested reader, or its message thrown on.
template <class T>
T unwrap(ReadResult<T>&& r) {
  if (!r) throw ReadError(r.error());
  return std::move(*r);
}

[[noreturn]] void failType(const QString& key, const char* expected, const QJsonValue& found);

bool isPresent(const QJsonValue& v);
// The object under `key`, only when the value is a JSON object.
std::optional<QJsonObject> objectAt(const QJsonObject& o, const char* key);

// The text form of any value: a text as it is, a number in its shortest decimal form ("15",
// "12.5"), true/false, an object or list as compact JSON; empty for an absent value.
QString textOf(const QJsonValue& v);
QString textOr(const QJsonValue& v, const QString& fallback = {});
std::optional<QString> optionalText(const QJsonValue& v);

// The lenient number reading: a number is its value; a text is read as a decimal number after
// surrounding white space is removed ("null", blank and unreadable texts give the fallback);
// an absent value and any other kind give the fallback.
double lenientNumber(const QJsonValue& v, double fallback = 0.0);
// Whether a value is present and a number, or a text that reads as one.
bool isExplicitNumber(const QJsonValue& v);
// A figure the server always sends, read as lenientNumber reads it; throws ReadError naming the
// key when it is absent, null or does not read as a number, so that a record missing it fails to
// read instead of showing an amount nobody sent.
double requiredNumber(const QJsonObject& o, const char* key);

using ::norvale::parseIsoDateTime;
// The lenient date reading of orders: the parsed instant in local time; now when absent,
// "null", blank or unreadable.
QDateTime localDateOrNow(const QJsonValue& v);
// A local date-time as ISO 8601 text without a zone, to the millisecond.
QString localIsoText(const QDateTime& t);
// Any date-time as ISO 8601 text to the millisecond, with its zone when it has one.
QString isoText(const QDateTime& t);

// Strict readers of the one key the server writes a field under: an absent value gives none; a
// value of another JSON type fails, naming the key.
std::optional<QString> strictText(const QJsonObject& o, const char* key);
std::optional<qint64> strictInteger(const QJsonObject& o, const char* key);
std::optional<double> strictNumber(const QJsonObject& o, const char* key);
std::optional<bool> strictFlag(const QJsonObject& o, const char* key);
// An unparsable date text reads as none; a date that is not a text fails.
std::optional<QDateTime> strictDate(const QJsonObject& o, const char* key);

// A JSON object, or a non-blank text that decodes to one; none for anything else.
std::optional<QJsonObject> metadataOf(const QJsonValue& v);

}  // namespace norvale::records

#pragma once
// How the resource clients read the server's answers into records. A reader takes one JSON
// object and gives the record, or the text of the type check it failed.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/net/answer.h"
#include "core/net/pos_server_service.h"

namespace norvale::reading {

template <class T>
using Read = std::expected<T, QString>;

// The payload of an answer: none when there is no answer or, with `checkSuccess`, when it is a
// refusal (`success` false); else its `data` when it is an object holding that key; else the
// answer itself.
std::optional<QJsonValue> payload(const PosAnswer& answer, bool checkSuccess);

// The refusal's message (error.message, else message) or `fallback`.
QString messageOf(const PosAnswer& answer, const QString& fallback);

// Whether the answer exists and carries a `data` that is not null.
bool hasData(const PosAnswer& answer);

// A record: the payload must be an object (holding "id" when `requireId`); otherwise the
// refusal's message or `fallback`. A reader's type failure is the error as well.
template <class T, class Reader>
Read<T> record(const PosAnswer& answer, const QString& fallback, Reader reader, bool requireId = false) {
  const auto p = payload(answer, true);
  if (p && p->isObject() && (!requireId || p->toObject().contains(QStringLiteral("id")))) {
    return reader(p->toObject());
  }
  return std::unexpected(messageOf(answer, fallback));
}

// One element of a list read with `reader`; an element that is not an object is a type error.
template <class T, class Reader>
Read<T> element(const QJsonValue& item, Reader& reader) {
  if (!item.isObject()) return std::unexpected(QStringLiteral("type error: a list element is not an object"));
  return reader(item.toObject());
}

// A list: the payload (the `staff` list of a payload object when `staffKey`) read element by
// element; a payload that is no list gives an empty list; an element that is not an object
// fails the whole read.
template <class T, class Reader>
Read<QList<T>> list(const PosAnswer& answer, Reader reader, bool checkSuccess, bool staffKey = false) {
  auto p = payload(answer, checkSuccess);
  if (staffKey && p && p->isObject() && p->toObject().value(QStringLiteral("staff")).isArray()) {
    p = p->toObject().value(QStringLiteral("staff"));
  }
  QList<T> out;
  if (!p || !p->isArray()) return out;
  const QJsonArray items = p->toArray();
  out.reserve(items.size());
  for (const QJsonValue& item : items) {
    Read<T> one = element<T>(item, reader);
    if (!one) return std::unexpected(one.error());
    out.append(std::move(*one));
  }
  return out;
}

// A reader of a record type whose `fromMap` never fails.
template <class T>
auto lenient() {
  return [](const QJsonObject& map) -> Read<T> { return T::fromMap(map); };
}

// A path segment made of an id: percent-encoded, so an id never changes the route.
QString pathId(const QString& id);

}  // namespace norvale::reading

#pragma once
// What the client's log may show of a record. Personal data of customers (and of anyone else a
// record names: staff, vendors' contacts) and secrets never reach the log in full: their values
// are replaced by "[redacted]", as the server does with secrets in its audit log. Every JSON
// value written to the log goes through maskPersonalData (logText does it).

#include <QJsonValue>
#include <QString>

namespace norvale {

inline const QString kRedacted = QStringLiteral("[redacted]");

// Whether a value stored under `key` is personal data: phones, e-mails, addresses, tax numbers
// and the names of people (letter case and underscores ignored).
bool isPersonalKey(const QString& key);
// Whether a key names a secret: it holds "token", "pin", "password" or "secret".
bool isSecretKey(const QString& key);

// A copy of `value` in which, at any depth, the value under a personal or secret key is
// "[redacted]" (an empty text or null stays as it is, so a missing value still shows), and so is
// the "name" of any object that carries personal data or sits under a "customer" key.
QJsonValue maskPersonalData(const QJsonValue& value);

}  // namespace norvale

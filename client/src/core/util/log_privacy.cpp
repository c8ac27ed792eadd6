/*
 * Copies a JSON value with the personal and secret parts replaced, leaving the input as it is.
 * masked and maskedObject call each other down through objects and arrays, and a flag passed along
 * tells an object that it sits under a customer or other hidden key. Key names are compared in a
 * folded form.
 */
#include "core/util/log_privacy.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace norvale {

namespace {

// Makes spellings of one key equal: "Customer_Name", "customer-name" and "customerName" all become
// "customername", the form the key sets are written in.
QString folded(const QString& key) { return key.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-')); }

bool isBlankValue(const QJsonValue& v) {
  return v.isNull() || v.isUndefined() || (v.isString() && v.toString().trimmed().isEmpty());
}

bool isCustomerKey(const QString& key) {
  const QString k = folded(key);
  return k == QStringLiteral("customer") || k == QStringLiteral("customers");
}

// Declared ahead because maskedObject and masked call each other.
QJsonValue masked(const QJsonValue& value, bool underCustomer);

QJsonObject maskedObject(const QJsonObject& object, bool underCustomer) {
  bool personal = underCustomer;
  // This pass must finish before any copying, since "name" may come before the key that makes the
  // object personal. A blank phone does not count, so {"name": "Tea", "phone": ""} keeps its name.
  for (auto it = object.begin(); it != object.end() && !personal; ++it) {
    personal = isPersonalKey(it.key()) && !isBlankValue(it.value());
  }
  QJsonObject out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString& key = it.key();
    const QJsonValue& v = it.value();
    const bool hidden = isPersonalKey(key) || isSecretKey(key) || (personal && folded(key) == QStringLiteral("name"));
    if (hidden && !v.isObject() && !v.isArray()) {
      out.insert(key, isBlankValue(v) ? v : QJsonValue(kRedacted));
    } else {
      // Objects and arrays are walked instead of replaced, so {"customer": {"id": 3, "name":
      // "Ann"}} keeps its id and hides the name.
      out.insert(key, masked(v, hidden || isCustomerKey(key)));
    }
  }
  return out;
}

QJsonValue masked(const QJsonValue& value, bool underCustomer) {
  if (value.isObject()) return maskedObject(value.toObject(), underCustomer);
  if (value.isArray()) {
    QJsonArray out;
    for (const QJsonValue& v : value.toArray()) out.append(masked(v, underCustomer));
    return out;
  }
  return value;
}

}  // namespace

bool isPersonalKey(const QString& key) {
  static const QSet<QString> keys{
      QStringLiteral("phone"),           QStringLiteral("phone1"),          QStringLiteral("phone2"),
      QStringLiteral("mobile"),          QStringLiteral("email"),           QStringLiteral("address"),
      QStringLiteral("address1"),        QStringLiteral("address2"),        QStringLiteral("billingaddress"),
      QStringLiteral("shippingaddress"), QStringLiteral("deliveryaddress"), QStringLiteral("customername"),
      QStringLiteral("customerphone"),   QStringLiteral("customeremail"),   QStringLiteral("customeraddress"),
      QStringLiteral("fullname"),        QStringLiteral("contactname"),     QStringLiteral("contactperson"),
      QStringLiteral("taxnumber"),
  };
  return keys.contains(folded(key));
}

bool isSecretKey(const QString& key) {
  const QString k = key.toLower();
  for (const char* word : {"token", "pin", "password", "secret"}) {
    // A match anywhere in the key is enough, so "accessToken" and "pin_hash" both count.
    if (k.contains(QLatin1String(word))) return true;
  }
  return false;
}

QJsonValue maskPersonalData(const QJsonValue& value) { return masked(value, false); }

}  // namespace norvale

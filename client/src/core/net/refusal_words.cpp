/*
 * Turns the server's refusals into words for staff, on two paths. For a decoded 403, wordedRefusal
 * takes the permission key the answer names, or has routePermission derive one from method and
 * path, and looks up its phrase in permissionWords. For message texts, refusalSentence tells
 * server wording from the client's own by its first letter and a few known texts, and rewrites
 * only the server's part. The only data kept between calls is constant and built on first use, so
 * calls need no order.
 */
#include "core/net/refusal_words.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "core/util/display_words.h"

namespace norvale {

namespace {

// The route's path pieces below /v1, without the query.
QStringList pathPieces(const QString& rawPath) {
  // The query goes first, so nothing in it counts as a piece: /v1/shifts/7/close?x=1 ends as
  // shifts, 7, close. Empty parts are skipped, so a doubled or trailing slash does not move the
  // positions routePermission tests.
  QString path = rawPath.section(QChar('?'), 0, 0);
  if (path.startsWith(QStringLiteral("/v1/"))) path = path.mid(4);
  if (path.startsWith(QStringLiteral("v1/"))) path = path.mid(3);
  return path.split(QChar('/'), Qt::SkipEmptyParts);
}

QString readOr(bool reading, const QString& read, const QString& write) { return reading ? read : write; }

// Each phrase completes "You don't have permission to", so it starts with a verb and has no full
// stop. A key that routePermission returns needs an entry here, or staff read only the general
// sentence.
const QHash<QString, QString>& permissionWords() {
  static const QHash<QString, QString> words{
      {QStringLiteral("shifts.close.any"), QStringLiteral("close shifts")},
      {QStringLiteral("shifts.open.self"), QStringLiteral("open a shift")},
      {QStringLiteral("shifts.read"), QStringLiteral("see shifts")},
      {QStringLiteral("cash_movement.manage"), QStringLiteral("record cash in or cash out")},
      {QStringLiteral("cash_movement.read"), QStringLiteral("see cash movements")},
      {QStringLiteral("orders.read"), QStringLiteral("see orders")},
      {QStringLiteral("orders.write"), QStringLiteral("create or change orders")},
      {QStringLiteral("orders.void"), QStringLiteral("void orders")},
      {QStringLiteral("orders.refund"), QStringLiteral("refund orders or void payments")},
      {QStringLiteral("products.read"), QStringLiteral("see products")},
      {QStringLiteral("products.write"), QStringLiteral("change products")},
      {QStringLiteral("products.delete"), QStringLiteral("delete products")},
      {QStringLiteral("products.import"), QStringLiteral("import products")},
      {QStringLiteral("categories.read"), QStringLiteral("see categories")},
      {QStringLiteral("categories.write"), QStringLiteral("change categories")},
      {QStringLiteral("customers.read"), QStringLiteral("see customers")},
      {QStringLiteral("customers.write"), QStringLiteral("change customers")},
      {QStringLiteral("expenses.read"), QStringLiteral("see expenses")},
      {QStringLiteral("expenses.manage"), QStringLiteral("record expenses")},
      {QStringLiteral("purchases.read"), QStringLiteral("see purchases")},
      {QStringLiteral("purchases.manage"), QStringLiteral("record purchases")},
      {QStringLiteral("vendors.read"), QStringLiteral("see vendors")},
      {QStringLiteral("vendors.manage"), QStringLiteral("change vendors")},
      {QStringLiteral("tables.read"), QStringLiteral("see tables")},
      {QStringLiteral("tables.manage"), QStringLiteral("change tables and sections")},
      {QStringLiteral("kds.read"), QStringLiteral("see kitchen tickets")},
      {QStringLiteral("kds.manage"), QStringLiteral("change kitchen stations and routes")},
      {QStringLiteral("kds.bump"), QStringLiteral("update kitchen tickets")},
      {QStringLiteral("reports.daily.read"), QStringLiteral("see daily reports")},
      {QStringLiteral("reports.monthly.read"), QStringLiteral("see monthly reports")},
      {QStringLiteral("reports.vat.read"), QStringLiteral("see the VAT report")},
      {QStringLiteral("reports.audit.read"), QStringLiteral("see audit reports")},
      {QStringLiteral("reports.reconciliation.read"), QStringLiteral("see the reconciliation report")},
      {QStringLiteral("settings.device.read"), QStringLiteral("see the device's settings and backups")},
      {QStringLiteral("settings.device.manage"), QStringLiteral("change the device's settings and backups")},
      {QStringLiteral("settings.permissions.manage"), QStringLiteral("manage permissions")},
  };
  return words;
}

// A permission key the answer itself names: `permission` or `details.permission` of its error,
// or a `code` in the form of a key.
QString keyNamedBy(const QJsonObject& error) {
  // The order decides which source wins. A missing `details` reads as an empty object and a value
  // that is no string as empty text, so neither needs a check.
  for (const QJsonValue& value : {error.value(QStringLiteral("permission")),
                                  error.value(QStringLiteral("details")).toObject().value(QStringLiteral("permission")),
                                  error.value(QStringLiteral("code"))}) {
    const QString key = value.toString().trimmed();
    // A word outside the table is passed over, so an ordinary error code does not keep
    // wordedRefusal from falling back on the route.
    if (permissionWords().contains(key)) return key;
  }
  return {};
}

// A refusal of the server that staff cannot act on as it stands, in plain words; none for the
// others.
std::optional<QString> plainWords(const QString& serverText) {
  const QString text = serverText.trimmed();
  // The whole trimmed text must match. A status of 'partially_paid' is captured and its underscore
  // becomes a space: "This order is already partially paid, so it can no longer be changed."
  static const QRegularExpression locked(QStringLiteral("^cannot modify order in '([a-z_]+)' status$"));
  if (const auto match = locked.match(text); match.hasMatch()) {
    return QStringLiteral("This order is already %1, so it can no longer be changed.")
        .arg(match.captured(1).replace(QLatin1Char('_'), QLatin1Char(' ')));
  }
  if (text == QLatin1String("the payment was taken in a shift that is closed: refund it instead")) {
    return QStringLiteral("This payment was taken in a shift that is already closed. Refund it instead.");
  }
  // Only the start is compared, because SQLite puts the table and column after it; those names are
  // left out of the words.
  if (text.startsWith(QLatin1String("UNIQUE constraint failed"))) {
    return QStringLiteral("This repeats a name or number that is already taken.");
  }
  return std::nullopt;
}

bool endsSentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('?'));
}

QString withFullStop(const QString& text) { return endsSentence(text) ? text : text + QLatin1Char('.'); }

// A text of the server: sentences, a clause after a colon one of its own.
QString serverSentences(const QString& text) {
  // Known texts are replaced whole, so this comes before the split: otherwise "UNIQUE constraint
  // failed: products.name" would become two sentences and show the column name.
  if (const auto words = plainWords(text)) return *words;
  QStringList sentences;
  // Splits only at a colon followed by a space, so a time such as 10:30 stays whole. "validation
  // failed: name is required" becomes "Validation failed. Name is required."
  for (const QString& clause : text.split(QStringLiteral(": "), Qt::SkipEmptyParts)) {
    if (!clause.trimmed().isEmpty()) sentences << withFullStop(sentenceCase(clause.trimmed()));
  }
  return sentences.join(QLatin1Char(' '));
}

// Whether what follows a lead-in's colon reads as a text of the server: lower case, words, one
// clause without a full stop (the client's own explanations after a colon are sentences).
bool readsAsServerText(const QString& text) {
  // The empty test comes first because front() needs a character. Asking for a space leaves a
  // single word after a colon, as in "Printer: offline", untouched.
  return !text.isEmpty() && text.front().isLower() && text.contains(QLatin1Char(' ')) &&
         !text.contains(QStringLiteral(". ")) && !endsSentence(text);
}

}  // namespace

QString refusalSentence(const QString& message) {
  const QString text = message.trimmed();
  if (text.isEmpty()) return message;
  // The server writes its texts in lower case, the client its own with a capital.
  if (text.front().isLower() || plainWords(text)) return serverSentences(text);
  // A lead-in of the client before the server's text ("Failed to save order: shift is not open").
  const qsizetype colon = text.indexOf(QStringLiteral(": "));
  // Only the first ": " ends the lead-in. In "Failed to save order: shift is not open" it stands
  // at 20, so the rest starts at 22; later colons are left to serverSentences.
  if (colon < 0) return message;
  const QString rest = text.mid(colon + 2).trimmed();
  // plainWords is asked as well because the "UNIQUE" text starts with a capital and would fail
  // readsAsServerText. Returning message, not text, keeps the client's wording exactly, outer
  // spaces included.
  if (!plainWords(rest) && !readsAsServerText(rest)) return message;
  return withFullStop(text.left(colon)) + QLatin1Char(' ') + serverSentences(rest);
}

QString routePermission(const QByteArray& rawMethod, const QString& path) {
  // The comparisons below are exact, so "get" would otherwise count as a write. Whatever is not
  // GET is treated as writing.
  const QByteArray method = rawMethod.toUpper();
  const bool reading = method == "GET";
  const QStringList p = pathPieces(path);
  if (p.isEmpty()) return {};
  const QString& family = p.first();
  const auto last = [&p] { return p.last(); };

  if (family == QLatin1String("shifts")) {
    if (p.size() >= 3 && p[2] == QLatin1String("cash-movements"))
      return readOr(reading, QStringLiteral("cash_movement.read"), QStringLiteral("cash_movement.manage"));
    if (!reading && p.size() == 2 && p[1] == QLatin1String("open")) return QStringLiteral("shifts.open.self");
    if (!reading && p.size() == 3 && p[2] == QLatin1String("close")) return QStringLiteral("shifts.close.any");
    return QStringLiteral("shifts.read");
  }
  if (family == QLatin1String("orders")) {
    if (reading) return QStringLiteral("orders.read");
    // The exact size keeps orders/42/void apart from orders/42/payments/9/void, which also ends in
    // void but needs the refund key. With the two tests swapped, both would give orders.refund.
    if (p.size() == 3 && p[2] == QLatin1String("void")) return QStringLiteral("orders.void");
    if (p.size() >= 3 && (p[2] == QLatin1String("refunds") || last() == QLatin1String("void")))
      return QStringLiteral("orders.refund");
    return QStringLiteral("orders.write");
  }
  if (family == QLatin1String("staff")) {
    // The method plays no part here. Other staff routes yield no key, so their refusals get the
    // general sentence unless the answer names a key.
    return p.size() >= 2 && p[1] == QLatin1String("delivery") ? QStringLiteral("orders.read") : QString();
  }
  if (family == QLatin1String("products")) {
    if (reading) return QStringLiteral("products.read");
    // Tested ahead of the method, so any write under products/import, even a DELETE, gets the
    // import key.
    if (p.size() >= 2 && p[1] == QLatin1String("import")) return QStringLiteral("products.import");
    if (method == "DELETE") return QStringLiteral("products.delete");
    return QStringLiteral("products.write");
  }
  if (family == QLatin1String("categories"))
    return readOr(reading, QStringLiteral("categories.read"), QStringLiteral("categories.write"));
  if (family == QLatin1String("customers"))
    return readOr(reading, QStringLiteral("customers.read"), QStringLiteral("customers.write"));
  if (family == QLatin1String("expenses"))
    return readOr(reading, QStringLiteral("expenses.read"), QStringLiteral("expenses.manage"));
  if (family == QLatin1String("purchases"))
    return readOr(reading, QStringLiteral("purchases.read"), QStringLiteral("purchases.manage"));
  if (family == QLatin1String("vendors"))
    return readOr(reading, QStringLiteral("vendors.read"), QStringLiteral("vendors.manage"));
  if (family == QLatin1String("tables"))
    return readOr(reading, QStringLiteral("tables.read"), QStringLiteral("tables.manage"));
  if (family == QLatin1String("kds")) {
    if (reading) return QStringLiteral("kds.read");
    return p.size() >= 2 && p[1] == QLatin1String("tickets") ? QStringLiteral("kds.bump") : QStringLiteral("kds.manage");
  }
  if (family == QLatin1String("backups"))
    return readOr(reading, QStringLiteral("settings.device.read"), QStringLiteral("settings.device.manage"));
  if (family == QLatin1String("permissions")) return QStringLiteral("settings.permissions.manage");
  if (family == QLatin1String("audit")) return QStringLiteral("reports.audit.read");
  if (family == QLatin1String("reports")) {
    const QString report = p.size() >= 2 ? p[1] : QString();
    // This report goes by the expenses key, not by one of the report keys.
    if (report == QLatin1String("shift-expenses")) return QStringLiteral("expenses.read");
    if (report == QLatin1String("monthly")) return QStringLiteral("reports.monthly.read");
    if (report == QLatin1String("vat")) return QStringLiteral("reports.vat.read");
    if (report == QLatin1String("reconciliation")) return QStringLiteral("reports.reconciliation.read");
    if (report == QLatin1String("products") || report == QLatin1String("audit"))
      return QStringLiteral("reports.audit.read");
    // Also the answer for a bare "reports" and for report names not listed above.
    return QStringLiteral("reports.daily.read");
  }
  return {};
}

QString missingPermissionWords(const QString& permissionKey) {
  // Comparing this iterator with constEnd() from a second call is valid only because
  // permissionWords returns a reference to one static table; returned by value, they would belong
  // to different containers.
  const auto words = permissionWords().constFind(permissionKey.trimmed());
  if (words == permissionWords().constEnd()) return QStringLiteral("You don't have permission to do this");
  return QStringLiteral("You don't have permission to ") + *words;
}

QJsonValue wordedRefusal(const QJsonValue& answer, int status, const QByteArray& method, const QString& path) {
  if (status != 403 || !answer.isObject()) return answer;
  QJsonObject root = answer.toObject();
  QJsonObject error = root.value(QStringLiteral("error")).toObject();
  // Must be read before `message` is overwritten below. A missing, empty or non-string text in
  // `error` falls back on the top-level one.
  const QString serverMessage = error.value(QStringLiteral("message")).toString().isEmpty()
                                    ? root.value(QStringLiteral("message")).toString()
                                    : error.value(QStringLiteral("message")).toString();
  QString key = keyNamedBy(error);
  if (key.isEmpty()) key = routePermission(method, path);
  const QString message = missingPermissionWords(key);
  // For a POST to shifts/7/close refused with "forbidden" and no known key, the route gives
  // shifts.close.any: `message` becomes "You don't have permission to close shifts" and
  // `serverMessage` keeps "forbidden".
  if (!serverMessage.isEmpty()) error.insert(QStringLiteral("serverMessage"), serverMessage);
  error.insert(QStringLiteral("message"), message);
  // `error` is a copy, so root would keep the old one without this; a root that had no error
  // object gains one.
  root.insert(QStringLiteral("error"), error);
  // Replaced only where there was one, so both places then hold the same words.
  if (root.contains(QStringLiteral("message"))) root.insert(QStringLiteral("message"), message);
  return root;
}

}  // namespace norvale

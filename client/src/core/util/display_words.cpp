/*
 * Turns stored keys, times and counts into the words a screen shows. Keys go through keyWords,
 * which looks them up in one fixed table and otherwise builds words from the key itself; the
 * status, method and category functions are thin fronts for it. Times end in englishDate, which
 * formats with a fixed English locale, after the store functions have ruled out invalid times and
 * changed to local time. The table and the locale are built on first use and only read afterwards.
 */
#include "core/util/display_words.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include "core/util/iso_time.h"

namespace norvale {

namespace {

// The table's keys must be written in lower case with their underscores, because keyWords lowers a
// key before it looks here. An entry is needed only where the words differ from what keyWords
// would build ("bank" reads "Online"), though many plain ones are listed too.
const QHash<QString, QString>& knownWords() {
  static const QHash<QString, QString> words{
      // order states
      {QStringLiteral("open"), QStringLiteral("Open")},
      {QStringLiteral("in_progress"), QStringLiteral("In progress")},
      {QStringLiteral("completed"), QStringLiteral("Completed")},
      {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
      {QStringLiteral("voided"), QStringLiteral("Voided")},
      {QStringLiteral("closed"), QStringLiteral("Closed")},
      // payment states
      {QStringLiteral("unpaid"), QStringLiteral("Unpaid")},
      {QStringLiteral("partially_paid"), QStringLiteral("Partially paid")},
      {QStringLiteral("partial"), QStringLiteral("Partial")},
      {QStringLiteral("paid"), QStringLiteral("Paid")},
      {QStringLiteral("refunded"), QStringLiteral("Refunded")},
      {QStringLiteral("pending"), QStringLiteral("Pending")},
      {QStringLiteral("failed"), QStringLiteral("Failed")},
      // order types and channels
      {QStringLiteral("in_shop"), QStringLiteral("In shop")},
      {QStringLiteral("dine_in"), QStringLiteral("Dine in")},
      {QStringLiteral("pickup"), QStringLiteral("Pickup")},
      {QStringLiteral("takeaway"), QStringLiteral("Takeaway")},
      {QStringLiteral("delivery"), QStringLiteral("Delivery")},
      {QStringLiteral("pos"), QStringLiteral("POS")},
      {QStringLiteral("qr"), QStringLiteral("QR")},
      // payment methods
      {QStringLiteral("cash"), QStringLiteral("Cash")},
      {QStringLiteral("card"), QStringLiteral("Card")},
      {QStringLiteral("bank"), QStringLiteral("Online")},
      {QStringLiteral("online"), QStringLiteral("Online")},
      {QStringLiteral("wallet"), QStringLiteral("Wallet")},
      {QStringLiteral("gift_card"), QStringLiteral("Gift card")},
      {QStringLiteral("third_party"), QStringLiteral("Third party")},
      // payment rows and refunds
      {QStringLiteral("payment"), QStringLiteral("Payment")},
      {QStringLiteral("refund"), QStringLiteral("Refund")},
      {QStringLiteral("void"), QStringLiteral("Void")},
      {QStringLiteral("item_return"), QStringLiteral("Returned items")},
      {QStringLiteral("amount_only"), QStringLiteral("Amount only")},
      {QStringLiteral("order_void"), QStringLiteral("Order void")},
      {QStringLiteral("full"), QStringLiteral("Refunded")},
      // cash movements
      {QStringLiteral("cash_in"), QStringLiteral("Cash in")},
      {QStringLiteral("cash_out"), QStringLiteral("Cash out")},
      {QStringLiteral("sale"), QStringLiteral("Sale")},
      {QStringLiteral("expense"), QStringLiteral("Expense")},
      {QStringLiteral("general"), QStringLiteral("General")},
      {QStringLiteral("drawer_withdrawal"), QStringLiteral("Drawer withdrawal")},
      {QStringLiteral("order_change"), QStringLiteral("Change given")},
      {QStringLiteral("payment_void"), QStringLiteral("Payment void")},
      // expense categories
      {QStringLiteral("inventory"), QStringLiteral("Inventory")},
      {QStringLiteral("utilities"), QStringLiteral("Utilities")},
      {QStringLiteral("rent"), QStringLiteral("Rent")},
      {QStringLiteral("salary"), QStringLiteral("Salary")},
      {QStringLiteral("maintenance"), QStringLiteral("Maintenance")},
      {QStringLiteral("marketing"), QStringLiteral("Marketing")},
      {QStringLiteral("other"), QStringLiteral("Other")},
      // tables
      {QStringLiteral("available"), QStringLiteral("Available")},
      {QStringLiteral("occupied"), QStringLiteral("Occupied")},
      {QStringLiteral("reserved"), QStringLiteral("Reserved")},
      {QStringLiteral("cleaning"), QStringLiteral("Cleaning")},
      // staff roles
      {QStringLiteral("delivery_person"), QStringLiteral("Delivery person")},
  };
  return words;
}

// One fixed locale, so that month names and AM or PM do not change with the system's language.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

}  // namespace

// The lookup comes first and needs an exact match after trimming and lowering, so " Order_Change"
// gives "Change given". A key outside the table is split and joined again: "Late-FEE" becomes
// "late-fee", then "late fee", then "Late fee".
QString keyWords(const QString& key) {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty()) return {};
  const QString lower = trimmed.toLower();
  const auto known = knownWords().constFind(lower);
  if (known != knownWords().constEnd()) return *known;
  // A run of separators counts as one break, and skipping empty parts drops those at the ends:
  // "_late__fee" gives "late fee", and a key of separators alone gives "".
  static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
  const QString spaced = lower.split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
  return sentenceCase(spaced);
}

QString orderStatusWords(const QString& status) { return keyWords(status); }

QString paymentStatusWords(const QString& status) {
  // A refund state of "partial" is a partly refunded order; as a payment state it is a part
  // payment.
  if (status.trimmed().toLower() == QLatin1String("partial")) return QStringLiteral("Partially paid");
  // Everything except "partial" uses the shared table, where that key keeps the plain word
  // "Partial" for keyWords callers.
  return keyWords(status);
}

QString paymentMethodWords(const QString& method) { return keyWords(method); }

// Each method is put into words on its own and repeats are kept: "bank" and "online" together give
// "Online + Online".
QString paymentMethodsWords(const QStringList& methods) {
  QStringList words;
  for (const QString& method : methods) words.append(paymentMethodWords(method));
  return words.join(QStringLiteral(" + "));
}

QString expenseCategoryWords(const QString& category) { return keyWords(category); }

// Formats the time in the zone it carries and converts nothing, so a caller that wants local time
// applies toLocalTime first, as the store functions below do.
QString englishDate(const QDateTime& at, const QString& pattern) { return english().toString(at, pattern); }

QString storeDateTime(const QDateTime& at) {
  if (!at.isValid()) return QStringLiteral("-");
  return englishDate(at.toLocalTime(), QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

QString storeDate(const QDateTime& at) {
  if (!at.isValid()) return QStringLiteral("-");
  return englishDate(at.toLocalTime(), QStringLiteral("dd MMM yyyy"));
}

QString storeTime(const QDateTime& at) {
  if (!at.isValid()) return QStringLiteral("-");
  return englishDate(at.toLocalTime(), QStringLiteral("hh:mm AP"));
}

// The text is parsed first and then takes the QDateTime overload, so both print alike; a text
// without a zone counts as local time already.
QString storeDateTime(const QString& stored) {
  const auto at = parseIsoDateTime(stored.trimmed());
  if (!at) return QStringLiteral("-");
  return storeDateTime(*at);
}

// Only exactly 1 takes the singular, so zero reads "0 items".
QString countOf(qsizetype count, const QString& one, const QString& many) {
  return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// A text that starts with a digit, a sign or a capital comes back unchanged, and so does an empty
// one, which must be ruled out before at(0) is read.
QString sentenceCase(const QString& text) {
  if (text.isEmpty() || !text.at(0).isLower()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

}  // namespace norvale

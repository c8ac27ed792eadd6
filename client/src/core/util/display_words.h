#pragma once
// Words for people: every key the server stores (order and payment states, order types,
// payment methods, expense categories, cash movements, sync states...) and every stored time,
// as a screen shows them. No screen shows a stored key or an ISO time as it came.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace norvale {

// The words of a stored key. Known keys have their own words ("partially_paid" is "Partially
// paid", "bank" is "Online", "in_shop" is "In shop"); any other key is shown with its
// underscores and hyphens as spaces and its first letter in upper case. Blank gives "".
QString keyWords(const QString& key);

// The same, naming the kind of key where one key means different things in different places.
QString orderStatusWords(const QString& status);
QString paymentStatusWords(const QString& status);
QString paymentMethodWords(const QString& method);
// Several methods of one order, in words and in the order given: "Cash + Card". None gives "".
QString paymentMethodsWords(const QStringList& methods);
QString expenseCategoryWords(const QString& category);

// Stored times in the store's format, in the device's local time: "24 Dec 2026, 04:30 PM",
// "24 Dec 2026", "04:30 PM". An invalid time gives "-".
QString storeDateTime(const QDateTime& at);
QString storeDate(const QDateTime& at);
QString storeTime(const QDateTime& at);
// A stored time text (RFC 3339 or ISO 8601) in the store's format; "-" when blank or unreadable.
QString storeDateTime(const QString& stored);

// Any pattern of QDateTime::toString with English month and day names ("AP" gives AM or PM).
QString englishDate(const QDateTime& at, const QString& pattern);

// A server text as a sentence: its first letter in upper case ("shift already closed" reads
// "Shift already closed"). Other letters are kept.
QString sentenceCase(const QString& text);

// A count with its noun: "1 item", "3 items" (`one` and `many` as the caller writes them, so
// "1 Item" / "4 Items" where a label is in title case).
QString countOf(qsizetype count, const QString& one, const QString& many);

}  // namespace norvale

#pragma once
// What the credits page gave and collected in the store's current business day. The server keeps
// only each customer's balance, not its changes, so the page notes every change it makes here, in
// the device box "bMain" ("creditDayBook": the day and its two sums); a new day starts from 0.
//
// The business day follows the store's hours: when "branch_closing_time" is earlier than
// "branch_opening_time", a time before the closing time belongs to the previous date.

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

namespace norvale {

struct CreditDayTotals {
  qint64 given = 0;      // credit added, minor units
  qint64 collected = 0;  // payments received, minor units
};

// The store's business date of `at` (local time).
QDate creditBusinessDate(const QDateTime& at);
// Notes one change of a balance: above 0 credit given, below 0 a payment received.
void recordCreditChange(qint64 adjustment, const QDateTime& at = QDateTime::currentDateTime());
// The sums of the business day `at` belongs to; 0 and 0 for a day with no change noted.
CreditDayTotals creditTotalsToday(const QDateTime& at = QDateTime::currentDateTime());

}  // namespace norvale

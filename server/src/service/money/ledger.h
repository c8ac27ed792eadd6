#pragma once
// The payment ledger of an order: its payment rows (kind "payment") and the rows that
// reverse them (kind "refund" or "void", naming the row they reverse), and the figures
// that refunds, voids and settlement read from them. Only completed rows count.

#include <cstdint>
#include <vector>

#include "model/orders.h"
#include "service/money/amount.h"

namespace norvale::money {

bool isCompleted(const model::Payment& p);
bool isCash(const model::Payment& p);

// The payment rows the order was loaded with (none when not loaded).
const std::vector<model::Payment>& rowsOf(const model::Order& order);

// The amount of a row still open to reversal: its amount less the completed refund and
// void rows that name it, at least 0.
Minor openRemainder(const model::Payment& payment, const std::vector<model::Payment>& rows);

// What a completed payment row (kind "payment") still holds: its open remainder. 0 for
// any other row.
Minor refundableRemainder(const model::Payment& payment, const std::vector<model::Payment>& rows);

// What the order can still give back: the remainders of its payment rows, but never
// more than its net total, so that change already handed out is not paid out again.
Minor refundableBalance(const model::Order& order);

// The sums of an order's completed payment rows.
struct PaymentSums {
  Minor payments = 0;        // rows of kind "payment"
  Minor refunds = 0;         // rows of kind "refund"
  Minor voids = 0;           // rows of kind "void"
  Minor netPaid = 0;         // payments − refunds − voids, at least 0
  Minor cashHeld = 0;        // cash taken in (tender, else amount) less cash given back, at least 0
  Minor nonCashPaid = 0;     // non-cash payments less non-cash refunds and voids, at least 0
  Minor changeRecorded = 0;  // change of cash payments less that of cash voids, at least 0
  friend bool operator==(const PaymentSums&, const PaymentSums&) = default;
};

// Sums the completed rows; each sum saturates at the ends of the amount range, the net
// figures do not go below 0.
PaymentSums summarizeCompletedPayments(const std::vector<model::Payment>& rows);

}  // namespace norvale::money

#pragma once
// Request and response records of the expense routes and the expense report.
//
// Times of these records are RFC 3339 with exactly three digits of fractions of seconds,
// in the offset with which the time is stored ("Z" for offset zero).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/time.h"
#include "db/orm.h"
#include "model/finance.h"
#include "model/shift.h"
#include "model/staff.h"

namespace norvale::dto {

// Body of POST /v1/expenses; every key may be missing (empty, 0 or absent).
struct ExpenseRequest {
  std::string id;  // empty: a new id
  std::optional<std::string> shiftId;
  std::string category;
  std::string description;
  int64_t amount = 0;
  std::optional<std::string> paymentSource;  // "credit", anything else is cash
  std::optional<std::string> supplierId;
  std::optional<std::string> invoiceRef;
  std::optional<std::string> expenseDate;  // RFC 3339
  std::optional<std::string> paidAt;       // RFC 3339
  std::optional<std::string> paidBy;       // the signed-in member; absent: taken from the session
  std::vector<std::string> attachments;
};
const db::Shape<ExpenseRequest>& describe(db::Tag<ExpenseRequest>);

struct ExpenseStaffInfo {
  std::string id;
  std::string name;
  std::string role;  // omitted when empty
};
const db::Shape<ExpenseStaffInfo>& describe(db::Tag<ExpenseStaffInfo>);

struct ExpenseShiftInfo {
  std::string id;
  std::string openedAt;  // omitted when empty
  std::string closedAt;  // omitted while the shift is open
  std::string status;    // omitted when empty
  std::optional<ExpenseStaffInfo> staff;
};
const db::Shape<ExpenseShiftInfo>& describe(db::Tag<ExpenseShiftInfo>);

// One entry: an expense, or in the report a manual withdrawal from the drawer.
struct ExpenseResponse {
  std::string id;
  std::string entryType;  // "expense" or "drawer_withdrawal"
  std::optional<std::string> shiftId;
  std::string category;
  std::string description;
  int64_t amount = 0;
  std::string paymentSource;
  std::string paymentStatus;  // "credit" for a credit expense, else "paid"
  std::optional<std::string> supplierId;
  std::optional<std::string> invoiceRef;
  std::string expenseDate;
  std::optional<std::string> paidAt;
  std::optional<std::string> paidBy;
  std::optional<ExpenseStaffInfo> paidByStaff;
  std::optional<ExpenseShiftInfo> shift;
  std::vector<std::string> attachments;
  std::string createdAt;
  std::string updatedAt;
};
const db::Shape<ExpenseResponse>& describe(db::Tag<ExpenseResponse>);

struct ExpenseSummaryBucket {
  std::string key;
  std::string label;
  int64_t amount = 0;
  int64_t count = 0;
};
const db::Shape<ExpenseSummaryBucket>& describe(db::Tag<ExpenseSummaryBucket>);

struct ExpenseSummaryResponse {
  int64_t totalCount = 0;
  int64_t totalAmount = 0;
  int64_t cashAmount = 0;
  int64_t creditAmount = 0;
  int64_t expenseAmount = 0;
  int64_t withdrawalAmount = 0;
  std::vector<ExpenseSummaryBucket> byCategory;
  std::vector<ExpenseSummaryBucket> byEntryType;
  std::vector<ExpenseSummaryBucket> byStaff;
  std::vector<ExpenseSummaryBucket> byShift;
  std::vector<ExpenseSummaryBucket> byDay;
};
const db::Shape<ExpenseSummaryResponse>& describe(db::Tag<ExpenseSummaryResponse>);

struct ExpenseReportResponse {
  std::vector<ExpenseResponse> items;
  ExpenseSummaryResponse summary;
};
const db::Shape<ExpenseReportResponse>& describe(db::Tag<ExpenseReportResponse>);

// The time form of these records.
std::string expenseTimeText(const Time& t);

// The expense a request asks for, with `paidBy` as its payer. It never fails: a payment
// source that is present is "credit" only when exactly "credit", else "cash"; a missing
// one is "cash" on a shift, else "credit". An expense date that is missing or does not
// read is the current time; a payment time that does not read is absent.
model::Expense mapExpenseRequest(const ExpenseRequest& req, const std::optional<std::string>& paidBy);

ExpenseStaffInfo mapStaffInfo(const model::Staff& staff);
ExpenseShiftInfo mapShiftInfo(const model::Shift& shift);
ExpenseResponse mapExpenseResponse(const model::Expense& expense);

// The summary of the report's entries: totals and five lists of buckets (by category,
// entry type, payer, shift and day), each sorted by amount descending, then label.
ExpenseSummaryResponse buildExpenseSummary(const std::vector<ExpenseResponse>& entries);

// Adds the records of the expense routes to the API document.
void addExpenseDefinitions();

}  // namespace norvale::dto

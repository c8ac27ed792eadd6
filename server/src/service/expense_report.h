#pragma once
// The expense report: the account's expenses joined with the manual withdrawals from the
// cash drawer, newest first, with a summary; and the entry form of one expense that the
// expense routes answer with.
//
// Times of these records are RFC 3339 with exactly three digits of fractions of seconds,
// in the offset with which the time is stored ("Z" for offset zero).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/time.h"
#include "db/orm.h"
#include "model/finance.h"
#include "model/shift.h"
#include "model/staff.h"
#include "repository/expense_repository.h"
#include "repository/shift_repository.h"
#include "repository/staff_repository.h"

namespace norvale::service {

class ExpenseService;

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

ExpenseStaffInfo mapStaffInfo(const model::Staff& staff);
ExpenseShiftInfo mapShiftInfo(const model::Shift& shift);
ExpenseResponse mapExpenseResponse(const model::Expense& expense);

// The summary of the report's entries: totals and five lists of buckets (by category,
// entry type, payer, shift and day), each sorted by amount descending, then label. Entries
// are added one at a time; only the buckets are held.
class ExpenseSummaryBuilder {
 public:
  ExpenseSummaryBuilder();
  ~ExpenseSummaryBuilder();
  ExpenseSummaryBuilder(ExpenseSummaryBuilder&&) noexcept;
  ExpenseSummaryBuilder& operator=(ExpenseSummaryBuilder&&) noexcept;

  void add(const ExpenseResponse& entry);
  ExpenseSummaryResponse build() &&;

 private:
  struct Sums;
  std::unique_ptr<Sums> sums_;
};
ExpenseSummaryResponse buildExpenseSummary(const std::vector<ExpenseResponse>& entries);

// The report as it is read: its entries in the report's order, read a page of expenses and
// a page of withdrawals at a time, so that only those pages and the summary's buckets are
// held however many entries the report has.
class ExpenseReportReader {
 public:
  virtual ~ExpenseReportReader() = default;
  // Hands every entry to `entry`, newest expense date first (then newest creation); an
  // error of `entry` or of a read stops there. Runs once.
  virtual Status forEach(const std::function<Status(const ExpenseResponse&)>& entry) = 0;
  // The summary of the entries forEach handed out.
  virtual ExpenseSummaryResponse summary() && = 0;
};

class ExpenseReportService {
 public:
  virtual ~ExpenseReportService() = default;

  // The report of the expenses and the account's manual drawer withdrawals that meet the
  // filter. The first page of each is read here: a store that cannot be read fails before
  // anything is answered.
  virtual Result<std::unique_ptr<ExpenseReportReader>> Open(int64_t licenseId,
                                                            const repository::ExpenseFilter& filter) = 0;
};

std::unique_ptr<ExpenseReportService> NewExpenseReportService(ExpenseService& expenses,
                                                              repository::ShiftRepository& shiftRepo,
                                                              repository::StaffRepository& staffRepo);

}  // namespace norvale::service

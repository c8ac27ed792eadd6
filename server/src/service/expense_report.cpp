#include "service/expense_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "service/expense_service.h"

namespace norvale::service {

using db::JsonMode;

const db::Shape<ExpenseStaffInfo>& describe(db::Tag<ExpenseStaffInfo>) {
  static const db::Shape<ExpenseStaffInfo> t{
      "",
      "ExpenseStaffInfo",
      {db::field("id", &ExpenseStaffInfo::id), db::field("name", &ExpenseStaffInfo::name),
       db::field("role", &ExpenseStaffInfo::role, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<ExpenseShiftInfo>& describe(db::Tag<ExpenseShiftInfo>) {
  static const db::Shape<ExpenseShiftInfo> t{
      "",
      "ExpenseShiftInfo",
      {db::field("id", &ExpenseShiftInfo::id), db::field("openedAt", &ExpenseShiftInfo::openedAt, JsonMode::OmitEmpty),
       db::field("closedAt", &ExpenseShiftInfo::closedAt, JsonMode::OmitEmpty),
       db::field("status", &ExpenseShiftInfo::status, JsonMode::OmitEmpty),
       db::field("staff", &ExpenseShiftInfo::staff, JsonMode::OmitEmpty)}};
  return t;
}

const db::Shape<ExpenseResponse>& describe(db::Tag<ExpenseResponse>) {
  static const db::Shape<ExpenseResponse> t{
      "",
      "ExpenseResponse",
      {db::field("id", &ExpenseResponse::id), db::field("entryType", &ExpenseResponse::entryType),
       db::field("shiftId", &ExpenseResponse::shiftId), db::field("category", &ExpenseResponse::category),
       db::field("description", &ExpenseResponse::description), db::field("amount", &ExpenseResponse::amount),
       db::field("paymentSource", &ExpenseResponse::paymentSource),
       db::field("paymentStatus", &ExpenseResponse::paymentStatus),
       db::field("supplierId", &ExpenseResponse::supplierId), db::field("invoiceRef", &ExpenseResponse::invoiceRef),
       db::field("expenseDate", &ExpenseResponse::expenseDate), db::field("paidAt", &ExpenseResponse::paidAt),
       db::field("paidBy", &ExpenseResponse::paidBy),
       db::field("paidByStaff", &ExpenseResponse::paidByStaff, JsonMode::OmitEmpty),
       db::field("shift", &ExpenseResponse::shift, JsonMode::OmitEmpty),
       db::field("attachments", &ExpenseResponse::attachments), db::field("createdAt", &ExpenseResponse::createdAt),
       db::field("updatedAt", &ExpenseResponse::updatedAt)}};
  return t;
}

const db::Shape<ExpenseSummaryBucket>& describe(db::Tag<ExpenseSummaryBucket>) {
  static const db::Shape<ExpenseSummaryBucket> t{
      "",
      "ExpenseSummaryBucket",
      {db::field("key", &ExpenseSummaryBucket::key), db::field("label", &ExpenseSummaryBucket::label),
       db::field("amount", &ExpenseSummaryBucket::amount), db::field("count", &ExpenseSummaryBucket::count)}};
  return t;
}

const db::Shape<ExpenseSummaryResponse>& describe(db::Tag<ExpenseSummaryResponse>) {
  static const db::Shape<ExpenseSummaryResponse> t{
      "",
      "ExpenseSummaryResponse",
      {db::field("totalCount", &ExpenseSummaryResponse::totalCount),
       db::field("totalAmount", &ExpenseSummaryResponse::totalAmount),
       db::field("cashAmount", &ExpenseSummaryResponse::cashAmount),
       db::field("creditAmount", &ExpenseSummaryResponse::creditAmount),
       db::field("expenseAmount", &ExpenseSummaryResponse::expenseAmount),
       db::field("withdrawalAmount", &ExpenseSummaryResponse::withdrawalAmount),
       db::field("byCategory", &ExpenseSummaryResponse::byCategory),
       db::field("byEntryType", &ExpenseSummaryResponse::byEntryType),
       db::field("byStaff", &ExpenseSummaryResponse::byStaff), db::field("byShift", &ExpenseSummaryResponse::byShift),
       db::field("byDay", &ExpenseSummaryResponse::byDay)}};
  return t;
}

const db::Shape<ExpenseReportResponse>& describe(db::Tag<ExpenseReportResponse>) {
  static const db::Shape<ExpenseReportResponse> t{
      "",
      "ExpenseReportResponse",
      {db::field("items", &ExpenseReportResponse::items), db::field("summary", &ExpenseReportResponse::summary)}};
  return t;
}

std::string expenseTimeText(const Time& t) { return t.rfc3339Millis(); }

namespace {

std::optional<std::string> timeText(const std::optional<Time>& t) {
  if (!t) return std::nullopt;
  return expenseTimeText(*t);
}

// The stored attachment list; an empty or unreadable text reads as no attachments.
std::vector<std::string> readAttachments(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const db::Json j = db::Json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& e : j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

ExpenseStaffInfo mapStaffInfo(const model::Staff& staff) {
  return ExpenseStaffInfo{.id = staff.id, .name = staff.name, .role = staff.role};
}

ExpenseShiftInfo mapShiftInfo(const model::Shift& shift) {
  ExpenseShiftInfo info;
  info.id = shift.id;
  if (!shift.openedAt.isZero()) info.openedAt = expenseTimeText(shift.openedAt);
  if (shift.closedAt) info.closedAt = expenseTimeText(*shift.closedAt);
  info.status = shift.status.text();
  if (shift.staff) info.staff = mapStaffInfo(*shift.staff);
  return info;
}

ExpenseResponse mapExpenseResponse(const model::Expense& e) {
  ExpenseResponse r;
  r.id = e.id;
  r.entryType = "expense";
  r.shiftId = e.shiftId;
  r.category = e.category;
  r.description = e.description;
  r.amount = e.amount;
  r.paymentSource = e.paymentSource;
  r.paymentStatus = e.paymentSource == "credit" ? "credit" : "paid";
  r.supplierId = e.supplierId;
  r.invoiceRef = e.invoiceRef;
  r.expenseDate = expenseTimeText(e.expenseDate);
  r.paidAt = timeText(e.paidAt);
  r.paidBy = e.paidBy;
  if (e.paidByStaff) r.paidByStaff = mapStaffInfo(*e.paidByStaff);
  if (e.shift) r.shift = mapShiftInfo(*e.shift);
  r.attachments = readAttachments(e.attachments);
  r.createdAt = expenseTimeText(e.createdAt);
  r.updatedAt = expenseTimeText(e.updatedAt);
  return r;
}

namespace {

// Buckets of one summary list, in the order of first use until sorted.
class Buckets {
 public:
  void add(const std::string& key, const std::string& label, int64_t amount) {
    auto [it, fresh] = index_.try_emplace(key, buckets_.size());
    if (fresh) buckets_.push_back({.key = key, .label = label});
    auto& b = buckets_[it->second];
    b.amount += amount;
    b.count += 1;
  }
  std::vector<ExpenseSummaryBucket> sorted() && {
    std::stable_sort(buckets_.begin(), buckets_.end(), [](const auto& a, const auto& b) {
      if (a.amount != b.amount) return a.amount > b.amount;
      return a.label < b.label;
    });
    return std::move(buckets_);
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<ExpenseSummaryBucket> buckets_;
};

bool filled(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

ExpenseSummaryResponse buildExpenseSummary(const std::vector<ExpenseResponse>& entries) {
  ExpenseSummaryResponse s;
  Buckets byCategory, byEntryType, byStaff, byShift, byDay;
  for (const auto& e : entries) {
    s.totalCount += 1;
    s.totalAmount += e.amount;
    (e.paymentSource == "credit" ? s.creditAmount : s.cashAmount) += e.amount;
    (e.entryType == "drawer_withdrawal" ? s.withdrawalAmount : s.expenseAmount) += e.amount;

    byCategory.add(e.category, e.category, e.amount);
    byEntryType.add(e.entryType, e.entryType, e.amount);

    if (e.paidByStaff)
      byStaff.add(e.paidByStaff->id, e.paidByStaff->name, e.amount);
    else if (filled(e.paidBy))
      byStaff.add(*e.paidBy, *e.paidBy, e.amount);
    else
      byStaff.add("unknown", "Unknown staff", e.amount);

    if (e.shift) {
      const std::string label =
          e.shift->staff ? e.shift->staff->name + " \u2022 " + e.shift->openedAt : e.shift->openedAt;
      byShift.add(e.shift->id, label, e.amount);
    } else if (filled(e.shiftId)) {
      byShift.add(*e.shiftId, *e.shiftId, e.amount);
    } else {
      byShift.add("no-shift", "No shift", e.amount);
    }

    const std::string day = e.expenseDate.substr(0, 10);
    byDay.add(day, day, e.amount);
  }
  s.byCategory = std::move(byCategory).sorted();
  s.byEntryType = std::move(byEntryType).sorted();
  s.byStaff = std::move(byStaff).sorted();
  s.byShift = std::move(byShift).sorted();
  s.byDay = std::move(byDay).sorted();
  return s;
}

namespace {

constexpr char kDrawerWithdrawal[] = "drawer_withdrawal";

// The purpose of a cash-out movement; one stored without a purpose is change handed
// back when it refers to something, else a withdrawal.
std::string purposeOf(const model::CashMovement& m) {
  if (!m.purpose.empty()) return m.purpose;
  return m.referenceId && !m.referenceId->empty() ? "order_change" : kDrawerWithdrawal;
}

class expenseReportService final : public ExpenseReportService {
 public:
  expenseReportService(ExpenseService& expenses, repository::ShiftRepository& shiftRepo,
                       repository::StaffRepository& staffRepo)
      : expenses_(expenses), shiftRepo_(shiftRepo), staffRepo_(staffRepo) {}

  Result<ExpenseReportResponse> GetReport(int64_t licenseId, const repository::ExpenseFilter& filter) override {
    NV_ASSIGN_OR_RETURN(auto expenses, expenses_.GetAll(filter));
    ExpenseReportResponse report;
    for (const auto& e : expenses) report.items.push_back(mapExpenseResponse(e));
    NV_ASSIGN_OR_RETURN(auto withdrawals, listManualDrawerWithdrawals(licenseId, filter));
    for (auto& w : withdrawals) report.items.push_back(std::move(w));
    std::stable_sort(report.items.begin(), report.items.end(), [](const auto& a, const auto& b) {
      if (a.expenseDate != b.expenseDate) return a.expenseDate > b.expenseDate;
      return a.createdAt > b.createdAt;
    });
    report.summary = buildExpenseSummary(report.items);
    return report;
  }

 private:
  // The manual withdrawals from the drawer that meet the filter, as report entries.
  Result<std::vector<ExpenseResponse>> listManualDrawerWithdrawals(int64_t licenseId,
                                                                   const repository::ExpenseFilter& filter) {
    NV_ASSIGN_OR_RETURN(auto movements,
                        shiftRepo_.ListCashMovements(licenseId, std::string(db::textOf(model::MovementType::CashOut)),
                                                     filter.startDate, filter.endDate));
    // The context of a withdrawal; a read that fails leaves its part absent. Each shift
    // and each staff member is read once per report.
    std::map<std::string, std::optional<ExpenseShiftInfo>> shifts;
    std::map<std::string, std::optional<ExpenseStaffInfo>> staff;
    auto shiftInfo = [&](const std::string& id) -> const std::optional<ExpenseShiftInfo>& {
      auto it = shifts.find(id);
      if (it != shifts.end()) return it->second;
      std::optional<ExpenseShiftInfo> info;
      if (auto shift = shiftRepo_.GetByID(licenseId, id)) info = mapShiftInfo(*shift);
      return shifts.emplace(id, std::move(info)).first->second;
    };
    auto staffInfo = [&](const std::string& id) -> const std::optional<ExpenseStaffInfo>& {
      auto it = staff.find(id);
      if (it != staff.end()) return it->second;
      std::optional<ExpenseStaffInfo> info;
      if (auto member = staffRepo_.FindByIDAndLicense(licenseId, id)) info = mapStaffInfo(*member);
      return staff.emplace(id, std::move(info)).first->second;
    };

    std::vector<ExpenseResponse> out;
    for (const auto& m : movements) {
      if (purposeOf(m) != kDrawerWithdrawal) continue;
      if (filled(filter.shiftId) && m.shiftId != *filter.shiftId) continue;
      if (filled(filter.paymentSource) && *filter.paymentSource != "cash") continue;
      if (filled(filter.category) && *filter.category != kDrawerWithdrawal) continue;
      const auto& creator = staffInfo(m.createdById);
      if (filled(filter.staffId) && (!creator || creator->id != *filter.staffId)) continue;

      ExpenseResponse e;
      e.id = m.id;
      e.entryType = kDrawerWithdrawal;
      e.shiftId = m.shiftId;
      e.category = kDrawerWithdrawal;
      e.description = m.note && !m.note->empty() ? *m.note : "Drawer withdrawal";
      e.amount = m.amount;
      e.paymentSource = "cash";
      e.paymentStatus = "paid";
      const std::string at = expenseTimeText(m.createdAt);
      e.expenseDate = at;
      e.paidAt = at;
      e.createdAt = at;
      e.updatedAt = at;
      e.paidBy = m.createdById;
      e.paidByStaff = creator;
      e.shift = shiftInfo(m.shiftId);
      out.push_back(std::move(e));
    }
    return out;
  }

  ExpenseService& expenses_;
  repository::ShiftRepository& shiftRepo_;
  repository::StaffRepository& staffRepo_;
};

}  // namespace

std::unique_ptr<ExpenseReportService> NewExpenseReportService(ExpenseService& expenses,
                                                              repository::ShiftRepository& shiftRepo,
                                                              repository::StaffRepository& staffRepo) {
  return std::make_unique<expenseReportService>(expenses, shiftRepo, staffRepo);
}

}  // namespace norvale::service

#include "api/handlers/expense_handler.h"

#include <algorithm>
#include <map>
#include <utility>

#include "api/handlers/json_request.h"
#include "api/handlers/order_handler.h"
#include "api/handlers/shift_handler.h"
#include "api/http/auth_middleware.h"
#include "api/http/locals.h"
#include "api/http/response.h"
#include "config/config_store.h"

namespace norvale::api::handlers {
namespace {

constexpr char kInvalidBody[] = "invalid request body";
constexpr char kDrawerWithdrawal[] = "drawer_withdrawal";

int64_t accountOf(const Ctx& ctx) {
  if (auto id = GetLicenseID(ctx)) return *id;
  return config::GetLicenseID().value_or(0);
}

db::Json entriesJson(const std::vector<dto::ExpenseResponse>& entries) {
  db::Json out = db::Json::array();
  for (const auto& e : entries) out.push_back(db::toJson(e));
  return out;
}

// The purpose of a cash-out movement; one stored without a purpose is change handed
// back when it refers to something, else a withdrawal.
std::string purposeOf(const model::CashMovement& m) {
  if (!m.purpose.empty()) return m.purpose;
  return m.referenceId && !m.referenceId->empty() ? "order_change" : kDrawerWithdrawal;
}

}  // namespace

std::optional<repository::ExpenseFilter> buildExpenseFilter(Ctx& ctx) {
  repository::ExpenseFilter f;
  for (const auto& [key, member] : {std::pair{"shiftId", &f.shiftId}, std::pair{"staffId", &f.staffId},
                                    std::pair{"category", &f.category}, std::pair{"paymentSource", &f.paymentSource}}) {
    if (std::string v = ctx.query(key); !v.empty()) *member = std::move(v);
  }
  for (const auto& [key, bound] : {std::pair{"startDate", &f.startDate}, std::pair{"endDate", &f.endDate}}) {
    const std::string text = ctx.query(key);
    if (text.empty()) continue;
    *bound = parseOrderListTime(text, bound == &f.endDate);
    if (!*bound) {
      response::Error(ctx, 400,
                      std::string("Invalid ") + key +
                          ": expected an RFC 3339 date-time or a local date-time such as 2026-12-17T00:00:00");
      return std::nullopt;
    }
  }
  return f;
}

void ExpenseHandler::ListExpenses(Ctx& ctx) {
  auto filter = buildExpenseFilter(ctx);
  if (!filter) return;
  auto expenses = service_.GetAll(*filter);
  if (!expenses) return response::Error(ctx, 400, expenses.error().message());
  std::vector<dto::ExpenseResponse> entries;
  entries.reserve(expenses->size());
  for (const auto& e : *expenses) entries.push_back(dto::mapExpenseResponse(e));
  response::JSON(ctx, 200, entriesJson(entries));
}

void ExpenseHandler::GetExpenseReport(Ctx& ctx) {
  auto filter = buildExpenseFilter(ctx);
  if (!filter) return;
  auto expenses = service_.GetAll(*filter);
  if (!expenses) return response::Error(ctx, 400, expenses.error().message());
  dto::ExpenseReportResponse report;
  for (const auto& e : *expenses) report.items.push_back(dto::mapExpenseResponse(e));

  auto withdrawals = listManualDrawerWithdrawals(accountOf(ctx), *filter);
  if (!withdrawals) return response::Error(ctx, 400, withdrawals.error().message());
  for (auto& w : *withdrawals) report.items.push_back(std::move(w));

  std::stable_sort(report.items.begin(), report.items.end(), [](const auto& a, const auto& b) {
    if (a.expenseDate != b.expenseDate) return a.expenseDate > b.expenseDate;
    return a.createdAt > b.createdAt;
  });
  report.summary = dto::buildExpenseSummary(report.items);
  response::JSON(ctx, 200, db::toJson(report));
}

Result<std::vector<dto::ExpenseResponse>> ExpenseHandler::listManualDrawerWithdrawals(
    int64_t licenseId, const repository::ExpenseFilter& filter) {
  NV_ASSIGN_OR_RETURN(auto movements, shiftRepo_.ListCashMovements(licenseId, std::string("cash_out"), filter.startDate,
                                                                   filter.endDate));
  // The context of a withdrawal; a read that fails leaves its part absent. Each shift
  // and each staff member is read once per report.
  std::map<std::string, std::optional<dto::ExpenseShiftInfo>> shifts;
  std::map<std::string, std::optional<dto::ExpenseStaffInfo>> staff;
  auto shiftInfo = [&](const std::string& id) -> const std::optional<dto::ExpenseShiftInfo>& {
    auto it = shifts.find(id);
    if (it != shifts.end()) return it->second;
    std::optional<dto::ExpenseShiftInfo> info;
    if (auto shift = shiftRepo_.GetByID(licenseId, id)) info = dto::mapShiftInfo(*shift);
    return shifts.emplace(id, std::move(info)).first->second;
  };
  auto staffInfo = [&](const std::string& id) -> const std::optional<dto::ExpenseStaffInfo>& {
    auto it = staff.find(id);
    if (it != staff.end()) return it->second;
    std::optional<dto::ExpenseStaffInfo> info;
    if (auto member = staffRepo_.FindByIDAndLicense(licenseId, id)) info = dto::mapStaffInfo(*member);
    return staff.emplace(id, std::move(info)).first->second;
  };

  const auto given = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  std::vector<dto::ExpenseResponse> out;
  for (const auto& m : movements) {
    if (purposeOf(m) != kDrawerWithdrawal) continue;
    if (given(filter.shiftId) && m.shiftId != *filter.shiftId) continue;
    if (given(filter.paymentSource) && *filter.paymentSource != "cash") continue;
    if (given(filter.category) && *filter.category != kDrawerWithdrawal) continue;
    const auto& creator = staffInfo(m.createdById);
    if (given(filter.staffId) && (!creator || creator->id != *filter.staffId)) continue;

    dto::ExpenseResponse e;
    e.id = m.id;
    e.entryType = kDrawerWithdrawal;
    e.shiftId = m.shiftId;
    e.category = kDrawerWithdrawal;
    e.description = m.note && !m.note->empty() ? *m.note : "Drawer withdrawal";
    e.amount = m.amount;
    e.paymentSource = "cash";
    e.paymentStatus = "paid";
    const std::string at = dto::expenseTimeText(m.createdAt);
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

void ExpenseHandler::GetExpense(Ctx& ctx) {
  auto expense = service_.GetByID(ctx.param("id"));
  if (!expense) return response::Error(ctx, 404, expense.error().message());
  response::JSON(ctx, 200, db::toJson(dto::mapExpenseResponse(*expense)));
}

void ExpenseHandler::CreateExpense(Ctx& ctx) {
  auto req = parseJsonBody<dto::ExpenseRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto paidBy = actingStaffID(ctx, req->paidBy.value_or(std::string()), "paidBy is required");
  if (!paidBy) return;
  auto expense = service_.Create(dto::mapExpenseRequest(*req, *paidBy));
  if (!expense) return response::Error(ctx, 400, expense.error().message());
  response::JSON(ctx, 201, db::toJson(dto::mapExpenseResponse(*expense)));
}

std::unique_ptr<ExpenseHandler> NewExpenseHandler(service::ExpenseService& service,
                                                  repository::ShiftRepository& shiftRepo,
                                                  repository::StaffRepository& staffRepo) {
  return std::make_unique<ExpenseHandler>(service, shiftRepo, staffRepo);
}

}  // namespace norvale::api::handlers

/*
 * Reads the query of a report request into days, months, ranges and a staff filter, asks the
 * report service for the report and answers it as JSON. Dates are parsed first; where a report is
 * scoped to staff, the filter is then settled from the signed-in member, and the service is called
 * last. The date helpers return an empty optional for text that does not read and leave the 400 to
 * the caller, while the staff helper has already written its answer when it returns nothing. The
 * shift report also asks the permission service whether to include expenses.
 */
#include "api/handlers/report_handler.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "api/handlers/order_handler.h"
#include "api/http/auth_middleware.h"
#include "api/http/locals.h"
#include "api/http/response.h"
#include "core/text.h"
#include "db/orm.h"

namespace norvale::api::handlers {
namespace {

// Exactly `n` digits.
std::optional<int> digits(std::string_view s, size_t n) {
  // Callers pass 4 or 2 for `n`, which also keeps `v` far from overflowing an int.
  if (s.size() != n) return std::nullopt;
  int v = 0;
  for (char ch : s) {
    // Accepting only plain digits refuses signs and spaces, so "+5" does not pass as a two-digit
    // month. "2024" builds up as 2, 20, 202, 2024.
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// The calendar type decides, leap years included: 2024-02-29 passes, while 2023-02-29 and a month
// of 13 do not.
bool validDate(int year, int month, int day) {
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  return ymd.ok();
}

// `date`: empty is now; else exactly YYYY-MM-DD, that day in the local zone.
std::optional<Time> readDay(std::string_view text) {
  // Now keeps the current time of day, unlike a date that was sent, where only year, month and day
  // are set.
  if (text.empty()) return Time::now();
  // The length is tested first, so the indexes and the substrings below stay in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = digits(text.substr(0, 4), 4), m = digits(text.substr(5, 2), 2), d = digits(text.substr(8, 2), 2);
  if (!y || !m || !d || !validDate(*y, *m, *d)) return std::nullopt;
  return Time::fromLocalCivil(CivilTime{.year = *y, .month = *m, .day = *d});
}

// `month` (YYYY-MM): empty is 00:00 on the 1st of the current month; local zone.
std::optional<Time> readMonth(std::string_view text) {
  if (text.empty()) {
    // The month is taken from the local clock, so around midnight at a month's end the server's
    // zone decides which month is current.
    const CivilTime now = Time::now().inLocal().civil();
    return Time::fromLocalCivil(CivilTime{.year = now.year, .month = now.month, .day = 1});
  }
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  auto y = digits(text.substr(0, 4), 4), m = digits(text.substr(5, 2), 2);
  // Day 1 exists in every month, so this checks the month number: "2024-13" fails and "2024-02"
  // gives 1 February 2024.
  if (!y || !m || !validDate(*y, *m, 1)) return std::nullopt;
  return Time::fromLocalCivil(CivilTime{.year = *y, .month = *m, .day = 1});
}

// An integer query value; 0 when absent or not an integer.
int intQuery(const Ctx& ctx, const char* key) { return text::parseSmallInt(ctx.query(key)).value_or(0); }

// An empty value counts as absent, so `?staffId=` asks for the same as no `staffId` at all.
std::optional<std::string> optionalQuery(const Ctx& ctx, const char* key) {
  std::string v = ctx.query(key);
  if (v.empty()) return std::nullopt;
  return v;
}

// A date bound: RFC 3339, a zone-less local date-time, or a local date (an end bound
// then covers its whole day).
std::optional<Time> readBound(std::string_view text, bool endBound) { return parseOrderListTime(text, endBound); }

template <class R>
void answer(Ctx& ctx, const Result<R>& report) {
  if (!report) return response::Error(ctx, 400, report.error().message());
  response::JSON(ctx, 200, db::toJson(*report));
}

// The staff filter of the sales reports (daily, monthly, shift, shift expenses and
// products): owners and managers see whom they ask for (everyone without `staffId`),
// everyone else only themselves, whatever the query says. Nothing when no member is
// signed in (the answer is then written).
std::optional<std::optional<std::string>> resolveScopedStaff(Ctx& ctx) {
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  if (!me) {
    response::Error(ctx, 400, "missing authenticated staff");
    return std::nullopt;
  }
  // The two layers of optional mean different things: an empty outer one says the answer is
  // already written, an empty inner one is a valid filter for everyone. An owner who sends no
  // `staffId` gets a filled outer optional around an empty inner one, so callers test the outer
  // before they dereference it.
  if (me->role == "owner" || me->role == "manager") return optionalQuery(ctx, "staffId");
  return std::optional<std::string>(me->id);
}

}  // namespace

void ReportHandler::GetDailySalesReport(Ctx& ctx) {
  auto day = readDay(ctx.query("date"));
  if (!day) return response::Error(ctx, 400, "invalid date");
  auto staffId = resolveScopedStaff(ctx);
  if (!staffId) return;
  answer(ctx, reports_.GetDailySalesReport(*day, *staffId));
}

void ReportHandler::GetShiftSalesReport(Ctx& ctx) {
  auto day = readDay(ctx.query("date"));
  if (!day) return response::Error(ctx, 400, "invalid date");
  auto staffId = resolveScopedStaff(ctx);
  if (!staffId) return;
  // The expense part only for members who may read expenses; a check that cannot be
  // made leaves it out.
  bool includeExpenses = false;
  // Not null here, because resolveScopedStaff has already ended a request without a signed-in
  // member. This lookup has to stay below that call.
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  if (auto licenseId = GetLicenseID(ctx)) {
    // The permission checked is the caller's own, not that of the staff member whose shift is
    // shown.
    auto allowed = permissions_.HasPermission(*licenseId, me->id, "expenses.read");
    includeExpenses = allowed && *allowed;
  }
  answer(ctx, reports_.GetShiftSalesReport(*day, *staffId, includeExpenses));
}

void ReportHandler::GetShiftExpenseReport(Ctx& ctx) {
  auto day = readDay(ctx.query("date"));
  if (!day) return response::Error(ctx, 400, "invalid date");
  auto staffId = resolveScopedStaff(ctx);
  if (!staffId) return;
  answer(ctx, reports_.GetShiftExpenseReport(*day, *staffId));
}

void ReportHandler::GetWeeklyCurrentUserReport(Ctx& ctx) {
  auto day = readDay(ctx.query("date"));
  if (!day) return response::Error(ctx, 400, "invalid date");
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  // No `staffId` is read: the report is for the signed-in member, whatever their role.
  if (!me) return response::Error(ctx, 401, "missing authenticated staff");
  answer(ctx, reports_.GetWeeklyCurrentUserReport(*day, me->id));
}

void ReportHandler::GetMonthlySalesReport(Ctx& ctx) {
  auto month = readMonth(ctx.query("month"));
  if (!month) return response::Error(ctx, 400, "invalid month");
  auto staffId = resolveScopedStaff(ctx);
  if (!staffId) return;
  answer(ctx, reports_.GetMonthlySalesReport(*month, *staffId));
}

void ReportHandler::GetProductSalesReport(Ctx& ctx) {
  auto month = readMonth(ctx.query("month"));
  if (!month) return response::Error(ctx, 400, "invalid month");
  auto staffId = resolveScopedStaff(ctx);
  if (!staffId) return;
  answer(ctx, reports_.GetProductSalesReport(*month, *staffId));
}

void ReportHandler::GetVATReport(Ctx& ctx) {
  const int year = intQuery(ctx, "year");
  const int month = intQuery(ctx, "month");
  // A usable year and month win over a date range. Otherwise, as when one is absent and so reads
  // as 0, or the month is 13, the request falls through to the range below.
  if (year > 0 && month >= 1 && month <= 12) {
    const Time start = Time::fromLocalCivil(CivilTime{.year = year, .month = month, .day = 1});
    // The range ends one nanosecond before the next month starts, so no month length is needed.
    // For year 2024 and month 12, `next` is 2025-01-01 and the end is 2024-12-31
    // 23:59:59.999999999.
    const CivilTime next{.year = month == 12 ? year + 1 : year, .month = month == 12 ? 1 : month + 1, .day = 1};
    return answer(ctx, reports_.GetVATReport(start, Time::fromLocalCivil(next).addNanos(-1)));
  }
  const std::string startText = ctx.query("startDate"), endText = ctx.query("endDate");
  if (startText.empty() || endText.empty())
    return response::Error(ctx, 400, "year/month or startDate/endDate is required");
  auto start = readBound(startText, false);
  if (!start) return response::Error(ctx, 400, "invalid startDate");
  // The flag marks an end bound, so `endDate=2024-03-31` takes in all of the 31st.
  auto end = readBound(endText, true);
  if (!end) return response::Error(ctx, 400, "invalid endDate");
  answer(ctx, reports_.GetVATReport(*start, *end));
}

void ReportHandler::GetReconciliationReport(Ctx& ctx) {
  const std::string startText = ctx.query("startDate"), endText = ctx.query("endDate");
  if (startText.empty() || endText.empty()) return response::Error(ctx, 400, "startDate and endDate are required");
  std::optional<Time> bounds[2];
  // The start is read before the end, so when neither reads, the error names `startDate`. Past the
  // loop both bounds are filled.
  for (int i = 0; i < 2; ++i) {
    const std::string& text = i == 0 ? startText : endText;
    bounds[i] = readBound(text, i == 1);
    if (!bounds[i])
      return response::Error(ctx, 400,
                             std::string(i == 0 ? "startDate" : "endDate") + " \"" + text +
                                 "\" does not read: expected an RFC 3339 date-time such as "
                                 "2006-01-02T15:04:05Z07:00, a local date-time or a local date");
  }
  answer(ctx, reports_.GetReconciliationReport(*bounds[0], *bounds[1]));
}

// Both services are kept by reference and must outlive the handler.
std::unique_ptr<ReportHandler> NewReportHandler(service::ReportService& reports,
                                                service::PermissionService& permissions) {
  return std::make_unique<ReportHandler>(reports, permissions);
}

}  // namespace norvale::api::handlers

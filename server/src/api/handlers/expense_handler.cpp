/*
 * Records expenses and gives them out as a list, a single record or a report. The list and the
 * report build the same filter from the query and stream their rows from callbacks that own the
 * filter or the reader they work with. A new expense has its payer settled by actingStaffID before
 * it reaches the service. The list, the single record and the creation all shape their answer with
 * mapExpenseResponse.
 */
#include "api/handlers/expense_handler.h"

#include "api/dto/expense_dto.h"
#include "api/handlers/handler_util.h"
#include "api/handlers/order_handler.h"
#include "api/handlers/shift_handler.h"
#include "api/http/answer.h"
#include "api/http/auth_middleware.h"
#include "api/http/locals.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "config/config_store.h"

namespace norvale::api::handlers {
namespace {

// The account of the request wins; without one the configuration store's is used, and 0 when that
// has none either.
int64_t accountOf(const Ctx& ctx) {
  if (auto id = GetLicenseID(ctx)) return *id;
  return config::GetLicenseID().value_or(0);
}

}  // namespace

std::optional<service::ExpenseFilter> buildExpenseFilter(Ctx& ctx) {
  service::ExpenseFilter f;
  // Each pair ties a query key to the field it fills. The pairs of one such list must share one
  // type, so a filter field of another type needs a loop of its own.
  for (const auto& [key, member] : {std::pair{"shiftId", &f.shiftId}, std::pair{"staffId", &f.staffId},
                                    std::pair{"category", &f.category}, std::pair{"paymentSource", &f.paymentSource}}) {
    // An empty value counts as not given and leaves the field as it was.
    if (std::string v = ctx.query(key); !v.empty()) *member = std::move(v);
  }
  // The bound is told apart by its address: the parser gets true for endDate and false for
  // startDate. The first bound that does not read ends the whole filter with a 400 that names its
  // key.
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
  db::Window window;
  if (!readWindow(ctx, repository::expenseListOrder(), window)) return;
  // Written out a window at a time: years of expenses are never held whole.
  answerPageInWindows(
      ctx, repository::expenseListOrder(), window,
      [&service = service_, filter = *filter](const db::Window& w) { return service.ListPage(filter, w); },
      [](const model::Expense& e) { return db::toJson(service::mapExpenseResponse(e)); }, 400);
}

void ExpenseHandler::GetExpenseReport(Ctx& ctx) {
  auto filter = buildExpenseFilter(ctx);
  if (!filter) return;
  // Opened before the answer starts, while a failure can still be given a status of its own.
  auto reader = reports_.Open(accountOf(ctx), *filter);
  if (!reader) return response::Error(ctx, 400, reader.error().message());
  // Years of expenses and withdrawals are written out as they are read, the summary of
  // them after: the report is never held whole, nor its text.
  response::StreamRecordWithList(ctx, "{\"items\":[",
                                 [reader = std::shared_ptr<service::ExpenseReportReader>(std::move(*reader))](
                                     const response::ElementSink& add) -> Result<std::string> {
                                   // The sink gives false once the caller has gone; turned into a
                                   // failure, that leaves the callback before the summary is
                                   // written.
                                   NV_TRY(reader->forEach([&](const service::ExpenseResponse& e) -> Status {
                                     return add(response::text(db::toJson(e))) ? ok() : fail("the caller went away");
                                   }));
                                   // The summary must come after the rows have been read, and
                                   // taking it uses the reader up. The text also closes the array
                                   // and the object opened above: without rows the record reads
                                   // {"items":[],"summary":...}.
                                   return "],\"summary\":" + response::text(db::toJson(std::move(*reader).summary())) +
                                          "}";
                                 });
}

void ExpenseHandler::GetExpense(Ctx& ctx) {
  auto expense = service_.GetByID(ctx.param("id"));
  // Any failure, the store's "record not found" for an expense the account does not have.
  if (!expense) return response::Error(ctx, 404, expense.error().message());
  response::JSON(ctx, 200, db::toJson(service::mapExpenseResponse(*expense)));
}

void ExpenseHandler::CreateExpense(Ctx& ctx) {
  const auto body = parseJsonBody(ctx);
  if (!body) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto record = dto::readExpenseRequest(*body);
  if (!record) return response::Error(ctx, 400, kInvalidBodyLowercase);
  // A body without paidBy passes the empty text, so the payer is filled from the session. An empty
  // result means the refusal is already answered; otherwise the settled payer replaces the one in
  // the record before the service sees it.
  auto paidBy = actingStaffID(ctx, record->paidBy.value_or(std::string()), "paidBy is required");
  if (!paidBy) return;
  record->paidBy = *paidBy;
  auto expense = service_.Create(std::move(*record));
  if (!expense) return response::Error(ctx, 400, expense.error().message());
  response::JSON(ctx, 201, db::toJson(service::mapExpenseResponse(*expense)));
}

std::unique_ptr<ExpenseHandler> NewExpenseHandler(service::ExpenseService& service,
                                                  service::ExpenseReportService& reports) {
  return std::make_unique<ExpenseHandler>(service, reports);
}

}  // namespace norvale::api::handlers

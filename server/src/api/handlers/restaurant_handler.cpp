#include "api/handlers/restaurant_handler.h"

#include "api/dto/restaurant_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

void answerInternal(Ctx& ctx, const Error& e) { response::Error(ctx, 500, e.message()); }

}  // namespace

void RestaurantHandler::GetSections(Ctx& ctx) {
  auto sections = service_.GetSections();
  if (!sections) return answerInternal(ctx, sections.error());
  response::JSON(ctx, 200, db::toJson(*sections));
}

void RestaurantHandler::CreateSection(Ctx& ctx) {
  auto req = readJsonBody<dto::CreateTableSectionRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto section = service_.CreateSection(*req);
  if (!section) return answerInternal(ctx, section.error());
  response::JSON(ctx, 201, db::toJson(*section));
}

void RestaurantHandler::GetSectionByID(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Section");
  if (!id) return;
  auto section = service_.GetSectionByID(*id);
  if (!section) return response::Error(ctx, 404, "Section not found");
  response::JSON(ctx, 200, db::toJson(*section));
}

void RestaurantHandler::UpdateSection(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Section");
  if (!id) return;
  auto req = readJsonBody<dto::UpdateTableSectionRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto section = service_.UpdateSection(*id, *req);
  // Every refusal is 500 with its text: "record not found" for a section the account does not have.
  if (!section) return answerInternal(ctx, section.error());
  response::JSON(ctx, 200, db::toJson(*section));
}

void RestaurantHandler::DeleteSection(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Section");
  if (!id) return;
  // Safe to repeat: a section that is already gone (or another account's, which is left
  // as it is) is answered as deleted.
  if (auto st = service_.DeleteSection(*id); !st && !st.error().isNotFound()) return answerInternal(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Section deleted successfully"}});
}

void RestaurantHandler::GetTables(Ctx& ctx) {
  std::optional<std::string> sectionId;
  if (std::string s = ctx.query("sectionId"); !s.empty()) sectionId = std::move(s);
  auto tables = service_.GetTables(sectionId);
  if (!tables) return answerInternal(ctx, tables.error());
  response::JSON(ctx, 200, db::toJson(*tables));
}

void RestaurantHandler::CreateTable(Ctx& ctx) {
  auto req = readJsonBody<dto::CreateTableRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto table = service_.CreateTable(*req);
  if (!table) return answerInternal(ctx, table.error());
  response::JSON(ctx, 201, db::toJson(*table));
}

void RestaurantHandler::GetTableByID(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Table");
  if (!id) return;
  auto table = service_.GetTableByID(*id);
  if (!table) return response::Error(ctx, 404, "Table not found");
  response::JSON(ctx, 200, db::toJson(*table));
}

void RestaurantHandler::UpdateTable(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Table");
  if (!id) return;
  auto req = readJsonBody<dto::UpdateTableRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto table = service_.UpdateTable(*id, *req);
  // Every refusal is 500 with its text: "record not found" for a table the account does not have.
  if (!table) return answerInternal(ctx, table.error());
  response::JSON(ctx, 200, db::toJson(*table));
}

void RestaurantHandler::DeleteTable(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Table");
  if (!id) return;
  // Safe to repeat: a table that is already gone (or another account's, which is left as
  // it is) is answered as deleted.
  if (auto st = service_.DeleteTable(*id); !st && !st.error().isNotFound()) return answerInternal(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Table deleted successfully"}});
}

std::unique_ptr<RestaurantHandler> NewRestaurantHandler(service::RestaurantService& service) {
  return std::make_unique<RestaurantHandler>(service);
}

}  // namespace norvale::api::handlers

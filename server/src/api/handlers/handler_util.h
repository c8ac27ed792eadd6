#pragma once
// The small steps every handler shares: the account id and path parameters. The body
// reader is api/http/request_body.h, the answer of a call api/http/answer.h.

#include <optional>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "api/http/locals.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/error.h"
#include "db/keyset.h"
#include "db/orm.h"

namespace norvale::api {

// The refusal of an unreadable body, in the two spellings the routes have always answered.
inline constexpr char kInvalidBody[] = "Invalid request body";
inline constexpr char kInvalidBodyLowercase[] = "invalid request body";
inline constexpr char kInternal[] = "Internal server error";

// The account id of the request; answers 400 "License ID not found in context" when there is none.
std::optional<int64_t> requireLicenseID(Ctx& ctx);

// A path parameter; answers 400 "<entity> ID is required" when it is empty.
std::optional<std::string> requireParam(Ctx& ctx, std::string_view name, std::string_view entity);

// The window of a list a caller reads a page at a time: `limit` and `offset`, whole
// numbers of 0 or more, and `cursor`, the nextCursor of an earlier answer of the same list
// (`order`). Answers 400 and gives false for anything else.
bool readWindow(Ctx& ctx, const db::KeysetOrder& order, db::Window& window);
// The `cursor` of such a list alone, into `after` (left empty for none or an empty one).
// Answers 400 and gives false for a text that is not a cursor of `order`.
bool readCursor(Ctx& ctx, const db::KeysetOrder& order, std::optional<std::vector<db::Value>>& after);

// Answers a page of a list (read with readWindow's window): each row as `json` writes
// it, then the cursor of the page after it.
template <class R, class ToJson>
void answerPage(Ctx& ctx, const db::Page<R>& page, ToJson&& json) {
  db::Json rows = db::Json::array();
  for (const auto& row : page.rows) rows.push_back(json(row));
  response::Page(ctx, rows, page.nextCursor);
}

// The JSON body of an edit, when it reads through `view` (tried on a scratch record), so
// that an unreadable body is refused before the stored record is looked up; the edit
// then lays it over the stored record with `view.fromJson`.
template <class R>
Result<db::Json> readEditBody(const Ctx& ctx, const db::View<R>& view) {
  NV_ASSIGN_OR_RETURN(db::Json body, parseJsonBody(ctx));
  R scratch{};
  NV_TRY(view.fromJson(body, scratch));
  return body;
}

}  // namespace norvale::api

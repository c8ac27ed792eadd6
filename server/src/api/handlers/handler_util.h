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

// Answers a list read a window at a time, as answerPage answers it whole: `read(window)` gives
// a db::Page of at most the window's limit (with the cursor after it when it came back full),
// and the list is read in windows of `pageSize` rows, each after the last row of the one
// before, written out row by row as the caller takes it. Only a window's rows and a piece of
// the answer are held, however long the list. The first window is read before the answer
// starts: its failure answers `failStatus` with `failText` (the error's own text when empty);
// a later one cuts the answer short. `read` runs after the handler has returned: it may hold only what outlives the
// request.
template <class Read, class ToJson>
void answerPageInWindows(Ctx& ctx, const db::KeysetOrder& order, const db::Window& window, Read read, ToJson json,
                         int failStatus, std::string_view failText = {}, int64_t pageSize = 200) {
  auto windowAfter = [pageSize](int64_t left, int64_t offset, const std::optional<std::vector<db::Value>>& after) {
    return db::Window{.limit = db::pageLimit(left, pageSize), .offset = offset, .after = after};
  };
  auto first = read(windowAfter(window.limit, window.offset, window.after));
  if (!first) return response::Error(ctx, failStatus, failText.empty() ? first.error().message() : failText);
  response::StreamPage(
      ctx,
      [&order, window, read = std::move(read), json = std::move(json), windowAfter,
       first = std::move(*first)](const response::ElementSink& add) mutable -> Result<response::NextCursor> {
        int64_t left = window.limit;
        auto page = std::move(first);
        while (true) {
          for (const auto& row : page.rows)
            if (!add(response::text(json(row)))) return fail("the caller went away");
          if (left > 0) left -= static_cast<int64_t>(page.rows.size());
          // A window that came back short ends the list; the caller's limit reached ends it with
          // the cursor of the rows after it.
          if (!page.nextCursor || left == 0) return left == 0 ? page.nextCursor : std::nullopt;
          NV_ASSIGN_OR_RETURN(auto after, db::readCursor(order, *page.nextCursor));
          NV_ASSIGN_OR_RETURN(page, read(windowAfter(left, 0, after)));
        }
      });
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

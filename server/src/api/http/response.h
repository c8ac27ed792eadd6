#pragma once
// The response envelope: {"success": bool, "data": ..., "error": {"message": ...}}.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "db/orm.h"

namespace norvale::api::response {

using Json = db::Json;

// Answers `data` in the envelope; `success` is true exactly for 2xx statuses.
void JSON(Ctx& ctx, int status, const Json& data);
// A successful answer (`status` 2xx) with a record as `data`, whose text `writeRecord`
// appends (RecordAfterCommit: db::appendJson, no JSON tree) once the request's transaction
// is committed (see Ctx::sendAfterCommit): for a record written by the request, whose text
// is long.
void RecordTextAfterCommit(Ctx& ctx, int status, std::function<void(std::string& out)> writeRecord);
template <class R>
void RecordAfterCommit(Ctx& ctx, int status, R record) {
  RecordTextAfterCommit(ctx, status, [record = std::move(record)](std::string& out) { db::appendJson(out, record); });
}
// Answers a failure with its message.
void Error(Ctx& ctx, int status, std::string_view message);

// A long list answered as it is produced (`Ctx::stream`): `produce` hands the elements'
// JSON texts to `add` one at a time; `add` gives false once the caller has gone, and
// `produce` then stops. The answer is byte for byte what JSON would write for the whole list, and only a
// few tens of kilobytes of it are held at any time. A failure of `produce` is logged and
// cuts the answer short. `produce` runs after the handler has returned: it may hold only
// what outlives the request.
using ElementSink = std::function<bool(std::string_view elementText)>;
void StreamList(Ctx& ctx, std::function<Status(const ElementSink& add)> produce);

// The lists a caller reads a page at a time answer, after `data`, the cursor of the page
// after this one: `"nextCursor"` a text when a limit was asked and the page came back
// full (there may be more), null otherwise.
using NextCursor = std::optional<std::string>;
// A page answered as one text.
void Page(Ctx& ctx, const Json& rows, const NextCursor& next);
// A page answered as it is produced, as StreamList does; `produce` gives the next cursor.
void StreamPage(Ctx& ctx, std::function<Result<NextCursor>(const ElementSink& add)> produce);
// The same for elements that are long themselves (a record with a long list inside): each
// element is handed over in parts, the first of each with `startsElement` true, the rest
// appended to it as they come; only a piece of the answer is held at any time.
using PartSink = std::function<bool(std::string_view text, bool startsElement)>;
void StreamPageInParts(Ctx& ctx, std::function<Result<NextCursor>(const PartSink& add)> produce);

// A record that leads with a long list, answered as it is produced, as StreamList answers a
// list: `recordHead` is the record's text up to and with the list's "[" (such as
// {"items":[), `produce` hands the list's elements to `add` and gives the record's text after
// them, from the list's "]" to the record's "}". The answer is byte for byte what JSON would
// write for the whole record.
void StreamRecordWithList(Ctx& ctx, std::string_view recordHead,
                          std::function<Result<std::string>(const ElementSink& add)> produce);

// The text JSON writes for a value (compact, invalid UTF-8 replaced).
std::string text(const Json& value);

}  // namespace norvale::api::response

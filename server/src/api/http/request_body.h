#pragma once
// The one body reader: the body must be declared as JSON ("application/json",
// parameters allowed) and parse into the handler's input record (or, for a body that is
// a bare array, a list of records). Every whole number in it must lie within the
// accepted ceiling (money::kLargestAccepted): one beyond it, or a number no numeric type
// holds (1e999), is refused like any other unreadable body. The error text is the parser's, the
// decoder's or the range refusal's; handlers answer it with their own "Invalid request
// body" form.

#include <memory>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "core/error.h"
#include "db/orm.h"

namespace norvale::api {

// True for "application/json" in any case, with blanks and parameters around it.
bool isJsonContentType(std::string type);

// True for the refusal of a number beyond the accepted ceiling.
bool isOutOfRange(const Error& e);

// The body as JSON, or the parser's error (also for a body not declared as JSON).
using ParsedBody = std::shared_ptr<const Result<db::Json>>;

// Parses the body once, ahead of the request's transaction, so that the store is not held
// while a body is read; the readers below then take that parse.
void parseBodyAhead(Ctx& ctx);

// The parse made ahead, or the body parsed now.
ParsedBody parsedBody(const Ctx& ctx);

// The body as JSON (a copy the caller may change), or the parser's error.
Result<db::Json> parseJsonBody(const Ctx& ctx);

// The body decoded into `T`. A list body is decoded as the field `listField` (the name
// its decoding errors give).
template <class T>
Result<T> readJsonBody(const Ctx& ctx, std::string_view listField = "items") {
  const ParsedBody parsed = parsedBody(ctx);
  if (!*parsed) return fail(parsed->error());
  const db::Json& j = **parsed;
  T out{};
  if constexpr (db::Described<T>) {
    NV_TRY(db::fromJson(j, out));
  } else {
    NV_TRY(db::FieldTraits<T>::fromJson(j, listField, out));
  }
  return out;
}

// The body read into `into` through a view of its record: only the view's keys are set.
template <class R>
Status readJsonBody(const Ctx& ctx, const db::View<R>& view, R& into) {
  const ParsedBody parsed = parsedBody(ctx);
  if (!*parsed) return fail(parsed->error());
  return view.fromJson(**parsed, into);
}

}  // namespace norvale::api

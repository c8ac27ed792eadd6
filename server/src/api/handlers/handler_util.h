#pragma once
// The small steps every handler shares: the account id, path parameters, the body,
// and mapping a service error to its answer.

#include <optional>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "api/http/locals.h"
#include "api/http/response.h"
#include "core/error.h"
#include "db/orm.h"

namespace norvale::api {

// Parses the body as JSON into a described request record. The error text is the
// parser's (handlers answer it with their own "Invalid request body" form).
template <class T>
Result<T> parseBody(const Ctx& ctx) {
  db::Json j;
  try {
    j = db::Json::parse(ctx.body());
  } catch (const db::Json::parse_error& e) {
    return fail(ctx.body().empty() ? std::string("unexpected end of JSON input") : std::string(e.what()));
  }
  T out{};
  NV_TRY(db::fromJson(j, out));
  return out;
}

// The account id of the request; answers 400 "License ID not found in context" when there is none.
std::optional<int64_t> requireLicenseID(Ctx& ctx);

// A path parameter; answers 400 "<entity> ID is required" when it is empty.
std::optional<std::string> requireParam(Ctx& ctx, std::string_view name, std::string_view entity);

// Answers a service error: "record not found" from the store as 404 "<entity> not found"
// (when an entity is given), anything else with `otherStatus` and the error's text.
void answerError(Ctx& ctx, const Error& error, int otherStatus, std::string_view entity = {});

}  // namespace norvale::api

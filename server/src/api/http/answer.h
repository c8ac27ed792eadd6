#pragma once
// Answering a service call. An error kind maps to its status — Generic 400, NotFound
// 404, Store 500, Unauthorized 401, Forbidden 403, Internal 500 — with the error's own
// text. A route whose contract fixes other answers lists them as rules, tried in order
// before that table: a rule matches errors of its kind (of any kind when it names none)
// and answers its status with its text (the error's own text when it gives none).

#include <initializer_list>
#include <optional>
#include <string_view>

#include "api/http/context.h"
#include "api/http/response.h"
#include "core/error.h"

namespace norvale::api {

struct OnError {
  std::optional<ErrorKind> kind;  // none: any kind
  int status = 500;
  std::string_view text = {};  // empty: the error's own text
};

// A rule for errors of any kind.
inline OnError anyError(int status, std::string_view text = {}) { return OnError{std::nullopt, status, text}; }

// The status of an error kind when no rule of the route says otherwise.
int statusOf(ErrorKind kind);

// Answers the error by the route's rules, else by its kind.
void answerError(Ctx& ctx, const Error& error, std::initializer_list<OnError> rules = {});

// Answers a call's result: its value in the envelope with `okStatus`, or its error as
// answerError does.
template <class T>
void answer(Ctx& ctx, const Result<T>& result, int okStatus, std::initializer_list<OnError> rules = {}) {
  if (!result) return answerError(ctx, result.error(), rules);
  response::JSON(ctx, okStatus, db::toJson(*result));
}

}  // namespace norvale::api

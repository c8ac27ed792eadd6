/*
 * Turns an error into an answer: the first of the route's rules that fits decides, and the kind's
 * default status serves when none does.
 */
#include "api/http/answer.h"

namespace norvale::api {

int statusOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Generic:
      return 400;
    case ErrorKind::NotFound:
      return 404;
    case ErrorKind::Unauthorized:
      return 401;
    case ErrorKind::Forbidden:
      return 403;
    case ErrorKind::Store:
    case ErrorKind::Internal:
      return 500;
  }
  return 500;
}

void answerError(Ctx& ctx, const Error& error, std::initializer_list<OnError> rules) {
  for (const auto& rule : rules) {
    // A rule without a kind fits every error, so rules placed after it are never reached.
    if (rule.kind && *rule.kind != error.kind()) continue;
    return response::Error(ctx, rule.status, rule.text.empty() ? std::string_view(error.message()) : rule.text);
  }
  response::Error(ctx, statusOf(error.kind()), error.message());
}

}  // namespace norvale::api

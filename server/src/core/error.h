#pragma once
// Errors are values. The message is the English text a user sees; it travels
// unchanged from the store and the services to the handlers, which map the kind
// to an HTTP status.

#include <expected>
#include <string>
#include <utility>

namespace norvale {

enum class ErrorKind {
  Generic,       // a validation or business rule refused the request
  NotFound,      // the store found no matching row ("record not found")
  Store,         // the store reported a failure (constraint, I/O, busy)
  Unauthorized,  // sign-in failed or a token was refused
  Forbidden,     // a permission was denied
  Throttled,     // too many attempts for now (a PIN lockout)
  Internal,      // a fault of the server itself
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Generic)
      : message_(std::move(message)), kind_(kind) {}

  static Error generic(std::string m) { return Error(std::move(m), ErrorKind::Generic); }
  static Error notFound(std::string m = "record not found") { return Error(std::move(m), ErrorKind::NotFound); }
  static Error store(std::string m) { return Error(std::move(m), ErrorKind::Store); }
  static Error unauthorized(std::string m) { return Error(std::move(m), ErrorKind::Unauthorized); }
  static Error forbidden(std::string m) { return Error(std::move(m), ErrorKind::Forbidden); }
  static Error internal(std::string m) { return Error(std::move(m), ErrorKind::Internal); }
  static Error throttled(std::string m) { return Error(std::move(m), ErrorKind::Throttled); }

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  bool isNotFound() const { return kind_ == ErrorKind::NotFound; }

  // The store found no row of a named entity looked up by its id: "Order not found".
  // The routes answer it with 404 when the entity is the one their path names.
  static Error missing(std::string_view entity) {
    Error e(std::string(entity) + " not found", ErrorKind::NotFound);
    e.entity_ = std::string(entity);
    return e;
  }
  // The entity a `missing` error names; empty for any other error (a wrapped one too).
  const std::string& entity() const { return entity_; }
  // This error, or, when it is the store's bare not-found, the `missing` one of the entity.
  Error naming(std::string_view entity) const {
    return kind_ == ErrorKind::NotFound && entity_.empty() && message_ == "record not found" ? missing(entity) : *this;
  }

  // "prefix: cause", keeping the cause's kind (as error wrapping does).
  Error wrap(std::string_view prefix) const& { return Error(std::string(prefix) + ": " + message_, kind_); }

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Generic;
  std::string entity_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

inline Status ok() { return {}; }

// The result, with the store's bare not-found turned into the named entity's.
template <class T>
std::expected<T, Error> naming(std::expected<T, Error> r, std::string_view entity) {
  if (!r) return std::unexpected<Error>(r.error().naming(entity));
  return r;
}

}  // namespace norvale

// Propagates an error out of a function returning Result/Status.
#define NV_TRY(expr)                                                                \
  do {                                                                              \
    auto&& nv_try_result_ = (expr);                                                 \
    if (!nv_try_result_) return ::norvale::fail(std::move(nv_try_result_).error()); \
  } while (0)

// Assigns the value of a Result to `lhs`, or propagates its error.
#define NV_CONCAT_INNER(a, b) a##b
#define NV_CONCAT(a, b) NV_CONCAT_INNER(a, b)
#define NV_ASSIGN_OR_RETURN(lhs, expr) NV_ASSIGN_OR_RETURN_IMPL(NV_CONCAT(nv_res_, __LINE__), lhs, expr)
#define NV_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)            \
  auto tmp = (expr);                                        \
  if (!tmp) return ::norvale::fail(std::move(tmp).error()); \
  lhs = std::move(*tmp)

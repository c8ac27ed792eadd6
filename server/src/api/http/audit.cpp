/*
 * Builds an audit row from the context of a request and inserts it. The middleware lets the rest
 * of the chain run first, because the status, the route pattern and the signed-in member are read
 * from the context afterwards. The pattern then drives the helpers: its first segment gives the
 * resource, and its ":name" segments say which path parameters to look up for the resource id and
 * the metadata. Methods that are not audited pass straight through.
 */
#include "api/http/audit.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "api/http/auth_middleware.h"
#include "api/http/locals.h"
#include "core/log.h"
#include "core/text.h"
#include "model/audit.h"

namespace norvale::api {
namespace {

// Listed by precedence: for a pattern with both orderId and paymentId, auditTarget tries orderId
// first, wherever it stands in the path.
constexpr std::array<std::string_view, 8> kResourceIdParams = {"id",         "orderId", "paymentId", "productId",
                                                               "categoryId", "addonId", "staffId",   "vendorId"};

std::string lower(std::string_view s) { return text::lower(std::string(s)); }

bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The ":name" segments of a route pattern, in order.
std::vector<std::string> parameterNames(std::string_view pattern) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < pattern.size()) {
    size_t j = pattern.find('/', i);
    if (j == std::string_view::npos) j = pattern.size();
    std::string_view segment = pattern.substr(i, j - i);
    // A lone ":" carries no name and is skipped, as is the empty segment before a leading slash.
    if (segment.size() > 1 && segment.front() == ':') names.emplace_back(segment.substr(1));
    i = j + 1;
  }
  return names;
}

bool looksSecret(std::string_view name) {
  const std::string n = lower(name);
  // Matches anywhere in the lowered name: "userToken" counts through "token", and "shipping" does
  // too, through its "pin".
  for (std::string_view word : {"token", "pin", "password", "secret"})
    if (n.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

bool isAuditedMethod(std::string_view method) {
  return method == "PUT" || method == "POST" || method == "PATCH" || method == "DELETE";
}

std::string auditAction(std::string_view method) {
  if (method == "PUT" || method == "PATCH") return "update";
  if (method == "POST") return "create";
  if (method == "DELETE") return "delete";
  return lower(method);
}

std::string routePattern(const Ctx& ctx) { return ctx.routePath().empty() ? ctx.path() : ctx.routePath(); }

std::pair<std::string, std::optional<std::string>> auditTarget(const Ctx& ctx) {
  const std::string pattern = routePattern(ctx);
  std::string_view rest = pattern;
  // "/v1/orders/:id" leaves "orders/:id" and so "orders"; "/health" keeps its leading slash, so
  // its first segment is empty and becomes "unknown".
  if (rest.starts_with("/v1/")) rest.remove_prefix(4);
  std::string resource(rest.substr(0, rest.find('/')));
  if (resource.empty()) resource = "unknown";

  const std::vector<std::string> names = parameterNames(pattern);
  for (std::string_view candidate : kResourceIdParams) {
    if (std::find(names.begin(), names.end(), candidate) == names.end()) continue;
    std::string value = ctx.param(candidate);
    if (!isBlank(value)) return {resource, std::move(value)};
  }
  return {resource, std::nullopt};
}

db::Json auditMetadata(const Ctx& ctx) {
  db::Json params = db::Json::object();
  for (const auto& name : parameterNames(routePattern(ctx))) params[name] = ctx.param(name);
  db::Json query = db::Json::object();
  // Repeated names keep their last value.
  for (const auto& [name, value] : ctx.request().params) query[name] = looksSecret(name) ? "[redacted]" : value;
  return db::Json{{"params", std::move(params)}, {"query", std::move(query)}};
}

Handler AuditMutations(db::Db db) {
  return [db](Ctx& ctx) {
    if (!isAuditedMethod(ctx.method())) return ctx.next();
    ctx.next();

    const auto licenseId = GetLicenseID(ctx);
    const model::Staff* staff = GetAuthenticatedStaff(ctx);
    if (!licenseId || staff == nullptr) return;

    auto [resource, resourceId] = auditTarget(ctx);
    // A status of zero or below is recorded as 200, and so as a success.
    const int status = ctx.status() > 0 ? ctx.status() : 200;
    model::AuditLog row;
    row.licenseId = *licenseId;
    row.staffId = staff->id;
    row.action = auditAction(ctx.method());
    row.resource = std::move(resource);
    row.resourceId = std::move(resourceId);
    row.route = routePattern(ctx);
    row.method = ctx.method();
    row.statusCode = status;
    // The status as answered: a path that nothing matched is recorded with its
    // 404 or 405, so such a row never reads as a success.
    row.success = status < 400;
    // Bytes that are not valid UTF-8 are replaced, since the library's strict default would throw
    // here, after the chain has run, and the row would be lost.
    row.metadata.bytes = auditMetadata(ctx).dump(-1, ' ', false, db::Json::error_handler_t::replace);
    if (auto st = db::insert(db, row); !st) log::info("Warning: Failed to write audit log: {}", st.error().message());
  };
}

}  // namespace norvale::api

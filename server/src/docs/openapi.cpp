/*
 * Builds the OpenAPI 2.0 description of the HTTP API from operations and schemas registered
 * beforehand. Registering only stores them; each call of toJson assembles the whole document anew
 * from what is held at that moment, with the free functions each making one piece of it. One mutex
 * guards the stored operations, schemas and sources. The private definitions() expects its caller
 * to hold that mutex, because std::mutex cannot be locked twice by one thread. Definition sources
 * run under it as well, so a source must not call back into the same document.
 */
#include "docs/openapi.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/text.h"

namespace norvale::docs {
namespace {

using nlohmann::ordered_json;

// Has to name the key under which definitions() stores the envelope, or the error answers would
// refer to nothing.
constexpr std::string_view kErrorEnvelope = "#/definitions/response.ErrorEnvelope";
constexpr std::string_view kBearerName = "BearerAuth";
constexpr std::string_view kArrayMark = "[]";

std::string upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values other than EOF, and a char above 127 may be negative,
  // hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view s) { return text::lower(std::string(s)); }

// Calls fn(segment) for every segment between slashes.
template <class Fn>
void forEachSegment(std::string_view path, Fn fn) {
  size_t start = 0;
  // The test is <= so that a trailing slash still yields its empty last segment: "/a/" gives "",
  // "a" and "". When no slash is left, end is the size, start becomes size + 1 and the loop stops.
  // An empty path gives one empty segment.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    fn(path.substr(start, end - start));
    start = end + 1;
  }
}

// "/v1/orders/:id" -> "/v1/orders/{id}".
std::string documentPath(std::string_view routed) {
  // Paths in the document must begin with a slash, so an empty route cannot be used as the key as
  // it stands.
  if (routed.empty()) return "/";
  std::string out;
  bool first = true;
  forEachSegment(routed, [&](std::string_view segment) {
    // The slash goes before each segment but the first. The empty segment ahead of a leading slash
    // therefore writes nothing, and "/v1/orders" comes back unchanged.
    if (!first) out += '/';
    first = false;
    // A lone ":" has no name to put in braces and is copied as it is. pathParameterNames makes the
    // same test, and the two must agree, or the path would hold a name without a parameter or the
    // reverse.
    if (segment.size() > 1 && segment.front() == ':') {
      out += '{';
      out += segment.substr(1);
      out += '}';
    } else {
      out += segment;
    }
  });
  return out;
}

// Gives the names in path order without their colon: "/v1/orders/:id/items/:item" gives "id" and
// "item".
std::vector<std::string> pathParameterNames(std::string_view routed) {
  std::vector<std::string> names;
  forEachSegment(routed, [&](std::string_view segment) {
    if (segment.size() > 1 && segment.front() == ':') names.emplace_back(segment.substr(1));
  });
  return names;
}

// A definition name, or "[]Name" for an array of that definition.
ordered_json schemaFor(std::string_view ref) {
  // Takes off one leading mark only: "[]Order" becomes an array whose items refer to
  // "#/definitions/Order".
  if (ref.starts_with(kArrayMark)) {
    ref.remove_prefix(kArrayMark.size());
    return {{"type", "array"}, {"items", {{"$ref", "#/definitions/" + std::string(ref)}}}};
  }
  return {{"$ref", "#/definitions/" + std::string(ref)}};
}

// Removes the mark as schemaFor does, since definitions are stored under the bare name.
std::string_view definitionName(std::string_view ref) {
  if (ref.starts_with(kArrayMark)) ref.remove_prefix(kArrayMark.size());
  return ref;
}

// Fills in for an empty description, which OpenAPI requires on each response. A status not listed
// here is described as plain "Response".
std::string_view reasonText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request URI Too Long";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Response";
  }
}

// {"success":true,"data":<the answer's schema>}, and the next page's cursor of a paged
// list. An answer that names no schema carries an object.
ordered_json successEnvelope(std::string_view dataRef, bool paged) {
  ordered_json properties = ordered_json::object();
  properties["success"] = {{"type", "boolean"}, {"description", "true"}};
  properties["data"] = dataRef.empty() ? ordered_json{{"type", "object"}} : schemaFor(dataRef);
  ordered_json required = ordered_json::array({"success"});
  // Without a schema, data is still described as an object but a client may not count on it being
  // there.
  if (!dataRef.empty()) required.push_back("data");
  // The key is required and its value may be null, so the last page still carries nextCursor.
  // OpenAPI 2.0 has no null type, which is why the extension x-nullable says it.
  if (paged) {
    properties["nextCursor"] = {{"type", "string"},
                                {"x-nullable", true},
                                {"description", "The cursor of the next page; null when this page was the last"}};
    required.push_back("nextCursor");
  }
  return {{"type", "object"}, {"required", std::move(required)}, {"properties", std::move(properties)}};
}

// {"success":false,"error":{"message":...}}: every refusal and failure in JSON.
// Its code and details are reserved: no answer fills them.
ordered_json errorEnvelope() {
  ordered_json error = {
      {"type", "object"},
      {"required", ordered_json::array({"message"})},
      {"properties",
       {{"message", {{"type", "string"}}},
        {"code", {{"type", "string"}, {"description", "Reserved: never filled"}}},
        {"details", {{"type", "object"}, {"additionalProperties", true}, {"description", "Reserved: never filled"}}}}}};
  ordered_json properties = ordered_json::object();
  properties["success"] = {{"type", "boolean"}, {"description", "false"}};
  properties["error"] = std::move(error);
  return {{"type", "object"},
          {"required", ordered_json::array({"success", "error"})},
          {"properties", std::move(properties)}};
}

// The answers of kAnyRouteAnswers. A plain-text body is a text, as the format writes a
// body that is no JSON.
ordered_json sharedAnswers() {
  ordered_json answers = ordered_json::object();
  for (const SharedAnswer& shared : kAnyRouteAnswers) {
    // The key is the name that operationJson writes after "#/responses/". Both take it from the
    // same table, so the reference resolves.
    answers[shared.name] = {
        {"description", shared.description},
        {"schema", shared.plainText ? ordered_json{{"type", "string"}} : ordered_json{{"$ref", kErrorEnvelope}}}};
  }
  return answers;
}

ordered_json parameterJson(const Parameter& p) {
  ordered_json j = ordered_json::object();
  j["name"] = p.name;
  j["in"] = p.in;
  if (!p.description.empty()) j["description"] = p.description;
  // A path parameter is always required in OpenAPI 2.0.
  j["required"] = p.required || p.in == "path";
  // OpenAPI 2.0 describes a body by a schema and other parameters by a plain type, so exactly one
  // of the two keys is written. Left empty, a body is an object and anything else a string.
  if (p.in == "body") {
    j["schema"] = p.schemaRef.empty() ? ordered_json{{"type", "object"}} : schemaFor(p.schemaRef);
  } else {
    j["type"] = p.type.empty() ? "string" : p.type;
  }
  return j;
}

// Turns one stored operation into the entry under its path and method. The path's own parameters
// are worked out first, then the listed answers are written, and last the shared answers fill the
// statuses still free.
ordered_json operationJson(const Operation& op) {
  ordered_json j = ordered_json::object();
  if (!op.tag.empty()) j["tags"] = ordered_json::array({op.tag});
  j["summary"] = op.summary;
  j["description"] = op.description;

  // Path parameters the operation leaves out come first, in path order.
  std::vector<Parameter> parameters;
  for (const std::string& name : pathParameterNames(op.path)) {
    // Name and place are compared together, as OpenAPI identifies a parameter by both: a query
    // parameter "id" does not stand in for the ":id" of the path.
    bool listed =
        std::ranges::any_of(op.parameters, [&](const Parameter& p) { return p.in == "path" && p.name == name; });
    if (!listed) parameters.push_back(Parameter{.name = name, .in = "path", .type = "string", .required = true});
  }
  parameters.insert(parameters.end(), op.parameters.begin(), op.parameters.end());

  // Form fields (file uploads) cannot arrive as JSON.
  bool form = std::ranges::any_of(parameters, [](const Parameter& p) { return p.in == "formData"; });
  j["consumes"] = ordered_json::array({form ? "multipart/form-data" : "application/json"});
  // The answers of the routes are JSON; those of the connection (kAnyRouteAnswers) text.
  j["produces"] = ordered_json::array({"application/json", "text/plain"});

  if (!parameters.empty()) {
    ordered_json list = ordered_json::array();
    for (const Parameter& p : parameters) list.push_back(parameterJson(p));
    j["parameters"] = std::move(list);
  }

  ordered_json responses = ordered_json::object();
  for (const Response& r : op.responses) {
    ordered_json entry = ordered_json::object();
    entry["description"] = r.description.empty() ? std::string(reasonText(r.status)) : r.description;
    // From 400 up the schemaRef is ignored in favour of the error envelope; unresolvedReferences
    // draws the line at the same status.
    if (r.status >= 400) {
      entry["schema"] = {{"$ref", std::string(kErrorEnvelope)}};
    } else {
      entry["schema"] = successEnvelope(r.schemaRef, op.paged);
    }
    for (const Header& h : r.headers) {
      ordered_json header = {{"type", h.type.empty() ? "string" : h.type}};
      if (!h.description.empty()) header["description"] = h.description;
      // The first header creates the "headers" object, so an answer without any has no such key.
      entry["headers"][h.name] = std::move(header);
    }
    // JSON keys are text, so the status is written as a string. If an operation lists a status
    // twice, the later answer replaces the earlier.
    responses[std::to_string(r.status)] = std::move(entry);
  }
  // OpenAPI 2.0 requires at least one answer.
  if (responses.empty()) responses["200"] = {{"description", "OK"}};
  // Has to follow the check for an empty list, which would otherwise find these answers and never
  // add the 200. A status the operation lists itself is kept: one that lists 200 and 500 gains
  // references for 408, 413, 414, 431 and 503 only.
  for (const SharedAnswer& shared : kAnyRouteAnswers) {
    const std::string status = std::to_string(shared.status);
    if (!responses.contains(status)) responses[status] = {{"$ref", std::string("#/responses/") + shared.name}};
  }
  j["responses"] = std::move(responses);

  // Gives [{"BearerAuth":[]}]. The inner list is for scopes, which OpenAPI 2.0 leaves empty for
  // any scheme but oauth2.
  if (op.bearer) j["security"] = ordered_json::array({{{std::string(kBearerName), ordered_json::array()}}});
  return j;
}

}  // namespace

void ApiDocument::addOperation(Operation op) {
  std::lock_guard lock(mutex_);
  // Upper case comes before the search, so that "get" and "GET" on one path count as the same
  // operation. Stored methods have passed through here too. Paths are compared exactly as routed.
  op.method = upper(op.method);
  auto same =
      std::ranges::find_if(operations_, [&](const Operation& o) { return o.method == op.method && o.path == op.path; });
  if (same != operations_.end()) {
    *same = std::move(op);
  } else {
    operations_.push_back(std::move(op));
  }
}

void ApiDocument::addDefinition(std::string name, nlohmann::ordered_json schema) {
  std::lock_guard lock(mutex_);
  definitions_[name] = std::move(schema);
}

// The source is only stored here and runs anew for each toJson and each unresolvedReferences.
// Whatever it captures by reference must therefore live as long as the document is used.
void ApiDocument::addDefinitionSource(DefinitionSource source) {
  std::lock_guard lock(mutex_);
  sources_.push_back(std::move(source));
}

nlohmann::ordered_json ApiDocument::definitions() const {
  // Sources write into a copy, so what they add never enters definitions_ and is worked out afresh
  // next time.
  ordered_json all = definitions_;
  for (const DefinitionSource& source : sources_) source(all);
  // Written after the sources, so that no schema of the same name can displace the envelope the
  // error answers refer to.
  all["response.ErrorEnvelope"] = errorEnvelope();
  all["response.Message"] = {{"type", "object"},
                             {"required", ordered_json::array({"message"})},
                             {"properties", {{"message", {{"type", "string"}}}}}};
  return all;
}

nlohmann::ordered_json ApiDocument::toJson() const {
  std::lock_guard lock(mutex_);
  ordered_json doc = ordered_json::object();
  doc["swagger"] = "2.0";
  doc["info"] = {{"description", "API Server for Norvale POS"},
                 {"title", "Norvale POS API"},
                 {"contact", ordered_json::object()},
                 {"version", "1.0"}};
  // No host: the page sends "Try it out" to the server it was loaded from, whatever address
  // or port that is. No base path either: each path is written whole, as routed, so that a
  // tool matches a request's path to its operation as it stands.

  ordered_json paths = ordered_json::object();
  for (const Operation& op : operations_) {
    // Operations of one path share an entry: GET and POST on "/v1/orders" become "get" and "post"
    // beneath it. OpenAPI wants these keys in lower case, while the operations are stored in
    // upper. Paths stand in the order in which they were first registered, since ordered_json
    // keeps insertion order.
    paths[documentPath(op.path)][lower(op.method)] = operationJson(op);
  }
  doc["paths"] = std::move(paths);
  doc["definitions"] = definitions();
  // The answer every operation gives for a record it names that is not there, written once
  // here rather than on each operation; an operation that answers otherwise says so.
  ordered_json notFound = ordered_json::object();
  notFound["description"] =
      "A record named by the path that the caller's account does not have (never made, deleted, or another "
      "account's) is answered 404 with the record's name, {\"success\":false,\"error\":{\"message\":\"Order "
      "not found\"}} and likewise (Payment, Customer, Product, Variant, Addon, Category, Kitchen station, "
      "Kitchen routing rule, Section, Table, Staff, shift). Where an operation lists another answer for it, that "
      "one holds: deleting a product, category, table, section, kitchen station or routing rule that is not "
      "there answers 200 with the operation's message, so a delete is safe to repeat; deleting an unknown "
      "variant or add-on answers 400 \"variant not found\" or \"addon not found\", and adding one to an unknown "
      "product 400 \"parent product not found\"; the vendor, purchase and expense routes answer the store's "
      "\"record not found\", with 404 on a read and 400 on an edit or delete, as do a kitchen ticket's status "
      "change and a shift's close and cash movements (400) and the edit of a table or section (500); the "
      "products of an unknown category are an empty list.";
  notFound["schema"] = {{"$ref", std::string(kErrorEnvelope)}};
  doc["responses"] = ordered_json::object();
  doc["responses"]["RecordNotFound"] = std::move(notFound);
  // update adds the shared answers beside RecordNotFound; assigning them instead would drop it.
  doc["responses"].update(sharedAnswers());
  // OpenAPI 2.0 has no bearer scheme, so the token is described as an API key in the Authorization
  // header, and the reader has to type the word "Bearer" as well. The key must be the name that
  // operationJson puts under "security".
  doc["securityDefinitions"] = {{std::string(kBearerName),
                                 {{"description", "Type \"Bearer\", a blank and the access token."},
                                  {"type", "apiKey"},
                                  {"name", "Authorization"},
                                  {"in", "header"}}}};
  return doc;
}

// Indents by four blanks and leaves letters beyond ASCII as they are. toJson returns a document of
// its own, so the text is written after the mutex has been released.
std::string ApiDocument::toJsonText() const {
  // Text that is not UTF-8 is replaced rather than thrown over.
  return toJson().dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Checks only what operations name. A reference from one schema to another is not followed.
std::vector<std::string> ApiDocument::unresolvedReferences() const {
  std::lock_guard lock(mutex_);
  // Includes the schemas of the sources and the two built-in ones, so a reference to
  // "response.Message" counts as resolved.
  const ordered_json all = definitions();
  std::vector<std::string> missing;
  auto check = [&](std::string_view ref) {
    if (ref.empty()) return;
    std::string name(definitionName(ref));
    if (!all.contains(name)) missing.push_back(std::move(name));
  };
  for (const Operation& op : operations_) {
    for (const Parameter& p : op.parameters) check(p.schemaRef);
    for (const Response& r : op.responses)
      if (r.status < 400) check(r.schemaRef);  // a refusal is the error envelope, whatever it names
  }
  std::ranges::sort(missing);
  // unique drops only equal neighbours, so the sort has to come first: B, A, B is sorted to A, B,
  // B and then cut to A, B.
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  return missing;
}

// The document is made on the first call, which the language guards against several threads at
// once, so it is also ready for code that registers during start-up.
ApiDocument& swaggerDocument() {
  static ApiDocument document;
  return document;
}

}  // namespace norvale::docs

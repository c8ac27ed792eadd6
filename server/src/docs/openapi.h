#pragma once
// The OpenAPI 2.0 document of the HTTP API. The router adds one operation per
// route as it registers it, so the document cannot drift from the route table;
// the documentation page serves it as doc.json.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace norvale::docs {

struct Parameter {
  std::string name{};
  std::string in{};  // "path", "query", "body", "header", "formData"
  std::string
      type{};  // "string", "integer", "boolean", "number", "file"; empty for body (and means "string" otherwise)
  bool required = false;  // always true for path parameters
  std::string description{};
  std::string schemaRef{};  // body parameters: definition name; "[]Name" for an array of them
};

// A header an answer carries, as an integer or a string.
struct Header {
  std::string name{};
  std::string type{};  // "integer" or "string" (empty means "string")
  std::string description{};
};

struct Response {
  int status = 200;           // 2xx: data is `schemaRef`; 4xx and 5xx: the error envelope
  std::string description{};  // empty: the status's standard reason text
  std::string schemaRef{};    // optional definition name; "[]Name" for an array of them
  std::vector<Header> headers{};
};

struct Operation {
  std::string method{};  // "GET", "POST", ... (any letter case)
  std::string path{};    // full path as routed, e.g. "/v1/orders/:id"
  std::string tag{}, summary{}, description{};
  std::vector<Parameter> parameters{};
  std::vector<Response> responses{};
  bool bearer = false;  // requires "Authorization: Bearer <token>"
  bool paged = false;   // a list a page at a time: its envelope carries nextCursor
};

class ApiDocument {
 public:
  // The same method and path twice: the later operation replaces the earlier one
  // in its place.
  void addOperation(Operation op);
  // The same name twice: the later schema replaces the earlier one.
  void addDefinition(std::string name, nlohmann::ordered_json schema);
  // Definitions written each time the document is, into its definitions after those
  // added by name (replacing one of the same name): for schemas that refer to one another
  // by names known only once all are registered.
  using DefinitionSource = std::function<void(nlohmann::ordered_json& definitions)>;
  void addDefinitionSource(DefinitionSource source);

  // The OpenAPI 2.0 document. Paths are written whole, as the server routes them (the
  // document has no base path), ":name" becoming "{name}"; path parameters the operation
  // does not list are added as required strings. It names no host, so the page calls the
  // server it came from. Every JSON answer is described with its envelope:
  // {"success":true,"data":...} (with "nextCursor" for a paged list) or
  // {"success":false,"error":{"message":...}}. Besides its own answers, every operation
  // lists those that any request can meet (kAnyRouteAnswers), as references to the
  // document's shared answers.
  nlohmann::ordered_json toJson() const;
  std::string toJsonText() const;

  // Definition names that operations refer to but that were never added, sorted
  // and without repeats. Empty for a consistent document.
  std::vector<std::string> unresolvedReferences() const;

 private:
  nlohmann::ordered_json definitions() const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::vector<DefinitionSource> sources_;
  std::vector<Operation> operations_;                                      // in registration order
  nlohmann::ordered_json definitions_ = nlohmann::ordered_json::object();  // name -> schema
};

// The answers that any request can meet whatever its route, before or around it: the
// connection's refusals in plain text (a request not whole in time, a body, target or head
// too large, a server too busy to hold another body) and the panic guard's 500 envelope. The
// document keeps each once, under "responses", and an operation that does not list the
// status itself refers to it.
struct SharedAnswer {
  int status;
  const char* name;  // its key under "responses"
  const char* description;
  bool plainText;  // the connection's, in plain text ("text/plain; charset=utf-8"); else the error envelope
};
inline constexpr SharedAnswer kAnyRouteAnswers[] = {
    {408, "RequestTimeout",
     "The plain text \"Request Timeout\": the request's head came but the whole request did not come in time. The "
     "connection is closed.",
     true},
    {413, "RequestEntityTooLarge",
     "The plain text \"Request Entity Too Large\": a body over 4 MiB (4194304 bytes), refused before any route, guard "
     "or audit runs. The connection is closed once the body has been read.",
     true},
    {414, "RequestURITooLong",
     "The plain text \"Request URI Too Long\": a path with its query over 8192 bytes, refused before any route runs.",
     true},
    {431, "RequestHeaderFieldsTooLarge",
     "The plain text \"Request Header Fields Too Large\": a request line with its headers over 64 KiB, refused before "
     "any route runs. The connection is closed.",
     true},
    {500, "InternalServerError",
     "Internal server error: a fault inside the server, caught by its panic guard, ended the request; the server goes "
     "on serving.",
     false},
    {503, "ServerBusy",
     "The plain text \"The server is busy: try again\": the server already holds as many bodies of requests still "
     "arriving as it takes; nothing of this request was done. The connection is closed.",
     true},
};

// The one document, registered under the name "swagger", that the documentation
// route serves.
ApiDocument& swaggerDocument();

}  // namespace norvale::docs

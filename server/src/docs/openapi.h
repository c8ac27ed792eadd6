#pragma once
// The OpenAPI 2.0 document of the HTTP API. The router adds one operation per
// route as it registers it, so the document cannot drift from the route table;
// the documentation page serves it as doc.json.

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
  int status = 200;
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

  // The OpenAPI 2.0 document. Paths are written whole, as the server routes them (the
  // document has no base path), ":name" becoming "{name}"; path parameters the operation
  // does not list are added as required strings. It names no host, so the page calls the
  // server it came from. Every JSON answer is described with its envelope:
  // {"success":true,"data":...} (with "nextCursor" for a paged list) or
  // {"success":false,"error":{"message":...}}.
  nlohmann::ordered_json toJson() const;
  std::string toJsonText() const;

  // Definition names that operations refer to but that were never added, sorted
  // and without repeats. Empty for a consistent document.
  std::vector<std::string> unresolvedReferences() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Operation> operations_;                                      // in registration order
  nlohmann::ordered_json definitions_ = nlohmann::ordered_json::object();  // name -> schema
};

// The one document, registered under the name "swagger", that the documentation
// route serves.
ApiDocument& swaggerDocument();

}  // namespace norvale::docs

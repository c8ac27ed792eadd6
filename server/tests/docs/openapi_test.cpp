/*
 * Pins the JSON that an ApiDocument writes from the operations and definitions registered on it.
 * Each test builds its own documents through addOperation, addDefinition and addDefinitionSource
 * and then reads toJson, toJsonText or unresolvedReferences, so no state passes from one test to
 * the next. Many checks compare dump() text with a literal; ordered_json keeps keys in the order
 * they were inserted, so such a check fixes the order of the members as well as their values.
 */
#include "docs/openapi.h"

#include <gtest/gtest.h>

namespace norvale::docs {
namespace {

using nlohmann::ordered_json;

TEST(ApiDocument, EmptyDocumentCarriesTheFixedFields) {
  ApiDocument doc;
  // j is not const, so [] on a missing key would add that key as null. Absence is therefore asked
  // with contains, which leaves the document as it was written.
  ordered_json j = doc.toJson();

  EXPECT_EQ(j["swagger"], "2.0");
  EXPECT_EQ(j["info"].dump(),
            R"({"description":"API Server for Norvale POS","title":"Norvale POS API","contact":{},"version":"1.0"})");
  // The page's own server answers "Try it out", at each path as written.
  EXPECT_FALSE(j.contains("host"));
  EXPECT_FALSE(j.contains("basePath"));
  EXPECT_FALSE(j.contains("schemes"));
  // An empty object, not a missing member: a null would compare unequal here.
  EXPECT_EQ(j["paths"], ordered_json::object());
  // The envelope's two fixed shapes.
  EXPECT_EQ(j["definitions"].dump(),
            R"({"response.ErrorEnvelope":{"type":"object","required":["success","error"],"properties":{)"
            R"("success":{"type":"boolean","description":"false"},"error":{"type":"object","required":["message"],)"
            R"("properties":{"message":{"type":"string"},"code":{"type":"string","description":"Reserved: never )"
            R"(filled"},"details":{"type":"object","additionalProperties":true,"description":"Reserved: never )"
            R"(filled"}}}}},"response.Message":{"type":"object","required":["message"],"properties":{"message":)"
            R"({"type":"string"}}}})");

  const ordered_json& bearer = j["securityDefinitions"]["BearerAuth"];
  EXPECT_EQ(bearer["type"], "apiKey");
  EXPECT_EQ(bearer["name"], "Authorization");
  EXPECT_EQ(bearer["in"], "header");
}

TEST(ApiDocument, RoutedPathsAreWrittenWholeAndNameTheirParameters) {
  struct Case {
    std::string routed, documented;
  };
  // A segment that opens with a colon is written in braces, so /v1/orders/:id becomes
  // /v1/orders/{id}. The /v1 prefix stays in the path, as there is no basePath to carry it, and
  // the empty route becomes "/" because a path in this format must begin with a slash.
  const Case cases[] = {
      {"/v1/orders", "/v1/orders"},
      {"/v1/orders/:id", "/v1/orders/{id}"},
      {"/v1/kds/orders/:id/items/:itemId/status", "/v1/kds/orders/{id}/items/{itemId}/status"},
      {"/v1", "/v1"},
      {"/health", "/health"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps "paths" at one entry, so begin() below is the case's own
    // path.
    ApiDocument doc;
    doc.addOperation({.method = "GET", .path = c.routed});
    ordered_json paths = doc.toJson()["paths"];
    ASSERT_EQ(paths.size(), 1u) << c.routed;
    EXPECT_EQ(paths.begin().key(), c.documented) << c.routed;
    // Registered as GET, written as get: the format's method keys are lower case.
    EXPECT_TRUE(paths.begin().value().contains("get")) << c.routed;
  }
}

TEST(ApiDocument, OperationCarriesTagsSchemasAnswersAndBearerSecurity) {
  ApiDocument doc;
  doc.addDefinition("dto.CreateOrderRequest", {{"type", "object"}, {"properties", {{"note", {{"type", "string"}}}}}});
  doc.addDefinition("model.Order", {{"type", "object"}});
  // This method comes in lower case and the one below in upper case; both must land under the same
  // path entry as lower-case keys.
  doc.addOperation({.method = "post",
                    .path = "/v1/orders",
                    .tag = "Orders",
                    .summary = "Create an order",
                    .description = "Creates an order with its payments.",
                    .parameters = {{.name = "order",
                                    .in = "body",
                                    .required = true,
                                    .description = "The order",
                                    .schemaRef = "dto.CreateOrderRequest"}},
                    .responses = {{.status = 201, .description = "", .schemaRef = "model.Order"},
                                  {.status = 400, .description = "Invalid order"}},
                    .bearer = true});
  // The answer is given by position: status, description, schema name. The leading [] asks for an
  // array of that definition, and bearer is left unset, so this operation must have no security
  // member.
  doc.addOperation({.method = "GET", .path = "/v1/orders", .tag = "Orders", .responses = {{200, "", "[]model.Order"}}});

  ordered_json j = doc.toJson();
  EXPECT_EQ(j["definitions"]["dto.CreateOrderRequest"].dump(),
            R"({"type":"object","properties":{"note":{"type":"string"}}})");

  const ordered_json& post = j["paths"]["/v1/orders"]["post"];
  EXPECT_EQ(post["tags"], ordered_json::array({"Orders"}));
  EXPECT_EQ(post["summary"], "Create an order");
  EXPECT_EQ(post["description"], "Creates an order with its payments.");
  EXPECT_EQ(post["consumes"], ordered_json::array({"application/json"}));
  EXPECT_EQ(post["produces"], ordered_json::array({"application/json", "text/plain"}));
  // The schema name turns into a $ref under #/definitions/, and a body parameter carries that
  // schema in place of a type.
  EXPECT_EQ(post["parameters"].dump(), R"([{"name":"order","in":"body","description":"The order","required":true,)"
                                       R"("schema":{"$ref":"#/definitions/dto.CreateOrderRequest"}}])");
  // Each answer in its envelope; then the answers any request can meet, by reference.
  EXPECT_EQ(post["responses"].dump(),
            R"({"201":{"description":"Created","schema":{"type":"object","required":["success","data"],)"
            R"("properties":{"success":{"type":"boolean","description":"true"},)"
            R"("data":{"$ref":"#/definitions/model.Order"}}}},)"
            R"("400":{"description":"Invalid order","schema":{"$ref":"#/definitions/response.ErrorEnvelope"}},)"
            R"("408":{"$ref":"#/responses/RequestTimeout"},"413":{"$ref":"#/responses/RequestEntityTooLarge"},)"
            R"("414":{"$ref":"#/responses/RequestURITooLong"},)"
            R"("431":{"$ref":"#/responses/RequestHeaderFieldsTooLarge"},)"
            R"("500":{"$ref":"#/responses/InternalServerError"},"503":{"$ref":"#/responses/ServerBusy"}})");
  // The key must equal the name under securityDefinitions. The list is empty because only OAuth2
  // schemes have scopes to name.
  EXPECT_EQ(post["security"].dump(), R"([{"BearerAuth":[]}])");

  const ordered_json& list = j["paths"]["/v1/orders"]["get"];
  EXPECT_FALSE(list.contains("security"));
  EXPECT_EQ(list["responses"]["200"]["schema"]["properties"]["data"].dump(),
            R"({"type":"array","items":{"$ref":"#/definitions/model.Order"}})");
  // Both names used above are registered; the array form must be looked up without its [] prefix
  // for this to hold.
  EXPECT_TRUE(doc.unresolvedReferences().empty());
}

// What any request can meet (the connection's plain-text refusals, the panic guard's 500)
// is kept once under "responses" and referred to by every operation that does not list
// that status itself.
TEST(ApiDocument, EveryOperationListsTheAnswersAnyRequestCanMeet) {
  // The three operations differ in which shared statuses they list themselves: the first has 503,
  // the second has 500, and the third lists no answers at all.
  ApiDocument doc;
  doc.addOperation({.method = "GET", .path = "/health", .responses = {{200, ""}, {503, "Database ping failed"}}});
  doc.addOperation({.method = "GET", .path = "/v1/audit/logs", .responses = {{500, "Failed to load audit logs"}}});
  doc.addOperation({.method = "DELETE", .path = "/v1/orders/:id"});
  // Being const, j cannot gain keys through []; every path, method and status looked up below must
  // already be in the document.
  const ordered_json j = doc.toJson();

  struct Case {
    std::string path, method, status;
    std::string ref;  // "#/responses/<name>", or empty for the operation's own answer
  };
  const Case cases[] = {
      {"/health", "get", "503", ""},
      {"/health", "get", "500", "#/responses/InternalServerError"},
      {"/v1/audit/logs", "get", "500", ""},
      {"/v1/audit/logs", "get", "503", "#/responses/ServerBusy"},
      {"/v1/orders/{id}", "delete", "200", ""},  // the format asks for one answer at least
      {"/v1/orders/{id}", "delete", "408", "#/responses/RequestTimeout"},
      {"/v1/orders/{id}", "delete", "413", "#/responses/RequestEntityTooLarge"},
      {"/v1/orders/{id}", "delete", "431", "#/responses/RequestHeaderFieldsTooLarge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.status);
    const ordered_json& answer = j["paths"][c.path][c.method]["responses"][c.status];
    if (c.ref.empty()) {
      EXPECT_FALSE(answer.contains("$ref")) << answer.dump();
      EXPECT_TRUE(answer.contains("description")) << answer.dump();
    } else {
      // Comparing the whole entry shows that the reference stands alone, with no description or
      // schema beside it.
      EXPECT_EQ(answer.dump(), ordered_json({{"$ref", c.ref}}).dump());
    }
  }
  // Listing a shared status changes the description but not the shape: the operation's own 503 is
  // still the error envelope.
  EXPECT_EQ(j["paths"]["/health"]["get"]["responses"]["503"]["schema"]["$ref"], "#/definitions/response.ErrorEnvelope");

  // The connection's answers are plain text; the panic guard's is the envelope.
  for (const SharedAnswer& shared : kAnyRouteAnswers) {
    SCOPED_TRACE(shared.name);
    const ordered_json& answer = j["responses"][shared.name];
    ASSERT_TRUE(answer.contains("description"));
    // The flag is checked against the status first, because the next check chooses its expected
    // schema by that flag. Without this, a wrong flag and a document written from it would agree
    // with each other.
    EXPECT_EQ(shared.plainText, shared.status != 500);
    EXPECT_EQ(answer["schema"].dump(),
              shared.plainText ? R"({"type":"string"})" : R"({"$ref":"#/definitions/response.ErrorEnvelope"})");
  }
  EXPECT_NE(j["responses"]["ServerBusy"]["description"].get<std::string>().find("\"The server is busy: try again\""),
            std::string::npos);
}

// A paged list's envelope carries the next page's cursor, always written, null after the
// last page; an answer that names no schema carries an object.
TEST(ApiDocument, TheEnvelopeOfAPagedListCarriesItsCursor) {
  ApiDocument doc;
  doc.addDefinition("model.Customer", {{"type", "object"}});
  doc.addOperation(
      {.method = "GET", .path = "/v1/customers", .responses = {{200, "", "[]model.Customer"}}, .paged = true});
  doc.addOperation({.method = "POST", .path = "/v1/configs/refresh", .responses = {{200, ""}}});
  const ordered_json j = doc.toJson();
  // nextCursor is required and nullable at once, so a client can rely on the member being there.
  // OpenAPI 2.0 has no null type, hence the x- extension.
  EXPECT_EQ(j["paths"]["/v1/customers"]["get"]["responses"]["200"]["schema"].dump(),
            R"({"type":"object","required":["success","data","nextCursor"],"properties":{)"
            R"("success":{"type":"boolean","description":"true"},)"
            R"("data":{"type":"array","items":{"$ref":"#/definitions/model.Customer"}},)"
            R"("nextCursor":{"type":"string","x-nullable":true,)"
            R"("description":"The cursor of the next page; null when this page was the last"}}})");
  // Without a schema name, data is described but left out of required, and without paged there is
  // no nextCursor.
  EXPECT_EQ(j["paths"]["/v1/configs/refresh"]["post"]["responses"]["200"]["schema"].dump(),
            R"({"type":"object","required":["success"],"properties":{)"
            R"("success":{"type":"boolean","description":"true"},"data":{"type":"object"}}})");
}

// Definitions written when the document is: after those added by name, replacing one of
// the same name; every time anew.
TEST(ApiDocument, DefinitionSourcesWriteAfterTheNamedDefinitions) {
  ApiDocument doc;
  int writes = 0;
  doc.addDefinition("model.Order", {{"type", "string"}});
  // The callback holds writes by reference, so writes must stay alive for as long as the document
  // may be written.
  doc.addDefinitionSource([&writes](ordered_json& definitions) {
    ++writes;
    // This must hold on the second write too. If the replacement made below were kept in the
    // document's own definitions, the second call would find "object" here.
    EXPECT_EQ(definitions["model.Order"]["type"], "string");
    definitions["model.Order"] = {{"type", "object"}};
    definitions["model.Payment"] = {{"type", "object"}, {"description", std::to_string(writes)}};
  });
  EXPECT_EQ(doc.toJson()["definitions"]["model.Order"]["type"], "object");
  // The check above was the first write and this is the second, so the counter reads 2; a result
  // kept from the first call would still say 1.
  EXPECT_EQ(doc.toJson()["definitions"]["model.Payment"]["description"], "2");
}

TEST(ApiDocument, UnlistedPathParametersAreAddedAsRequiredStrings) {
  ApiDocument doc;
  // The path names id and itemId, but only itemId has an entry. Entries are matched to segments by
  // name, so itemId keeps its integer type and description while id gets a made-up entry.
  doc.addOperation({.method = "PUT",
                    .path = "/v1/kds/orders/:id/items/:itemId",
                    .parameters = {{.name = "itemId", .in = "path", .type = "integer", .description = "Item"},
                                   {.name = "force", .in = "query", .type = "boolean"}}});

  // The missing "id" comes first; the listed path parameter is required although
  // it was not marked so; the query parameter stays optional.
  EXPECT_EQ(doc.toJson()["paths"]["/v1/kds/orders/{id}/items/{itemId}"]["put"]["parameters"].dump(),
            R"([{"name":"id","in":"path","required":true,"type":"string"},)"
            R"({"name":"itemId","in":"path","description":"Item","required":true,"type":"integer"},)"
            R"({"name":"force","in":"query","required":false,"type":"boolean"}])");
}

TEST(ApiDocument, LaterRegistrationReplacesEarlierInPlace) {
  ApiDocument doc;
  doc.addOperation({.method = "GET", .path = "/v1/orders/:id", .summary = "first"});
  doc.addOperation({.method = "DELETE", .path = "/v1/orders/:id", .summary = "delete"});
  // The same operation as the first one, since the letter case of the method does not count.
  doc.addOperation({.method = "get", .path = "/v1/orders/:id", .summary = "second"});
  doc.addDefinition("model.Order", {{"type", "string"}});
  doc.addDefinition("model.Order", {{"type", "object"}});

  ordered_json j = doc.toJson();
  const ordered_json& item = j["paths"]["/v1/orders/{id}"];
  ASSERT_EQ(item.size(), 2u);
  // get still comes first, so the replacement took over the old position; removing it and
  // appending it again would have put delete in front.
  EXPECT_EQ(item.begin().key(), "get");
  EXPECT_EQ(item["get"]["summary"], "second");
  EXPECT_EQ(j["definitions"]["model.Order"].dump(), R"({"type":"object"})");
}

TEST(ApiDocument, ReportsReferencesToMissingDefinitions) {
  ApiDocument doc;
  doc.addDefinition("model.Order", {{"type", "object"}});
  doc.addDefinitionSource([](ordered_json& definitions) { definitions["model.Refund"] = {{"type", "object"}}; });
  doc.addOperation({.method = "GET",
                    .path = "/v1/orders",
                    .responses = {{200, "", "[]model.Order"}, {400, "", "response.Response"}}});
  // model.Refund exists only through the definition source, so references have to be checked with
  // the sources' output included. The missing names are one from a parameter and one from an
  // answer.
  doc.addOperation({.method = "POST",
                    .path = "/v1/orders",
                    .parameters = {{.name = "body", .in = "body", .schemaRef = "dto.Missing"}},
                    .responses = {{201, "", "model.Refund"}, {202, "", "model.Gone"}}});

  // A refusal is the error envelope whatever it names, so its name is no reference.
  EXPECT_EQ(doc.unresolvedReferences(), (std::vector<std::string>{"dto.Missing", "model.Gone"}));
}

TEST(ApiDocument, TextSurvivesInvalidUtf8) {
  ApiDocument doc;
  // The byte 0xFF cannot occur in UTF-8. The space after it also ends the hex escape, which would
  // otherwise take in the b of "byte".
  doc.addOperation({.method = "GET", .path = "/v1/x", .summary = std::string("bad \xff byte")});
  std::string text = doc.toJsonText();
  // EF BF BD is U+FFFD, the replacement character. The JSON library's dump() throws on invalid
  // UTF-8 by default, so the text has to be written with replacement for one bad summary not to
  // cost the whole document.
  EXPECT_NE(text.find("bad \xEF\xBF\xBD byte"), std::string::npos);
  EXPECT_EQ(ordered_json::parse(text)["swagger"], "2.0");
}

}  // namespace
}  // namespace norvale::docs

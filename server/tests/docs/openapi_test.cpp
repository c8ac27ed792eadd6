#include "docs/openapi.h"

#include <gtest/gtest.h>

namespace norvale::docs {
namespace {

using nlohmann::ordered_json;

TEST(ApiDocument, EmptyDocumentCarriesTheFixedFields) {
  ApiDocument doc;
  ordered_json j = doc.toJson();

  EXPECT_EQ(j["swagger"], "2.0");
  EXPECT_EQ(j["info"].dump(),
            R"({"description":"API Server for Norvale POS","title":"Norvale POS API","contact":{},"version":"1.0"})");
  // The page's own server answers "Try it out", below the routes' common prefix.
  EXPECT_FALSE(j.contains("host"));
  EXPECT_EQ(j["basePath"], "/v1");
  EXPECT_FALSE(j.contains("schemes"));
  EXPECT_EQ(j["paths"], ordered_json::object());
  EXPECT_EQ(j["definitions"], ordered_json::object());

  const ordered_json& bearer = j["securityDefinitions"]["BearerAuth"];
  EXPECT_EQ(bearer["type"], "apiKey");
  EXPECT_EQ(bearer["name"], "Authorization");
  EXPECT_EQ(bearer["in"], "header");
}

TEST(ApiDocument, RoutedPathsLoseTheVersionPrefixAndNameTheirParameters) {
  struct Case {
    std::string routed, documented;
  };
  const Case cases[] = {
      {"/v1/orders", "/orders"},
      {"/v1/orders/:id", "/orders/{id}"},
      {"/v1/kds/orders/:id/items/:itemId/status", "/kds/orders/{id}/items/{itemId}/status"},
      {"/v1", "/"},
      {"/v10/orders", "/v10/orders"},  // only a whole "/v1" segment is the prefix
      {"/health", "/health"},
  };
  for (const Case& c : cases) {
    ApiDocument doc;
    doc.addOperation({.method = "GET", .path = c.routed});
    ordered_json paths = doc.toJson()["paths"];
    ASSERT_EQ(paths.size(), 1u) << c.routed;
    EXPECT_EQ(paths.begin().key(), c.documented) << c.routed;
    EXPECT_TRUE(paths.begin().value().contains("get")) << c.routed;
  }
}

TEST(ApiDocument, OperationCarriesTagsSchemasAnswersAndBearerSecurity) {
  ApiDocument doc;
  doc.addDefinition("dto.CreateOrderRequest", {{"type", "object"}, {"properties", {{"note", {{"type", "string"}}}}}});
  doc.addDefinition("model.Order", {{"type", "object"}});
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
  doc.addOperation({.method = "GET", .path = "/v1/orders", .tag = "Orders", .responses = {{200, "", "[]model.Order"}}});

  ordered_json j = doc.toJson();
  EXPECT_EQ(j["definitions"].dump(),
            R"({"dto.CreateOrderRequest":{"type":"object","properties":{"note":{"type":"string"}}},)"
            R"("model.Order":{"type":"object"}})");

  const ordered_json& post = j["paths"]["/orders"]["post"];
  EXPECT_EQ(post["tags"], ordered_json::array({"Orders"}));
  EXPECT_EQ(post["summary"], "Create an order");
  EXPECT_EQ(post["description"], "Creates an order with its payments.");
  EXPECT_EQ(post["consumes"], ordered_json::array({"application/json"}));
  EXPECT_EQ(post["produces"], ordered_json::array({"application/json"}));
  EXPECT_EQ(post["parameters"].dump(), R"([{"name":"order","in":"body","description":"The order","required":true,)"
                                       R"("schema":{"$ref":"#/definitions/dto.CreateOrderRequest"}}])");
  EXPECT_EQ(post["responses"].dump(),
            R"({"201":{"description":"Created","schema":{"$ref":"#/definitions/model.Order"}},)"
            R"("400":{"description":"Invalid order"}})");
  EXPECT_EQ(post["security"].dump(), R"([{"BearerAuth":[]}])");

  const ordered_json& list = j["paths"]["/orders"]["get"];
  EXPECT_FALSE(list.contains("security"));
  EXPECT_EQ(list["responses"]["200"]["schema"].dump(),
            R"({"type":"array","items":{"$ref":"#/definitions/model.Order"}})");
  EXPECT_TRUE(doc.unresolvedReferences().empty());
}

TEST(ApiDocument, UnlistedPathParametersAreAddedAsRequiredStrings) {
  ApiDocument doc;
  doc.addOperation({.method = "PUT",
                    .path = "/v1/kds/orders/:id/items/:itemId",
                    .parameters = {{.name = "itemId", .in = "path", .type = "integer", .description = "Item"},
                                   {.name = "force", .in = "query", .type = "boolean"}}});

  // The missing "id" comes first; the listed path parameter is required although
  // it was not marked so; the query parameter stays optional.
  EXPECT_EQ(doc.toJson()["paths"]["/kds/orders/{id}/items/{itemId}"]["put"]["parameters"].dump(),
            R"([{"name":"id","in":"path","required":true,"type":"string"},)"
            R"({"name":"itemId","in":"path","description":"Item","required":true,"type":"integer"},)"
            R"({"name":"force","in":"query","required":false,"type":"boolean"}])");
}

TEST(ApiDocument, LaterRegistrationReplacesEarlierInPlace) {
  ApiDocument doc;
  doc.addOperation({.method = "GET", .path = "/v1/orders/:id", .summary = "first"});
  doc.addOperation({.method = "DELETE", .path = "/v1/orders/:id", .summary = "delete"});
  doc.addOperation({.method = "get", .path = "/v1/orders/:id", .summary = "second"});
  doc.addDefinition("model.Order", {{"type", "string"}});
  doc.addDefinition("model.Order", {{"type", "object"}});

  ordered_json j = doc.toJson();
  const ordered_json& item = j["paths"]["/orders/{id}"];
  ASSERT_EQ(item.size(), 2u);
  EXPECT_EQ(item.begin().key(), "get");
  EXPECT_EQ(item["get"]["summary"], "second");
  EXPECT_EQ(j["definitions"].dump(), R"({"model.Order":{"type":"object"}})");
}

TEST(ApiDocument, ReportsReferencesToMissingDefinitions) {
  ApiDocument doc;
  doc.addDefinition("model.Order", {{"type", "object"}});
  doc.addOperation({.method = "GET",
                    .path = "/v1/orders",
                    .responses = {{200, "", "[]model.Order"}, {400, "", "response.Response"}}});
  doc.addOperation({.method = "POST",
                    .path = "/v1/orders",
                    .parameters = {{.name = "body", .in = "body", .schemaRef = "dto.Missing"}},
                    .responses = {{400, "", "response.Response"}}});

  EXPECT_EQ(doc.unresolvedReferences(), (std::vector<std::string>{"dto.Missing", "response.Response"}));
}

TEST(ApiDocument, TextSurvivesInvalidUtf8) {
  ApiDocument doc;
  doc.addOperation({.method = "GET", .path = "/v1/x", .summary = std::string("bad \xff byte")});
  std::string text = doc.toJsonText();
  EXPECT_NE(text.find("bad \xEF\xBF\xBD byte"), std::string::npos);
  EXPECT_EQ(ordered_json::parse(text)["swagger"], "2.0");
}

}  // namespace
}  // namespace norvale::docs

// The customer and vendor routes are documented, each as a signed-in operation, and
// every record they refer to is defined.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "docs/openapi.h"
#include "support/custvend_fixture.h"

namespace norvale::testing {
namespace {

// Turns the OpenAPI document into JSON and looks up ten path and method pairs, then five schema
// names, so a route or record dropped from the document fails here under its own name.
TEST_F(CustVendRoutesTest, TheRoutesAreInTheApiDocument) {
  const Json doc = docs::swaggerDocument().toJson();
  const Json& paths = doc["paths"];
  for (const auto& [path, method] : std::vector<std::pair<std::string, std::string>>{{"/v1/customers", "get"},
                                                                                     {"/v1/customers/search", "get"},
                                                                                     {"/v1/customers/{id}", "get"},
                                                                                     {"/v1/customers", "post"},
                                                                                     {"/v1/customers/{id}", "put"},
                                                                                     {"/v1/vendors", "get"},
                                                                                     {"/v1/vendors/{id}", "get"},
                                                                                     {"/v1/vendors", "post"},
                                                                                     {"/v1/vendors/{id}", "put"},
                                                                                     {"/v1/vendors/{id}", "delete"}}) {
    // The path is checked before it is indexed for its method, and ASSERT ends the test on a
    // missing route, so the lookups below read only entries that exist.
    ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
    EXPECT_TRUE(paths[path][method].contains("security")) << method << " " << path;
  }
  // Customers can be read, created and changed but not deleted, unlike vendors, whose delete is in
  // the list above.
  EXPECT_FALSE(paths["/v1/customers/{id}"].contains("delete"));
  for (const char* name : {"model.Customer", "dto.CreateCustomerRequest", "dto.UpdateCustomerRequest",
                           "dto.VendorRequest", "dto.VendorResponse"})
    EXPECT_TRUE(doc["definitions"].contains(name)) << name;
  // The five names above must be defined; this also catches a reference from elsewhere in the
  // document to a name that has no definition.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

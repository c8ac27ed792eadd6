/*
 * Checks what serve returns for a name below the documentation folder: the page, the generated
 * doc.json, the bundled asset files, a redirect for the bare folder, and nothing for other names.
 * The document comes from swaggerDocument(), which is shared, so an operation added in one test
 * stays there for later tests in the same process.
 */
#include "docs/page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "docs/openapi.h"

namespace norvale::docs {
namespace {

namespace fs = std::filesystem;

// Three steps up from server/tests/docs/page_test.cpp give server, and the assets lie below its
// src folder.
fs::path assetFolder() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src/docs/assets"; }

std::string readFile(const fs::path& path) {
  // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocsPage, IndexLoadsTheBundledUiAndTheDocument) {
  auto page = serve("index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<title>Norvale POS API</title>"), std::string::npos);
  EXPECT_NE(page->body.find("src=\"./swagger-ui-bundle.js\""), std::string::npos);
  // The address is relative, so the browser asks for doc.json in the folder the page came from.
  EXPECT_NE(page->body.find("url: \"./doc.json\""), std::string::npos);
}

TEST(DocsPage, DocumentIsBuiltAfreshOnEveryRequest) {
  auto before = serve("doc.json");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 200);
  EXPECT_EQ(before->contentType, "application/json; charset=utf-8");
  EXPECT_EQ(nlohmann::json::parse(before->body)["info"]["title"], "Norvale POS API");

  swaggerDocument().addOperation({.method = "GET", .path = "/v1/page-test/:id", .summary = "added later"});
  auto after = serve("doc.json");
  ASSERT_TRUE(after);
  EXPECT_EQ(nlohmann::json::parse(after->body)["paths"]["/v1/page-test/{id}"]["get"]["summary"], "added later");
}

// Every file of the assets folder comes out of the program byte for byte.
TEST(DocsPage, ServesEveryAssetFileExactly) {
  ASSERT_TRUE(fs::is_directory(assetFolder())) << assetFolder();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(assetFolder())) {
    std::string name = entry.path().filename().string();
    auto asset = serve(name);
    ASSERT_TRUE(asset) << name;
    EXPECT_EQ(asset->status, 200) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints the name and not two whole files.
    EXPECT_TRUE(asset->body == readFile(entry.path())) << name << " differs from the file on disk";
    ++files;
  }
  // Guards against a folder with too few files, where the loop would pass having checked little or
  // nothing.
  EXPECT_GE(files, 6);  // the page itself, its style, two scripts, two icons

  struct Case {
    std::string name, type;
  };
  const Case cases[] = {
      {"swagger-ui.css", "text/css; charset=utf-8"},
      {"swagger-ui-bundle.js", "application/javascript; charset=utf-8"},
      {"swagger-ui-standalone-preset.js", "application/javascript; charset=utf-8"},
      {"favicon-32x32.png", "image/png"},
      {"LICENSE", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    auto asset = serve(c.name);
    ASSERT_TRUE(asset) << c.name;
    EXPECT_EQ(asset->contentType, c.type) << c.name;
  }
}

TEST(DocsPage, BareFolderRedirectsToTheIndex) {
  for (std::string_view rest : {"", "/"}) {
    auto answer = serve(rest);
    ASSERT_TRUE(answer) << "rest '" << rest << "'";
    EXPECT_EQ(answer->status, 301);
    EXPECT_EQ(answer->location, "/v1/swagger/index.html");
    EXPECT_TRUE(answer->body.empty());
  }
}

TEST(DocsPage, UnknownNamesAreNotFound) {
  // Names must match whole: a parent folder, a trailing slash or an added suffix finds nothing.
  for (std::string_view rest : {"missing.css", "../page.h", "index.html/", "doc.json.bak"}) {
    EXPECT_FALSE(serve(rest)) << rest;
  }
}

}  // namespace
}  // namespace norvale::docs

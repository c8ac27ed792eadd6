// The API page as a person uses it: the served document validated as OpenAPI 2.0, and the
// page opened in headless Chromium, authorised with a signed-in member's token, running
// "Try it out" on a route that needs sign-in. Both checks are run by scripts/api-page-check
// against the real application on a loopback port.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "config/config_store.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

fs::path checkScript() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "scripts" / "api-page-check";
}

struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome run(const std::string& arguments) {
  // Debian's own Python, for which the validator package is installed.
  const std::string command = "/usr/bin/python3 '" + checkScript().string() + "' " + arguments + " 2>&1";
  Outcome out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class ApiPageInBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    seedStaff(server_.db(), {.id = "page-owner", .role = "owner", .pin = "1234"});
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  TestServer server_;
};

TEST_F(ApiPageInBrowserTest, ServedDocumentIsValidOpenApi2) {
  ASSERT_TRUE(fs::exists(checkScript())) << checkScript();
  const Outcome out = run("validate --base " + base());
  EXPECT_EQ(out.exitCode, 0) << out.output;
  // No base path and no host: each path is written whole, sent to the server the page came from.
  EXPECT_NE(out.output.find("basePath None, host None"), std::string::npos) << out.output;
}

TEST_F(ApiPageInBrowserTest, TryItOutWithTheSignedInTokenAnswers200) {
  const Outcome out = run("try --base " + base() + " --staff page-owner --pin 1234 --path /v1/auth/me");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  // The page sent its request to the server it was loaded from, at the path as documented.
  EXPECT_NE(out.output.find("status 200, request address " + base() + "/v1/auth/me"), std::string::npos)
      << out.output;
}

}  // namespace
}  // namespace norvale::testing

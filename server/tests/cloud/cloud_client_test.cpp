/*
 * Drives the cloud client against a fake cloud on loopback and checks both the requests it sends
 * and the results or errors it returns. The fixture writes credentials through the config store,
 * builds a client for the fake's address and then reads back the requests the fake recorded.
 * Failures fall into three groups: calls refused before sending, transport failures, and answers
 * with an error status, whose body a separate parser turns into a code and a message. The last
 * tests need no server, as they only check the client's settings and that parser.
 */
#include "cloud/cloud_client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "config/config_store.h"
#include "core/build_config.h"
#include "support/fake_cloud.h"
#include "support/server_process.h"
#include "support/test_store.h"

namespace norvale {
namespace {

using namespace std::chrono_literals;
using cloud::Json;
using cloud::RequestError;
using testing::FakeCloud;
using testing::ScopedEnv;
using testing::TestStore;

// Members are built in declaration order and destroyed in reverse, so the local key is set in the
// environment before the store exists and outlasts it.
class CloudClientTest : public ::testing::Test {
 protected:
  // The config module keeps state across tests in one process, so it is reset on both sides. This
  // body runs once the members are built, and the destructor's body runs while they still exist.
  CloudClientTest() : machineKey_("POS_LOCAL_SECRET_KEY", "cloud-test-key") { config::resetForTests(); }
  ~CloudClientTest() override { config::resetForTests(); }

  // Clients are not handed these values: they reach a request through the config module. An empty
  // string stands for a credential that is not set. A failed assertion here only leaves this
  // helper, and the calling test goes on.
  void setCredentials(const std::string& apiKey, const std::string& token) {
    ASSERT_TRUE(config::UpdateConfig(store_.db(), config::kCloudAPIKey, apiKey));
    ASSERT_TRUE(config::UpdateConfig(store_.db(), config::kPOSDeviceToken, token));
  }

  // The variable is set only until this function returns, so the client has to take its address
  // while it is being constructed, not at the first request.
  cloud::Client client(std::chrono::milliseconds timeout = cloud::kCloudRequestTimeout) {
    ScopedEnv url("CLOUD_API_URL", cloud_.baseURL().c_str());
    return cloud::NewClient(timeout);
  }
  // Bypasses the environment so that a test can pass a malformed or unreachable base, which means
  // the default headers have to be given by hand.
  cloud::Client clientAt(const std::string& base) {
    return cloud::Client(base, cloud::HeaderMap{{"Content-Type", "application/json"}, {"Accept", "application/json"}});
  }

  ScopedEnv machineKey_;
  TestStore store_;
  FakeCloud cloud_;
  cloud::Context ctx_;
};

TEST_F(CloudClientTest, SendsBaseAndPathWithTheDefaultHeadersAndTheCredentials) {
  const std::string token = cloud_.issueToken();
  setCredentials(cloud_.apiKey(), token);
  auto c = client();

  Json account;
  auto got = c.request(ctx_, "GET", "/pos/1001", nullptr, &account);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(account["data"]["license"]["id"], 1001);

  // An empty object is still a body and goes out as "{}", whereas the null pointer in the GET
  // above sends no body at all.
  const Json empty = Json::object();
  Json renewed;
  got = c.request(ctx_, "POST", "/pos/auth/refresh", &empty, &renewed);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(renewed["data"]["deviceToken"], cloud_.lastIssuedToken());

  auto sent = cloud_.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  // The "/v1" comes from the base address, and the path is appended to it.
  EXPECT_EQ(sent[0].target, "/v1/pos/1001");
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[1].method, "POST");
  EXPECT_EQ(sent[1].target, "/v1/pos/auth/refresh");
  EXPECT_EQ(sent[1].body, "{}");
  for (const auto& r : sent) {
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("x-api-key"), cloud_.apiKey());
    EXPECT_EQ(r.header("Authorization"), "Bearer " + token);
  }
}

TEST_F(CloudClientTest, SendsOnlyTheCredentialsThatAreSet) {
  struct Case {
    std::string apiKey, token;
  };
  for (const auto& c : std::vector<Case>{{"", ""}, {"key-1", ""}, {"", "token-1"}}) {
    SCOPED_TRACE(c.apiKey + "/" + c.token);
    setCredentials(c.apiKey, c.token);
    // The fake keeps its record across calls, so it is emptied for each case to make the count of
    // one below hold. Only the headers matter here, and the outcome of the call is ignored.
    cloud_.clearRequests();
    (void)client().request(ctx_, "GET", "/pos/1001");
    auto sent = cloud_.requests();
    ASSERT_EQ(sent.size(), 1u);
    // An unset credential must leave its header out altogether. Comparing values alone would not
    // show that, since a missing header also reads as empty.
    EXPECT_EQ(sent[0].has("x-api-key"), !c.apiKey.empty());
    EXPECT_EQ(sent[0].header("x-api-key"), c.apiKey);
    EXPECT_EQ(sent[0].has("Authorization"), !c.token.empty());
    if (!c.token.empty()) {
      EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + c.token);
    }
  }
}

TEST_F(CloudClientTest, ExtraHeadersReplaceDefaultsAndACallersAuthorizationStays) {
  setCredentials("key-1", "stored-token");
  // The lower-case names are deliberate: they must match "Authorization" and "Accept" without
  // regard to case.
  const cloud::HeaderMap extra{{"authorization", "Bearer from-caller"}, {"accept", "text/plain"}};
  (void)client().request(ctx_, "GET", "/pos/1001", nullptr, nullptr, &extra);
  auto sent = cloud_.requests();
  ASSERT_EQ(sent.size(), 1u);
  // A count of one shows that the caller's value took the place of the other one instead of being
  // sent beside it.
  EXPECT_EQ(sent[0].headers.count("Authorization"), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer from-caller");
  EXPECT_EQ(sent[0].headers.count("Accept"), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "text/plain");
}

TEST_F(CloudClientTest, BaseEndingInSlashIsSentWithTheDoubledSlash) {
  (void)clientAt(cloud_.baseURL() + "/").request(ctx_, "GET", "/pos/42");
  auto sent = cloud_.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Base and path are joined as they are: "/v1/" and "/pos/42" keep both slashes.
  EXPECT_EQ(sent[0].target, "/v1//pos/42");
}

TEST_F(CloudClientTest, RefusalGivesAnErrorResponseThatParsesIntoTheCloudsWords) {
  const std::string body = R"({"success":false,"message":"  Device token has expired ","code":" TOKEN_EXPIRED "})";
  cloud_.failNext(401, body);
  setCredentials("secret-key-123", "secret-token-456");

  Json result;
  auto got = client().request(ctx_, "GET", "/pos/1001", nullptr, &result);
  ASSERT_FALSE(got);
  const RequestError& err = got.error();
  EXPECT_EQ(err.kind(), RequestError::Kind::Status);
  // The error's own text is generic. The cloud's wording stays in the raw body and has to be
  // parsed out by the caller.
  EXPECT_EQ(err.message(), "API error (status 401): Request returned an error");
  ASSERT_NE(err.errorResponse(), nullptr);
  EXPECT_EQ(err.errorResponse()->StatusCode, 401);
  EXPECT_EQ(err.errorResponse()->Body, body);
  EXPECT_EQ(result["code"], " TOKEN_EXPIRED ") << "the answer is decoded whatever the status";

  auto parsed = cloud::parseCloudAPIError(err.errorResponse()->StatusCode, err.errorResponse()->Body,
                                          err.errorResponse()->Message);
  EXPECT_EQ(parsed.StatusCode, 401);
  // Parsing trims the blanks around the code and the message, while the decoded result above still
  // has them.
  EXPECT_EQ(parsed.Code, "TOKEN_EXPIRED");
  EXPECT_EQ(parsed.Message, "Device token has expired");
  EXPECT_EQ(parsed.text(), "Device token has expired");
}

TEST_F(CloudClientTest, SuccessWhoseBodyIsNotJsonLeavesTheResultEmpty) {
  cloud_.answerNonJsonNext();
  Json result;
  auto got = client().request(ctx_, "GET", "/pos/1001", nullptr, &result);
  ASSERT_TRUE(got) << got.error().message();
  // The call counts as a success even so, so a caller has to check for null before reading fields.
  EXPECT_TRUE(result.is_null());
}

TEST_F(CloudClientTest, CallsThatCannotBeBuiltFailBeforeAnythingIsSent) {
  const std::string base = cloud_.baseURL();
  // The byte 0xff cannot occur in UTF-8, so this string cannot be written out as JSON.
  const Json badText = std::string("caf\xff");
  struct Case {
    std::string base, method;
    const Json* body;
    std::string prefix;
  };
  // In order: no scheme, a scheme other than HTTP, a space in the address, a space in the method,
  // and a body that cannot be serialised. Only the prefix is compared, as the detail after it
  // differs by cause.
  for (const auto& c : std::vector<Case>{
           {"", "GET", nullptr, R"(failed to create request: parse "/pos/1001": missing protocol scheme)"},
           {"ftp://127.0.0.1/v1", "GET", nullptr, "failed to create request: "},
           {"http://127.0.0.1:1/v 1", "GET", nullptr, "failed to create request: "},
           {base, "GE T", nullptr, "failed to create request: "},
           {base, "POST", &badText, "failed to marshal request body: "},
       }) {
    SCOPED_TRACE(c.base + " " + c.method);
    auto got = clientAt(c.base).request(ctx_, c.method, "/pos/1001", c.body);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message().starts_with(c.prefix)) << got.error().message();
  }

  // A credential that would break the header block is refused, and not echoed.
  setCredentials("key\r\nX-Injected: 1", "");
  auto got = client().request(ctx_, "GET", "/pos/1001");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), R"(failed to create request: invalid header field value for "x-api-key")");
  // Covers the whole test: neither the cases in the loop nor the refused credential reached the
  // fake.
  EXPECT_EQ(cloud_.count(FakeCloud::Route::Any), 0u);
}

TEST_F(CloudClientTest, UnreachableAddressIsATransportFailureWithoutSecrets) {
  setCredentials("secret-key-123", "secret-token-456");
  auto got =
      clientAt(fmt::format("http://127.0.0.1:{}/v1", testing::freeLoopbackPort())).request(ctx_, "GET", "/pos/1");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), RequestError::Kind::Transport);
  EXPECT_TRUE(got.error().message().starts_with("request failed: GET http://127.0.0.1:")) << got.error().message();
  // Both credentials contain "secret", so this one search covers the key and the token.
  EXPECT_EQ(got.error().message().find("secret"), std::string::npos);
}

TEST_F(CloudClientTest, TimeLimitCancellationAndDeadlineEndAStalledCall) {
  using Clock = std::chrono::steady_clock;
  // Each case ends the call in one way only. The last two keep the regular client limit so that
  // the cancellation or the deadline comes first.
  struct Case {
    std::string name;
    std::chrono::milliseconds clientLimit;
    bool cancelSoon;
    std::optional<std::chrono::milliseconds> deadlineIn;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{
           {"client limit", 300ms, false, std::nullopt, "time limit of 300ms exceeded"},
           {"cancelled", cloud::kCloudRequestTimeout, true, std::nullopt, "context canceled"},
           {"deadline", cloud::kCloudRequestTimeout, false, 300ms, "context deadline exceeded"},
       }) {
    SCOPED_TRACE(c.name);
    cloud_.stallNext(10s);
    // The deadline starts to run here, when the context is made, and not when the request is sent.
    const cloud::Context ctx = c.deadlineIn ? cloud::Context::withTimeout(*c.deadlineIn) : cloud::Context();
    std::thread canceller;
    if (c.cancelSoon)
      canceller = std::thread([ctx] {
        std::this_thread::sleep_for(200ms);
        // The thread holds a copy of the context, so cancelling has to act on state that the
        // copies share.
        ctx.cancel();
      });
    const auto start = Clock::now();
    auto got = client(c.clientLimit).request(ctx, "GET", "/pos/1001");
    const auto took = Clock::now() - start;
    // Joined before the assertions, because a failed ASSERT returns at once and destroying a
    // thread that is still joinable terminates the process.
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), RequestError::Kind::Transport);
    EXPECT_TRUE(got.error().message().starts_with("request failed: ")) << got.error().message();
    EXPECT_TRUE(got.error().message().ends_with(c.reason)) << got.error().message();
    // The earliest end is the cancellation after 200ms, so 150ms leaves some slack while ruling
    // out an immediate failure. The upper bound is far below the 10s stall, so the call did not
    // simply wait for the answer.
    EXPECT_GE(took, 150ms) << "the call reached the stalled server";
    EXPECT_LT(took, 3s);
  }
}

TEST(CloudClientSettings, AddressComesFromTheEnvironmentUnchangedElseFromTheBuild) {
  {
    ScopedEnv url("CLOUD_API_URL", " http://127.0.0.1:3180/v1/ ");
    auto c = cloud::NewClient();
    // Blanks and the trailing slash are kept, so a badly written setting shows up when a request
    // is made.
    EXPECT_EQ(c.BaseURL, " http://127.0.0.1:3180/v1/ ");
    EXPECT_EQ(c.HTTPClient.timeout(), 15s);
    EXPECT_EQ(c.Headers, (cloud::HeaderMap{{"Accept", "application/json"}, {"Content-Type", "application/json"}}));
  }
  // An empty variable counts the same as a missing one. The cast gives both list elements one
  // type, which the braced list needs.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv url("CLOUD_API_URL", unset);
    EXPECT_EQ(cloud::NewClient().BaseURL, build::kDefaultCloudApiUrl);
  }
}

TEST(ParseCloudAPIError, ReadsTheCodeAndTheFirstNonBlankMessage) {
  const std::string fb = "Request returned an error";
  struct Case {
    std::string body, code, message;
  };
  // Text under "error" goes before "message", and a blank or non-text value passes the choice on,
  // ending at the fallback. A numeric code discards the whole body, even its usable message,
  // whereas a numeric message still leaves "C1" as the code.
  for (const auto& c : std::vector<Case>{
           {R"({"success":false,"message":" Invalid API key ","code":" INVALID_API_KEY "})", "INVALID_API_KEY",
            "Invalid API key"},
           {"", "", fb},
           {"  \n ", "", fb},
           {"<html>Bad Gateway</html>", "", fb},
           {R"(["not","an","object"])", "", fb},
           {"null", "", fb},
           {R"({"code":42,"message":"has a numeric code"})", "", fb},
           {R"({"code":"C1","message":7})", "C1", fb},
           {R"({"error":{"message":"  nested text "},"message":"top"})", "", "nested text"},
           {R"({"error":"from error","message":"from message"})", "", "from error"},
           {R"({"error":"   ","message":"from message"})", "", "from message"},
           {R"({"error":{"message":5},"message":"from message"})", "", "from message"},
           {R"({"error":["x"],"message":null,"code":null})", "", fb},
       }) {
    SCOPED_TRACE(c.body);
    auto e = cloud::parseCloudAPIError(400, c.body, fb);
    // The status is the one passed in, whatever the body holds.
    EXPECT_EQ(e.StatusCode, 400);
    EXPECT_EQ(e.Code, c.code);
    EXPECT_EQ(e.Message, c.message);
  }
}

}  // namespace
}  // namespace norvale

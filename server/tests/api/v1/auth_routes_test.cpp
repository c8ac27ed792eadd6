// The sign-in, permission and audit routes over real HTTP, through the whole pipeline.

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/auth.h"
#include "support/auth_fixtures.h"
#include "support/log_capture.h"
#include "support/loopback_peer.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Exercises the sign-in, permission and audit routes end to end: requests go over HTTP to a server
// started inside the test, and its answers, store rows and log lines are compared with exact
// expectations. The fixture seeds staff under two licences; signIn obtains a token pair and
// tokenOf the access token, which later requests carry as their bearer. Where time matters a
// ScopedClock stands still until the test moves it, so lockouts and expiries can be checked to the
// second. tryPinFrom and releaseTogether choose the client address for the PIN limits, and the
// restart tests run their own servers one after another on one data directory.
class AuthRoutesTest : public ::testing::Test {
 protected:
  // The configured licence is 1, so the member seeded under licence 2 has a right PIN and still
  // must not be found by the routes. SignInRefusals and PermissionRoutes depend on that member.
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    seedStaff(server_.db(), {.id = "owner", .role = "owner", .pin = "1111"});
    seedStaff(server_.db(), {.id = "cashier", .role = "cashier", .pin = "2222"});
    seedStaff(server_.db(), {.id = "elsewhere", .licenseId = 2, .role = "owner", .pin = "3333"});
  }

  // For sign-ins that must succeed: any other status is reported with the body as a test failure.
  // Tests of a refusal post to the route themselves, as they need the status and the message.
  Json signIn(const std::string& staffId, const std::string& pin) {
    auto r = server_.post("/v1/auth/login", Json{{"staffId", staffId}, {"pin", pin}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  std::string tokenOf(const std::string& staffId, const std::string& pin) {
    return signIn(staffId, pin)["accessToken"].get<std::string>();
  }
  HttpResult put(const std::string& path, const Json& body, const std::string& token) {
    return server_.request("PUT", path, body.dump(), token);
  }

  // GoogleTest builds a new fixture for each test, so sessions, wrong-PIN counts and audit rows
  // start afresh with each one. The exact row counts below depend on this.
  TestServer server_;
};

// Follows one session through its life. A refresh replaces both tokens and the old ones become
// unknown, while a sign-out leaves the session known but ended, which is why the refusals read
// "invalid" after the first and "expired" after the second.
TEST_F(AuthRoutesTest, AMemberSignsInRefreshesAndSignsOut) {
  Json login = signIn("owner", "1111");
  const std::string access = login["accessToken"], refresh = login["refreshToken"];
  EXPECT_EQ(access.size(), 46u);
  EXPECT_EQ(refresh.size(), 46u);
  const Json& staff = login["staff"];
  EXPECT_EQ(staff["id"], "owner");
  EXPECT_EQ(staff["role"], "owner");
  EXPECT_EQ(staff["status"], "active");
  EXPECT_FALSE(staff.contains("pin"));
  // The size of the whole permission catalogue, which PermissionRoutes checks too: an owner holds
  // each entry as an allow. A permission added to the catalogue changes this number at every place
  // it is tested.
  ASSERT_EQ(staff["permissions"].size(), 41u);
  EXPECT_EQ(staff["permissions"][0], (Json{{"permissionKey", "orders.read"}, {"effect", "allow"}, {"source", "role"}}));
  for (const auto& p : staff["permissions"]) EXPECT_EQ(p["effect"], "allow");

  auto me = server_.get("/v1/auth/me", access);
  ASSERT_EQ(me.status, 200) << me.body;
  const Json data = me.json()["data"];
  EXPECT_EQ(data["staff"]["id"], "owner");
  EXPECT_EQ(data["licenseId"], 1);
  // Reading the session does not extend it: both expiry times are still those given at sign-in.
  EXPECT_EQ(data["accessExpiresAt"], login["accessExpiresAt"]);
  EXPECT_EQ(data["refreshExpiresAt"], login["refreshExpiresAt"]);

  auto renewed = server_.post("/v1/auth/refresh", Json{{"refreshToken", refresh}});
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  const std::string access2 = renewed.json()["data"]["accessToken"];
  const std::string refresh2 = renewed.json()["data"]["refreshToken"];
  EXPECT_EQ(renewed.json()["data"]["staff"]["permissions"].size(), 41u);
  // The refresh takes effect at once on the access side as well: the first access token is refused
  // although its own lifetime has not run out.
  EXPECT_EQ(message(server_.get("/v1/auth/me", access)), "invalid access token");
  EXPECT_EQ(server_.get("/v1/auth/me", access2).status, 200);
  auto stale = server_.post("/v1/auth/refresh", Json{{"refreshToken", refresh}});
  EXPECT_EQ(stale.status, 401);
  EXPECT_EQ(message(stale), "invalid refresh token");

  auto out = server_.post("/v1/auth/logout", Json::object(), access2);
  ASSERT_EQ(out.status, 200);
  EXPECT_EQ(out.body, R"({"success":true,"data":{"message":"Logged out successfully"}})");
  auto after = server_.get("/v1/auth/me", access2);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(message(after), "access token expired");
  // The second sign-out is stopped because its session has already ended, so it adds no audit row.
  // The count of one row below would become two if such refusals were recorded.
  EXPECT_EQ(message(server_.post("/v1/auth/logout", Json::object(), access2)), "access token expired");
  EXPECT_EQ(message(server_.post("/v1/auth/refresh", Json{{"refreshToken", refresh2}})), "refresh token expired");

  // The sign-out is the only change written to the audit log.
  auto rows = *db::find<model::AuditLog>(server_.db());
  // Sign-ins and refreshes are POST requests as well, yet they leave no row here.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "create");
  EXPECT_EQ(rows[0].resource, "auth");
  EXPECT_EQ(rows[0].route, "/v1/auth/logout");
  EXPECT_EQ(rows[0].staffId, "owner");
  EXPECT_FALSE(rows[0].resourceId);
}

// Separates two kinds of refusal. A body that cannot be read as the expected type, or comes with
// another content type, answers 400; a readable body with missing or wrong credentials answers 401
// with a text of its own.
TEST_F(AuthRoutesTest, SignInRefusals) {
  httplib::Client cli("127.0.0.1", server_.port());
  const std::string body = R"({"staffId":"owner","pin":"1111"})";
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded"}) {
    auto r = cli.Post("/v1/auth/login", body, type);
    EXPECT_EQ(r->status, 400) << type;
    EXPECT_EQ(r->body, R"({"success":false,"error":{"message":"Invalid request body"}})");
  }
  auto noType = cli.Post("/v1/auth/login", httplib::Headers{}, body, "");
  EXPECT_EQ(noType->status, 400);
  // A field of the wrong type, such as a number for staffId, fails like broken JSON. An empty PIN
  // is different: it reads correctly and is refused further on, among the 401 cases.
  for (const char* bad : {"{", "[]", R"({"staffId":5,"pin":"1111"})", ""}) {
    auto r = server_.request("POST", "/v1/auth/login", bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(message(r), "Invalid request body") << bad;
  }
  for (const char* bad : {"{", "[]", R"({"refreshToken":5})", ""}) {
    auto r = server_.request("POST", "/v1/auth/refresh", bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(message(r), "Invalid request body") << bad;
  }
  struct Case {
    Json body;
    std::string error;
  };
  // The member of the other licence sends the right PIN and gets the same words as a wrong PIN, so
  // the answer does not tell that such a member exists.
  for (const auto& c : {Case{{{"staffId", "owner"}, {"pin", ""}}, "staffId and pin are required"},
                        Case{{{"staffId", "owner"}, {"pin", "9999"}}, "invalid credentials"},
                        Case{{{"staffId", "elsewhere"}, {"pin", "3333"}}, "invalid credentials"}}) {
    auto r = server_.post("/v1/auth/login", c.body);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(message(r), c.error);
  }
  // An object without the field is still a readable body, so it passes the check that gives
  // "Invalid request body" and meets the one for a missing token.
  EXPECT_EQ(message(server_.post("/v1/auth/refresh", Json::object())), "refresh token is required");
}

TEST_F(AuthRoutesTest, RepeatedWrongPinsAreAnsweredTooManyRequests) {
  // The clock has to stand still here: with real time passing between the fifth wrong PIN and the
  // next request, the wait could read 29 seconds instead of 30.
  ScopedClock clock;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(server_.post("/v1/auth/login", Json{{"staffId", "cashier"}, {"pin", "0000"}}).status, 401);
  }
  // The right PIN is used on purpose: during a lockout it is refused like any other, so the answer
  // gives no hint that the guess was correct.
  auto locked = server_.post("/v1/auth/login", Json{{"staffId", "cashier"}, {"pin", "2222"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(message(locked), "too many failed PIN attempts; try again in 30 seconds");
  EXPECT_EQ(locked.header("Retry-After"), "30");
  // The lockout ends at exactly 30 seconds, not just after: the sign-in on the next line happens
  // at that very instant.
  clock.advanceSeconds(30);
  signIn("cashier", "2222");
}

// A PIN tried from a chosen client address: the server listens on 127.0.0.1, which every
// address of 127/8 reaches, so each source address is another machine to it.
HttpResult tryPinFrom(int port, const std::string& source, const std::string& path, const std::string& staffId,
                      const std::string& pin) {
  httplib::Client cli("127.0.0.1", port);
  // Binds the client's end of the connection to the chosen address, which is what the server then
  // sees as the caller.
  cli.set_interface(source);
  auto r = cli.Post(path, Json{{"staffId", staffId}, {"pin", pin}}.dump(), "application/json");
  // A request that got no answer has no response to read, so it is thrown as an error and fails
  // the test instead of being dereferenced below.
  if (!r) throw std::runtime_error("request failed: " + httplib::to_string(r.error()));
  return HttpResult{r->status, r->body, r->headers};
}

// Guesses spread over every member from one address: the first 10 are answered as wrong
// PINs, then the address is locked for every member and both PIN routes, the right PIN
// included; another address is not concerned, and the till signs in again once a wrong PIN
// is forgiven.
TEST_F(AuthRoutesTest, WrongPinsFromOneAddressAreLimitedAcrossMembers) {
  ScopedClock clock;
  // Four members share the ten counted guesses so that none reaches the member limit of five: m0
  // and m1 get three each, m2 and m3 two each. Any lockout seen here must therefore come from the
  // address.
  for (int i = 0; i < 4; ++i) seedStaff(server_.db(), {.id = fmt::format("m{}", i)});
  auto signInFrom = [&](const std::string& source, const std::string& id, const std::string& pin) {
    return tryPinFrom(server_.port(), source, "/v1/auth/login", id, pin);
  };
  for (int i = 0; i < 20; ++i) {
    const bool counted = i < 10;
    // Odd turns use the login route and even ones the PIN check, so both must feed one count for
    // the address. Two separate counts would stand at five each after ten guesses, and the
    // eleventh would not be refused.
    auto r = i % 2
                 ? signInFrom("127.0.0.1", fmt::format("m{}", i % 4), "0000")
                 : tryPinFrom(server_.port(), "127.0.0.1", "/v1/staff/validate-pin", fmt::format("m{}", i % 4), "0000");
    // The two routes report a wrong PIN differently: turn 3 signs in and gets 401, turn 4 checks a
    // PIN and gets 200 with a negative result. From turn 10 on both give 429.
    EXPECT_EQ(r.status, counted ? (i % 2 ? 401 : 200) : 429) << i << " " << r.body;
    if (!counted) {
      EXPECT_EQ(message(r), "too many failed PIN attempts from this address; try again in 120 seconds");
      EXPECT_EQ(r.header("Retry-After"), "120");
    }
  }
  for (const char* path : {"/v1/auth/login", "/v1/staff/validate-pin"}) {
    auto r = tryPinFrom(server_.port(), "127.0.0.1", path, "owner", "1111");  // a member nobody guessed at
    EXPECT_EQ(r.status, 429) << path;
    EXPECT_EQ(message(r), "too many failed PIN attempts from this address; try again in 120 seconds") << path;
  }
  // No member was guessed at five times: from elsewhere each signs in.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(signInFrom("127.0.0.2", fmt::format("m{}", i), "1234").status, 200) << i;

  clock.advanceSeconds(119);
  // One second of the 120 is left. This refused attempt must not lengthen the lockout, since the
  // same sign-in passes one second later.
  EXPECT_EQ(signInFrom("127.0.0.1", "owner", "1111").header("Retry-After"), "1");
  clock.advanceSeconds(1);
  EXPECT_EQ(signInFrom("127.0.0.1", "owner", "1111").status, 200);
  // When the lockout ends one wrong PIN is forgiven, leaving nine of ten. The owner's success
  // above does not clear the address's count, so this single wrong PIN brings it back to ten and
  // the right PIN after it is refused.
  EXPECT_EQ(signInFrom("127.0.0.1", "cashier", "0000").status, 401);
  EXPECT_EQ(signInFrom("127.0.0.1", "cashier", "2222").status, 429) << "the count is back at the limit";
}

// Guesses released at once, each on a connection of its own: every request is sent but for
// its last byte, then all the last bytes go out together. The answers tell which guesses
// had their PIN compared (401, or 200 with `valid` false, for a wrong PIN; 200 signed in or
// valid for the right one) and which were refused before (429).
struct Guess {
  std::string source, path, staffId, pin;
};
// Tallies the answers of one burst. Each connection adds to exactly one counter, so the four
// together equal the number of guesses sent, and anything unexpected, such as a connection closed
// without an answer, shows in `other`.
struct Burst {
  int wrong = 0, right = 0, refused = 0, other = 0;
};
// Opens one connection per guess and keeps them all open until the end, then reads the answers in
// the order the connections were made. That order says nothing about which guess the server
// handled first.
Burst releaseTogether(int port, const std::vector<Guess>& guesses) {
  std::vector<std::unique_ptr<Peer>> peers;
  for (const auto& g : guesses) {
    peers.push_back(std::make_unique<Peer>(port, g.source.c_str()));
    const std::string body = Json{{"staffId", g.staffId}, {"pin", g.pin}}.dump();
    const std::string request = fmt::format(
        "POST {} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n{}",
        g.path, body.size(), body);
    // Content-Length states the full body size, so with one byte held back the server cannot
    // finish reading any request and no PIN is compared yet.
    peers.back()->send(request.substr(0, request.size() - 1));
  }
  // The byte held back is the closing brace, as each body is a JSON object written without
  // trailing space. A body ending in anything else would arrive damaged.
  for (size_t i = 0; i < guesses.size(); ++i) peers[i]->send(std::string(1, '}'));
  Burst burst;
  for (auto& peer : peers) {
    const std::string answer = peer->readToClose();
    const int status = statusOf(answer);
    // If the answer has no blank line, find gives npos, and taking the smaller of that and the
    // size makes substr return an empty text instead of throwing. Parsing is told not to throw
    // either; a broken body becomes a value that is not an object.
    const Json body = Json::parse(answer.substr(std::min(answer.find("\r\n\r\n"), answer.size())), nullptr, false);
    if (status == 429)
      ++burst.refused;
    else if (status == 401)
      ++burst.wrong;
    else if (status == 200 && body.is_object() && body["data"].contains("valid"))
      ++(body["data"]["valid"] == true ? burst.right : burst.wrong);
    else if (status == 200)
      ++burst.right;
    else
      ++burst.other;
  }
  return burst;
}

// 200 guesses released together are compared no more often than the lockout allows, for
// one member guessed at from 200 addresses and for 200 members guessed at from one address,
// on both PIN routes; the right PIN among them signs in only when it was one of those
// compared; and once a member's lockout ends, the next burst gets one guess, not another run.
TEST_F(AuthRoutesTest, GuessesReleasedTogetherAreComparedNoMoreThanTheLimitAllows) {
  ScopedClock clock;
  for (int i = 0; i < 200; ++i) seedStaff(server_.db(), {.id = fmt::format("g{}", i), .pin = "4321", .plainPin = true});
  struct Case {
    const char* name;
    const char* path;
    bool oneAddress;  // every guess from 127.0.0.1 at its own member, else at "cashier" from its own address
    // How many guesses of the first burst may reach a comparison: five where one member is the
    // target, ten where one address sends them all.
    int compared;
  };
  int round = 0;
  for (const auto& c : std::vector<Case>{
           {"one member, login", "/v1/auth/login", false, 5},
           {"one member, PIN check", "/v1/staff/validate-pin", false, 5},
           {"one address, login", "/v1/auth/login", true, 10},
       }) {
    ++round;
    // Each round has its own member, and the round number is part of the source addresses too, so
    // a lockout left by one round cannot affect the next.
    const std::string member = fmt::format("cashier{}", round);
    seedStaff(server_.db(), {.id = member, .pin = "2222"});
    auto guesses = [&](int at, const std::string& rightPin) {
      std::vector<Guess> all;
      for (int i = 0; i < 200; ++i) {
        // The other guesses run from 5000 to 5199 and match neither 2222 nor 4321, so guess 100
        // alone can be right. The first burst passes "0000" for it, which makes all 200 wrong.
        const std::string pin = i == 100 ? rightPin : fmt::format("{:04}", 5000 + i);
        // With one address, guess 7 goes to g7 from 127.0.0.1. With one member, guess 7 of the
        // second burst in round 1 comes from 127.1.2.8. Each such address sends a single guess, so
        // the address limit stays out of the way, and the last part runs from 1 to 200, within an
        // octet.
        all.push_back(c.oneAddress ? Guess{"127.0.0.1", c.path, fmt::format("g{}", i), pin}
                                   : Guess{fmt::format("127.{}.{}.{}", round, at, i + 1), c.path, member, pin});
      }
      return all;
    };
    const Burst first = releaseTogether(server_.port(), guesses(1, "0000"));
    // An exact number, not an upper bound: a count raised only after the comparison would let more
    // through, and a check that refuses too eagerly would let fewer through.
    EXPECT_EQ(first.wrong, c.compared) << c.name;
    EXPECT_EQ(first.refused, 200 - c.compared) << c.name;
    EXPECT_EQ(first.other + first.right, 0) << c.name;

    // Once the lockout is over, with the right PIN among the guesses.
    clock.advanceSeconds(c.oneAddress ? 120 : 30);
    const Burst next = releaseTogether(server_.port(), guesses(2, c.oneAddress ? "4321" : "2222"));
    EXPECT_EQ(next.other, 0) << c.name;
    // Which guess the server takes first is not fixed, so both outcomes are accepted. If the right
    // PIN was not let in, exactly one wrong one was, and it set the lockout again.
    if (next.right == 0) {
      EXPECT_EQ(next.wrong, 1) << c.name << ": one wrong PIN locks again";
    } else {
      // The right PIN was the one guess let through: it gave its attempt back, and a
      // member starts afresh, so at most a limit's worth of wrong ones follow it.
      EXPECT_LE(next.wrong, c.compared) << c.name;
    }
    EXPECT_EQ(next.wrong + next.right + next.refused, 200) << c.name;
    clock.advanceSeconds(3600);
  }
}

// The server is stopped and started again on the same store: a member's lockout, a count of
// wrong PINs short of a lockout and an address's lockout all stand, with the time that is
// left of them.
TEST(PinLockoutRestart, LockoutsOutliveARestartOnTheSameStore) {
  // Declared before both servers so that it outlives them: the time spent stopped is measured on
  // the same held clock. The directory is declared outside the inner block for the same reason, to
  // keep the store between the two runs.
  ScopedClock clock;
  TempDir dir;
  const std::string data = dir.file("data");
  auto signInFrom = [](TestServer& server, const std::string& source, const std::string& id, const std::string& pin) {
    return tryPinFrom(server.port(), source, "/v1/auth/login", id, pin);
  };
  {
    // This server is gone at the end of the block, before the second opens the same data.
    TestServer server(data);
    ASSERT_TRUE(config::UpdateConfig(server.db(), config::kLicenseID, "1"));
    seedStaff(server.db(), {.id = "cashier", .pin = "2222"});
    seedStaff(server.db(), {.id = "owner", .role = "owner", .pin = "1111"});
    for (int i = 0; i < 4; ++i) seedStaff(server.db(), {.id = fmt::format("m{}", i)});
    for (int i = 0; i < 5; ++i) ASSERT_EQ(signInFrom(server, "127.0.0.1", "cashier", "0000").status, 401);
    ASSERT_EQ(signInFrom(server, "127.0.0.1", "cashier", "2222").status, 429);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(signInFrom(server, "127.0.0.3", "owner", "0000").status, 401);
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(signInFrom(server, "127.0.0.2", fmt::format("m{}", i % 4), "0000").status, 401);
    ASSERT_EQ(signInFrom(server, "127.0.0.2", "m0", "1234").status, 429);
  }
  // Ten seconds pass while no server runs and must still count: the member's 30 seconds become 20
  // and the address's 120 become 110.
  clock.advanceSeconds(10);
  TestServer restarted(data);

  // Comes from an address with no wrong PINs, so the refusal can be due only to the member's
  // lockout.
  auto member = signInFrom(restarted, "127.0.0.4", "cashier", "2222");
  EXPECT_EQ(member.status, 429);
  EXPECT_EQ(message(member), "too many failed PIN attempts; try again in 20 seconds");
  EXPECT_EQ(member.header("Retry-After"), "20");
  auto address = signInFrom(restarted, "127.0.0.2", "m0", "1234");
  EXPECT_EQ(address.status, 429);
  EXPECT_EQ(message(address), "too many failed PIN attempts from this address; try again in 110 seconds");
  EXPECT_EQ(address.header("Retry-After"), "110");
  // The fifth wrong PIN is still compared and answered 401; it is the next attempt, with the right
  // PIN, that meets the lockout. A count lost in the restart would stand at one here and let the
  // owner in.
  EXPECT_EQ(signInFrom(restarted, "127.0.0.3", "owner", "0000").status, 401);
  EXPECT_EQ(message(signInFrom(restarted, "127.0.0.3", "owner", "1111")),
            "too many failed PIN attempts; try again in 30 seconds")
      << "the fifth wrong PIN, four of them made before the restart";

  clock.advanceSeconds(20);
  EXPECT_EQ(signInFrom(restarted, "127.0.0.1", "cashier", "2222").status, 200);
}

// Each wrong PIN is on disk before its answer: the server program killed outright and
// started again on its store still refuses the member and the address.
TEST(PinLockoutRestart, AKilledServerKeepsItsLockouts) {
  TempDir dir;
  {
    // Seeds the store from within the test and closes it before the server program starts on the
    // same directory.
    TestServer seeding(dir.file("data"));
    ASSERT_TRUE(config::UpdateConfig(seeding.db(), config::kLicenseID, "1"));
    seedStaff(seeding.db(), {.id = "cashier", .pin = "2222"});
    for (int i = 0; i < 4; ++i) seedStaff(seeding.db(), {.id = fmt::format("m{}", i)});
  }
  // Nothing answers there: the start-up synchronisation fails at once.
  const std::map<std::string, std::string> env = {{"CLOUD_API_URL", "http://127.0.0.1:9"}};
  const std::string login = "/v1/auth/login";
  {
    ServerProcess first(dir.path().string(), freeLoopbackPort(), env);
    ASSERT_TRUE(first.waitHealthy()) << first.errText();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(tryPinFrom(first.port(), "127.0.0.1", login, "cashier", "0000").status, 401);
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(tryPinFrom(first.port(), "127.0.0.2", login, fmt::format("m{}", i % 4), "0000").status, 401);
    // SIGKILL cannot be caught, so no shutdown code gets to write anything: what the second
    // process knows must have been stored while the guesses were being answered.
    first.kill(SIGKILL);
  }
  ServerProcess second(dir.path().string(), freeLoopbackPort(), env);
  ASSERT_TRUE(second.waitHealthy()) << second.errText();
  struct Locked {
    const char* source;
    const char* staffId;
    const char* pin;
    std::string text;
    // The longest wait allowed. The server is a separate process running on real time, out of
    // reach of the test's clock, so the remaining seconds can only be bounded.
    int longest;
  };
  // The first case uses an address without guesses, so the member's lockout answers. The second
  // uses m0, guessed at only three times, so the address's lockout does.
  for (const auto& c : {Locked{"127.0.0.3", "cashier", "2222", "too many failed PIN attempts; try again in ", 30},
                        Locked{"127.0.0.2", "m0", "1234", "too many failed PIN attempts from this address; try again in ",
                               120}}) {
    SCOPED_TRACE(c.staffId);
    auto r = tryPinFrom(second.port(), c.source, login, c.staffId, c.pin);
    EXPECT_EQ(r.status, 429) << r.body;
    EXPECT_TRUE(message(r).starts_with(c.text)) << r.body;
    // A missing or unreadable header turns into 0 here, which the check for more than 0 then
    // reports.
    const int wait = std::atoi(r.header("Retry-After").c_str());
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, c.longest);
  }
}

TEST_F(AuthRoutesTest, TheSignInGuardRefusesWithItsTexts) {
  ScopedClock clock;
  // Two more owners are seeded because their rows are spoiled below, while the first owner's
  // session is needed intact for the expiry check at the end.
  seedStaff(server_.db(), {.id = "leaver", .role = "owner", .pin = "4444"});
  seedStaff(server_.db(), {.id = "vanish", .role = "owner", .pin = "5555"});
  const Json owner = signIn("owner", "1111");
  const std::string leaver = tokenOf("leaver", "4444"), vanish = tokenOf("vanish", "5555");

  httplib::Client cli("127.0.0.1", server_.port());
  for (const char* header : {"", "Bearer", "Bearer   ", "Basic abc", "at_abc", "Token at_abc"}) {
    httplib::Headers h;
    if (*header) h.emplace("Authorization", header);
    auto r = cli.Get("/v1/auth/me", h);
    EXPECT_EQ(r->status, 401) << header;
    EXPECT_EQ(r->body, R"({"success":false,"error":{"message":"Missing bearer token"}})") << header;
  }
  // The scheme word is matched without regard to case; the token after it is passed on as issued.
  auto lower = cli.Get("/v1/auth/me", {{"Authorization", "bearer " + owner["accessToken"].get<std::string>()}});
  EXPECT_EQ(lower->status, 200);
  EXPECT_EQ(message(server_.get("/v1/auth/me", "at_unknown")), "invalid access token");
  EXPECT_EQ(message(server_.get("/v1/auth/me", "at_with blank")), "invalid access token");
  // The two kinds of token are not interchangeable: a valid refresh token is unknown where an
  // access token is expected.
  EXPECT_EQ(message(server_.get("/v1/auth/me", owner["refreshToken"])), "invalid access token");

  // The token was issued while the member was active. The refusal shows that the member's state is
  // looked up on each request and not fixed at sign-in.
  ASSERT_TRUE(db::updateFields<model::Staff>(server_.db(), {db::set("status", "left")}, db::where("id = ?", "leaver")));
  EXPECT_EQ(message(server_.get("/v1/auth/me", leaver)), "staff member is inactive");
  ASSERT_TRUE(db::purge<model::Staff>(server_.db(), db::where("id = ?", "vanish")));
  EXPECT_EQ(message(server_.get("/v1/auth/me", vanish)), "record not found");

  clock.advanceSeconds(900);
  // An access token lasts 900 seconds with the last instant included: it still passes at exactly
  // 900 and is refused one nanosecond later.
  EXPECT_EQ(server_.get("/v1/auth/me", owner["accessToken"]).status, 200);
  clock.advanceNanos(1);
  auto expired = server_.get("/v1/auth/me", owner["accessToken"]);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(message(expired), "access token expired");
}

TEST_F(AuthRoutesTest, ARequestRunsUnderItsSessionsAccount) {
  const std::string token = tokenOf("owner", "1111");
  // Changes the configured licence after the sign-in. The session keeps licence 1, and the owner,
  // who exists under that licence, is still found by the permission route below.
  ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "2"));
  auto me = server_.get("/v1/auth/me", token);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["data"]["licenseId"], 1);
  auto roles = server_.get("/v1/permissions/staff/owner/effective", token);
  EXPECT_EQ(roles.status, 200) << roles.body;
}

// The same unknown path gives three answers depending on how far the caller gets: 401 without a
// token, 403 for a member lacking the permission, and 404 only for one who passes both guards.
// Outside the /v1 prefix no guard runs and the 404 comes at once.
TEST_F(AuthRoutesTest, UnmatchedPathsMeetTheGuardsFirst) {
  const std::string owner = tokenOf("owner", "1111"), cashier = tokenOf("cashier", "2222");
  auto anonymous = server_.get("/v1/nothing");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(message(anonymous), "Missing bearer token");

  auto asOwner = server_.get("/v1/nothing", owner);
  EXPECT_EQ(asOwner.status, 404);
  EXPECT_EQ(asOwner.body, R"({"success":false,"error":{"message":"Cannot GET /v1/nothing"}})");
  EXPECT_EQ(asOwner.header("Content-Type"), "application/json");

  auto asCashier = server_.get("/v1/nothing", cashier);
  EXPECT_EQ(asCashier.status, 403);
  EXPECT_EQ(asCashier.body, R"({"success":false,"error":{"message":"Forbidden"}})");

  auto wrongMethod = server_.request("DELETE", "/v1/auth/me", "", owner);
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_EQ(wrongMethod.body, R"({"success":false,"error":{"message":"Method Not Allowed"}})");

  auto outside = server_.get("/nothing");
  EXPECT_EQ(outside.status, 404);
  EXPECT_EQ(outside.body, R"({"success":false,"error":{"message":"Cannot GET /nothing"}})");

  // The refused change and the unmatched one are audited with their real answers.
  auto rows = *db::find<model::AuditLog>(server_.db());
  // Only the DELETE is recorded; the GET requests leave no row, even when refused. As no handler
  // matched, the row carries the group's prefix as its route and "unknown" as its resource.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].route, "/v1/");
  EXPECT_EQ(rows[0].resource, "unknown");
  EXPECT_EQ(rows[0].statusCode, 405);
  EXPECT_FALSE(rows[0].success);
}

TEST_F(AuthRoutesTest, PermissionRoutes) {
  const std::string owner = tokenOf("owner", "1111"), cashier = tokenOf("cashier", "2222");

  auto catalog = server_.get("/v1/permissions/catalog", owner);
  ASSERT_EQ(catalog.status, 200);
  const Json entries = catalog.json()["data"]["catalog"];
  ASSERT_EQ(entries.size(), 41u);
  EXPECT_EQ(entries[0], (Json{{"permissionKey", "orders.read"},
                              {"module", "orders"},
                              {"label", "View orders"},
                              {"description", "View order queues, order history, and order details"}}));
  EXPECT_EQ(entries[40]["permissionKey"], "cash_movement.manage");

  auto roles = server_.get("/v1/permissions/roles", owner);
  ASSERT_EQ(roles.status, 200);
  const Json sets = roles.json()["data"]["roles"];
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets[0]["role"], "owner");
  EXPECT_EQ(sets[6]["role"], "inventory");
  // Each role lists the whole catalogue with an effect for each entry, not just what it is
  // allowed.
  for (const auto& s : sets) EXPECT_EQ(s["policies"].size(), 41u);

  auto refundOf = [](const Json& policies) {
    for (const auto& p : policies)
      if (p["permissionKey"] == "orders.refund") return p;
    // A null value when the key is not listed, which equals neither of the results compared below,
    // so a missing policy fails the test.
    return Json();
  };
  auto changed = put("/v1/permissions/roles/%20cashier%20",
                     Json{{"policies", {{{"permissionKey", "orders.refund"}, {"effect", "allow"}}}}}, owner);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["data"]["role"], "%20cashier%20") << "parameters arrive as sent";
  // The change before was answered for the undecoded name, so it is sent again for the cashier
  // role itself.
  changed = put("/v1/permissions/roles/cashier",
                Json{{"policies", {{{"permissionKey", "orders.refund"}, {"effect", "allow"}}}}}, owner);
  EXPECT_EQ(changed.json()["data"]["role"], "cashier");
  EXPECT_EQ(refundOf(changed.json()["data"]["policies"]),
            (Json{{"permissionKey", "orders.refund"}, {"effect", "allow"}, {"source", "role"}}));
  // A change replaces the role's whole set of stored policies, so an empty list removes the allow
  // and the built-in deny shows again.
  auto restored = put("/v1/permissions/roles/cashier", Json{{"policies", Json::array()}}, owner);
  EXPECT_EQ(refundOf(restored.json()["data"]["policies"])["effect"], "deny");

  auto bad = put("/v1/permissions/roles/cashier",
                 Json{{"policies", {{{"permissionKey", "orders.refund"}, {"effect", "Allow"}}}}}, owner);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(message(bad), "invalid permission effect: Allow");
  EXPECT_EQ(message(put("/v1/permissions/roles/cashier", Json{{"policies", 5}}, owner)), "Invalid request body");

  // A member's own policies are answered as just the overrides, marked with the source "staff",
  // unlike a role's, which come as the full list. The text is compared whole, so the order of the
  // keys counts as well.
  auto overrides = put("/v1/permissions/staff/cashier",
                       Json{{"policies", {{{"permissionKey", "orders.void"}, {"effect", "allow"}}}}}, owner);
  ASSERT_EQ(overrides.status, 200) << overrides.body;
  EXPECT_EQ(
      overrides.json()["data"].dump(),
      R"({"staffId":"cashier","role":"cashier","policies":[{"permissionKey":"orders.void","effect":"allow","source":"staff"}]})");
  auto listed = server_.get("/v1/permissions/staff/cashier", cashier);
  EXPECT_EQ(listed.status, 403);
  listed = server_.get("/v1/permissions/staff/cashier", owner);
  EXPECT_EQ(listed.json()["data"]["policies"].size(), 1u);
  EXPECT_EQ(listed.json()["data"]["catalog"].size(), 41u);
  auto effective = server_.get("/v1/permissions/staff/cashier/effective", owner);
  EXPECT_EQ(effective.json()["data"]["policies"].size(), 41u);

  // This member exists under the other licence and gets the same 404 as the unknown id below.
  auto other = put("/v1/permissions/staff/elsewhere", Json{{"policies", Json::array()}}, owner);
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(message(other), "Staff not found");
  EXPECT_EQ(message(server_.get("/v1/permissions/staff/ghost/effective", owner)), "Staff not found");

  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/v1/permissions/catalog"},
                                                        {"GET", "/v1/permissions/roles"},
                                                        {"PUT", "/v1/permissions/roles/cashier"},
                                                        {"GET", "/v1/permissions/staff/cashier"},
                                                        {"PUT", "/v1/permissions/staff/cashier"},
                                                        {"GET", "/v1/permissions/staff/cashier/effective"}}) {
    auto r = server_.request(method, path, R"({"policies":[]})", cashier);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(message(r), "Forbidden") << path;
  }
}

TEST_F(AuthRoutesTest, TheAuditLogListsChangesWithItsPageRules) {
  ScopedClock clock;
  const std::string owner = tokenOf("owner", "1111"), cashier = tokenOf("cashier", "2222");
  const Json none = Json{{"policies", Json::array()}};
  for (int i = 0; i < 3; ++i) {
    // The clock moves one second after each change, so no two rows share a time and the
    // newest-first order checked below is unambiguous.
    put("/v1/permissions/roles/waiter", none, owner);
    clock.advanceSeconds(1);
  }
  put("/v1/permissions/staff/cashier", none, owner);
  clock.advanceSeconds(1);
  put("/v1/permissions/roles/cook", none, cashier);  // refused, still audited
  clock.advanceSeconds(1);

  auto page = server_.get("/v1/audit/logs", owner);
  ASSERT_EQ(page.status, 200) << page.body;
  const Json data = page.json()["data"];
  // Three role changes, one staff change and the cashier's refused one. The two sign-ins are not
  // counted.
  EXPECT_EQ(data["total"], 5);
  EXPECT_EQ(data["limit"], 100);
  EXPECT_EQ(data["offset"], 0);
  ASSERT_EQ(data["items"].size(), 5u);
  const Json newest = data["items"][0];
  EXPECT_EQ(newest["staffId"], "cashier");
  EXPECT_EQ(newest["statusCode"], 403);
  EXPECT_EQ(newest["success"], false);
  // The refusal came from the guard, before the route's own pattern was reached, so the row has
  // the group's prefix and no resource id.
  EXPECT_EQ(newest["route"], "/v1/");
  EXPECT_FALSE(newest.contains("resourceId"));
  const Json staffChange = data["items"][1];
  EXPECT_EQ(staffChange["action"], "update");
  EXPECT_EQ(staffChange["resource"], "permissions");
  EXPECT_EQ(staffChange["resourceId"], "cashier");
  EXPECT_EQ(staffChange["route"], "/v1/permissions/staff/:staffId");
  EXPECT_EQ(staffChange["method"], "PUT");
  EXPECT_EQ(staffChange["statusCode"], 200);
  EXPECT_EQ(staffChange["success"], true);
  EXPECT_EQ(staffChange["metadata"], (Json{{"params", {{"staffId", "cashier"}}}, {"query", Json::object()}}));
  EXPECT_EQ(staffChange["licenseId"], 1);
  EXPECT_TRUE(staffChange.contains("createdAt"));

  struct Case {
    std::string query;
    size_t items;
    int64_t total, limit, offset;
  };
  // The total counts all matches and not just the page: offset 4 of 5 leaves one item but still
  // reports 5. A limit of 0, 501 or "abc" falls back to 100 instead of being cut to the nearest
  // allowed value, and a negative offset becomes 0.
  for (const auto& c :
       {Case{"?limit=2", 2, 5, 2, 0}, Case{"?limit=2&offset=4", 1, 5, 2, 4}, Case{"?limit=501", 5, 5, 100, 0},
        Case{"?limit=0", 5, 5, 100, 0}, Case{"?limit=abc&offset=x", 5, 5, 100, 0}, Case{"?offset=-5", 5, 5, 100, 0},
        Case{"?resource=permissions&staffId=owner", 4, 4, 100, 0}, Case{"?resource=unknown", 1, 1, 100, 0},
        Case{"?staffId=nobody", 0, 0, 100, 0}}) {
    auto r = server_.get("/v1/audit/logs" + c.query, owner);
    ASSERT_EQ(r.status, 200) << c.query;
    const Json d = r.json()["data"];
    EXPECT_EQ(d["items"].size(), c.items) << c.query;
    EXPECT_EQ(d["total"], c.total) << c.query;
    EXPECT_EQ(d["limit"], c.limit) << c.query;
    EXPECT_EQ(d["offset"], c.offset) << c.query;
  }
  auto second = server_.get("/v1/audit/logs?limit=1&offset=1", owner).json()["data"]["items"][0];
  EXPECT_EQ(second["id"], staffChange["id"]) << "newest first";

  auto refused = server_.get("/v1/audit/logs", cashier);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(message(refused), "Forbidden");
}

TEST_F(AuthRoutesTest, NoSecretReachesTheLogOrTheAuditLog) {
  LogCapture log;
  // Six attempts, so that both paths write their lines: five compared and refused as wrong, then
  // one turned away by the lockout.
  for (int i = 0; i < 6; ++i) server_.post("/v1/auth/login", Json{{"staffId", "cashier"}, {"pin", "9876"}});
  Json login = signIn("owner", "1111");
  const std::string access = login["accessToken"], refresh = login["refreshToken"];
  // The token is also put into the query, because audit rows keep the query in their metadata and
  // it would show up there if it were stored as sent.
  server_.request("POST", "/v1/auth/logout?token=" + access, "{}", access);
  std::vector<std::string> secrets = {"9876", "1111", access, refresh};
  for (const char* id : {"owner", "cashier"}) {
    // The stored form of a PIN is as secret as the PIN itself, and so are the token hashes added
    // below.
    secrets.push_back(*db::first<model::Staff>(server_.db(), db::where("id = ?", id))->pin);
  }
  const auto sessions = db::find<model::Session>(server_.db()).value();
  for (const auto& s : sessions) {
    secrets.push_back(s.accessTokenHash);
    secrets.push_back(s.refreshTokenHash);
  }
  std::vector<std::string> texts = log.lines();
  const auto rows = db::find<model::AuditLog>(server_.db()).value();
  for (const auto& row : rows) texts.push_back(db::toJson(row).dump());
  // Without any text the search loops would find nothing and the test would pass without having
  // checked anything.
  ASSERT_FALSE(texts.empty());
  // A secret shows as a word of its own; a PIN's digits inside a longer number (a time's
  // nanoseconds, an id) are not it.
  auto shows = [](const std::string& text, const std::string& secret) {
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Looks at each occurrence until one stands alone. For the PIN 9876, "1298765" is passed over
    // while "pin=9876" counts; continuing one character after a rejected hit keeps it from hiding
    // a later one.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
      const size_t end = at + secret.size();
      if ((at == 0 || !wordChar(text[at - 1])) && (end == text.size() || !wordChar(text[end]))) return true;
    }
    return false;
  };
  for (const auto& text : texts)
    for (const auto& secret : secrets) EXPECT_FALSE(shows(text, secret)) << secret << " in " << text;
}

// The sessions, members and policies the server keeps in memory follow a change that
// another process (the sqlite3 tool, a restore, a support tool) commits to the store
// while the server runs: the next request sees it.
TEST_F(AuthRoutesTest, ChangesCommittedByAnotherProcessAreSeenByTheNextRequest) {
  // A second connection to the same file stands in for the other process, as its commits do not
  // pass through the server's own database object. The busy timeout on the next line lets it wait
  // up to five seconds for a lock the server holds.
  SQLite::Database other(server_.app().store().path(), SQLite::OPEN_READWRITE);
  other.setBusyTimeout(5000);

  struct Guarded {
    const char* name;
    const char* path;  // a request the member passes before the change
    std::string change;
    int status;
    const char* error;
  };
  const std::vector<Guarded> guarded = {
      {"suspended", "/v1/auth/me", "UPDATE staffs SET status = 'suspended' WHERE id = '{id}'", 401,
       "staff member is inactive"},
      {"deleted", "/v1/auth/me", "UPDATE staffs SET deleted_at = '2025-01-01 00:00:00+00:00' WHERE id = '{id}'", 401,
       "record not found"},
      {"expiry moved back", "/v1/auth/me",
       "UPDATE sessions SET access_expires_at = '2020-01-01 00:00:00+00:00' WHERE staff_id = '{id}'", 401,
       "access token expired"},
      {"revoked", "/v1/auth/me", "UPDATE sessions SET revoked_at = '2020-01-01 00:00:00+00:00' WHERE staff_id = '{id}'",
       401, "access token expired"},
      {"denied by a policy", "/v1/orders",
       "INSERT INTO permission_policies (id, license_id, subject_type, subject_id, permission_key, effect, created_at, "
       "updated_at) VALUES ('p-{id}', 1, 'staff', '{id}', 'orders.read', 'deny', '2025-01-01 00:00:00+00:00', "
       "'2025-01-01 00:00:00+00:00')",
       403, "Forbidden"},
  };
  for (const auto& c : guarded) {
    SCOPED_TRACE(c.name);
    // The position in the vector gives each case a member of its own, m0 to m4, so one change
    // cannot affect another case. The pointer arithmetic needs `c` to be a reference into the
    // vector; a copy would give a meaningless id.
    const std::string id = fmt::format("m{}", &c - guarded.data());
    seedStaff(server_.db(), {.id = id, .role = "cashier", .pin = "4444"});
    const std::string token = tokenOf(id, "4444");
    ASSERT_EQ(server_.get(c.path, token).status, 200);
    // The request is made twice before the change so that whatever the server keeps in memory is
    // filled and has been used, which is the state a stale answer would come from.
    ASSERT_EQ(server_.get(c.path, token).status, 200);
    other.exec(fmt::format(fmt::runtime(c.change), fmt::arg("id", id)));
    // Sent straight after the commit with no wait: the change has to be visible to this very
    // request, not after some delay.
    auto r = server_.get(c.path, token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(message(r), c.error);
  }

  struct SignIn {
    const char* name;
    StaffSeed seed;
    const char* before;  // the refusal before the change
    std::string change;
    const char* pin;     // signs in after it
  };
  // The opposite direction: something refused before the change must work after it. The second
  // case writes the PIN as plain text straight into the row, and the sign-in must accept it in
  // that form.
  const std::vector<SignIn> signIns = {
      {"made active", {.id = "back", .status = "inactive"}, "staff member is inactive",
       "UPDATE staffs SET status = 'active' WHERE id = 'back'", "1234"},
      {"PIN set in plain text", {.id = "newpin"}, "invalid credentials",
       "UPDATE staffs SET pin = '8642' WHERE id = 'newpin'", "8642"},
  };
  for (const auto& c : signIns) {
    SCOPED_TRACE(c.name);
    seedStaff(server_.db(), c.seed);
    auto refused = server_.post("/v1/auth/login", Json{{"staffId", c.seed.id}, {"pin", c.pin}});
    EXPECT_EQ(message(refused), c.before);
    other.exec(c.change);
    auto r = server_.post("/v1/auth/login", Json{{"staffId", c.seed.id}, {"pin", c.pin}});
    EXPECT_EQ(r.status, 200) << r.body;
  }
}

// Every authenticated request stamps its session: a read one second after the last stamp
// moves it again.
TEST_F(AuthRoutesTest, EachRequestStampsItsSessionWithinASecond) {
  ScopedClock clock;
  const std::string token = tokenOf("cashier", "2222");
  // Reads the stamp from the store itself, so a value held only in the server's memory would not
  // satisfy the checks. It stays empty when there is no session row and then equals no time.
  auto seen = [&] {
    std::optional<Time> at;
    EXPECT_TRUE(server_.db().query("SELECT last_seen_at FROM sessions WHERE staff_id = 'cashier'", {},
                                   [&](db::Row& r) -> Status {
                                     at = Time::parseStore(r.getText(0));
                                     return ok();
                                   }));
    return at;
  };
  EXPECT_EQ(seen(), clock.now());
  for (int i = 0; i < 3; ++i) {
    // Each read needs a new time; on a clock standing still an unchanged stamp would look the same
    // as a fresh one.
    clock.advanceSeconds(1);
    ASSERT_EQ(server_.get("/v1/auth/me", token).status, 200);
    EXPECT_EQ(seen(), clock.now()) << "read " << i;
  }
  clock.advanceSeconds(1);
  ASSERT_EQ(server_.post("/v1/auth/logout", Json::object(), token).status, 200);
  EXPECT_EQ(seen(), clock.now()) << "a change stamps too";
}

TEST_F(AuthRoutesTest, TheRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/v1/auth/login", "post"},
                                                        {"/v1/auth/refresh", "post"},
                                                        {"/v1/auth/logout", "post"},
                                                        {"/v1/auth/me", "get"},
                                                        {"/v1/audit/logs", "get"},
                                                        {"/v1/permissions/catalog", "get"},
                                                        {"/v1/permissions/roles", "get"},
                                                        {"/v1/permissions/roles/{role}", "put"},
                                                        {"/v1/permissions/staff/{staffId}", "get"},
                                                        {"/v1/permissions/staff/{staffId}", "put"},
                                                        {"/v1/permissions/staff/{staffId}/effective", "get"}}) {
    ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
    // Signing in and refreshing are the two listed routes used without an access token, so they
    // alone must not declare a security requirement.
    EXPECT_EQ(paths[path][method].contains("security"), path != "/v1/auth/login" && path != "/v1/auth/refresh") << path;
  }
  // Both routes that check a PIN tell how wrong PINs are limited and what a lockout answers.
  for (const char* path : {"/v1/auth/login", "/v1/staff/validate-pin"}) {
    const Json& op = paths[path]["post"];
    EXPECT_NE(op["description"].get<std::string>().find("from this address; try again in N seconds"),
              std::string::npos)
        << path;
    EXPECT_EQ(op["responses"]["429"]["headers"]["Retry-After"]["type"], "integer") << path;
  }
  // Each reference inside the document must lead to a definition that exists, including those of
  // routes not listed above.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

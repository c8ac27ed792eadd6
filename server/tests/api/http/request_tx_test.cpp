// A change request runs in one transaction of the store; an answer whose body is made
// after the commit is made only once the request's rows are committed, and never when
// the commit fails.

#include "api/http/request_tx.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "api/http/response.h"
#include "support/router_harness.h"
#include "support/test_store.h"

namespace norvale::api {
namespace {

class RequestTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.db().exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
    router_.setRequestLog(false);
    auto v1 = router_.root().group("/v1", {RequestTransaction(store_.db())});
    auto writeThenAnswer = [this](Ctx& c) {
      ASSERT_TRUE(store_.db().exec("INSERT INTO notes (text) VALUES ('written')"));
      response::RecordTextAfterCommit(c, 201, [this](std::string& out) {
        ++bodiesMade_;
        bodyFoundRowCommitted_ = committedNotes() == 1;
        out += "\"made\"";
      });
    };
    v1.post("/notes", {writeThenAnswer});
    v1.get("/notes", {[this](Ctx& c) {
             response::RecordTextAfterCommit(c, 200, [this](std::string& out) {
               ++bodiesMade_;
               out += "\"read\"";
             });
           }});
  }
  // The rows another connection sees: committed ones only.
  int64_t committedNotes() {
    SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
    return other.execAndGet("SELECT COUNT(*) FROM notes").getInt64();
  }

  testing::TestStore store_{false};
  Router router_;
  int bodiesMade_ = 0;
  bool bodyFoundRowCommitted_ = false;
};

TEST_F(RequestTransactionTest, TheBodyIsMadeOnceTheRequestsRowsAreCommitted) {
  const auto answer = testing::call(router_, "POST", "/v1/notes");
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.json()["data"], "made");
  EXPECT_EQ(bodiesMade_, 1);
  EXPECT_TRUE(bodyFoundRowCommitted_);

  // A read has no transaction: its body is made at once.
  const auto read = testing::call(router_, "GET", "/v1/notes");
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.json()["data"], "read");
  EXPECT_EQ(bodiesMade_, 2);
}

TEST_F(RequestTransactionTest, AFailedCommitAnswersAnErrorAndMakesNoBody) {
  store_.store().replaceLogFlushForTests([] { return EIO; });
  const auto answer = testing::call(router_, "POST", "/v1/notes");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.message(), "Internal server error");
  EXPECT_EQ(bodiesMade_, 0);
}

}  // namespace
}  // namespace norvale::api

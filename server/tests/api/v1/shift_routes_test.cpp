// The shift routes over real HTTP: shifts, their cash movements, the delivery staff,
// the permission key of every route, and the audit of the changes.

#include "api/v1/shift_routes_fixture.h"

namespace norvale::testing {
namespace {

// One shift carries the whole test, and later figures lean on earlier steps: an amount changed in
// the case table also moves 10975, 2075, 900, 200 and the difference of -75.
TEST_F(ShiftRoutesTest, AShiftRunsFromOpeningToClosing) {
  auto opened =
      post("/v1/shifts/open", Json{{"openingCash", 10000}, {"deviceId", "till-1"}, {"openingNotes", "float counted"}},
           "cashier");
  ASSERT_EQ(opened.status, 201) << opened.body;
  EXPECT_TRUE(opened.json()["success"].get<bool>());
  Json shift = opened.json()["data"];
  const std::string id = shift["id"];
  EXPECT_EQ(shift["staffId"], "cashier");
  EXPECT_EQ(shift["staff"]["id"], "cashier");
  EXPECT_FALSE(shift["staff"].contains("pin"));
  EXPECT_EQ(shift["licenseId"], 1);
  EXPECT_EQ(shift["deviceId"], "till-1");
  EXPECT_EQ(shift["openingNotes"], "float counted");
  EXPECT_EQ(shift["status"], "open");
  EXPECT_EQ(shift["openingCash"], 10000);
  EXPECT_EQ(shift["expectedCash"], 10000);
  // The totals are answered as zeros from the start. Indexing a mutable Json under a missing key
  // yields null, which does not equal 0, so a total left out of the answer fails here too.
  for (const char* total :
       {"totalSales", "totalRefunds", "totalExpenses", "totalCashIn", "totalCashOut", "totalCardPayments"}) {
    EXPECT_EQ(shift[total], 0) << total;
  }
  // Both keys are absent, not null, in the answer to an opening. cashMovements appears once the
  // shift is read by its id, closedAt once it is closed.
  EXPECT_FALSE(shift.contains("closedAt"));
  EXPECT_FALSE(shift.contains("cashMovements"));

  auto active = get("/v1/shifts/active?staffId=cashier", "cashier");
  ASSERT_EQ(active.status, 200) << active.body;
  EXPECT_EQ(active.json()["data"]["id"], id);

  // The manager books the drawer's manual movements; the purpose is settled by type.
  struct Case {
    Json body;
    std::string type, purpose;
  };
  // How the purpose comes out: a cash_in without one, or with an empty one, gets "general" and
  // otherwise keeps what was sent, as "tips" shows. A cash_out keeps "expense", but "tips" falls
  // back to "drawer_withdrawal". An expense is "expense" whatever was sent. The type is matched
  // without regard to case and answered in lower case, so "CASH_IN" comes back as "cash_in".
  const std::vector<Case> cases = {
      {{{"type", "cash_in"}, {"amount", 2000}, {"referenceId", "float-top-up"}, {"note", "from the safe"}},
       "cash_in",
       "general"},
      {{{"type", "cash_out"}, {"amount", 500}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "cash_out"}, {"amount", 300}, {"purpose", "expense"}}, "cash_out", "expense"},
      {{{"type", "cash_out"}, {"amount", 100}, {"purpose", "tips"}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "CASH_IN"}, {"amount", 50}, {"purpose", "tips"}}, "cash_in", "tips"},
      {{{"type", "expense"}, {"amount", 200}, {"purpose", "anything"}}, "expense", "expense"},
      {{{"type", "cash_in"}, {"amount", 25}, {"purpose", ""}}, "cash_in", "general"},
  };
  std::vector<std::string> movementIds;
  for (const auto& c : cases) {
    // A second between bookings gives each movement a time of its own, so the oldest-first check
    // further down does not depend on how ties are ordered.
    clock_.advanceSeconds(1);
    auto r = post("/v1/shifts/" + id + "/cash-movements", c.body, "manager");
    ASSERT_EQ(r.status, 201) << c.body.dump() << " " << r.body;
    const Json m = r.json()["data"];
    EXPECT_FALSE(m["id"].get<std::string>().empty());
    EXPECT_EQ(m["shiftId"], id);
    EXPECT_EQ(m["licenseId"], 1);
    EXPECT_EQ(m["type"], c.type) << c.body.dump();
    EXPECT_EQ(m["purpose"], c.purpose) << c.body.dump();
    EXPECT_EQ(m["amount"], c.body["amount"]);
    EXPECT_EQ(m["createdById"], "manager");  // filled from the session
    EXPECT_TRUE(m.contains("createdAt"));
    movementIds.push_back(m["id"]);
  }
  EXPECT_EQ(movementIds.size(), cases.size());

  // 10000 + 2000 + 50 + 25 in, 500 + 300 + 100 out, 200 expenses.
  auto read = get("/v1/shifts/" + id, "cashier");
  ASSERT_EQ(read.status, 200) << read.body;
  shift = read.json()["data"];
  // 10000 + 2075 - 900 - 200 = 10975. The type picks the total, not the purpose: the cash_out of
  // 300 booked with purpose "expense" counts in totalCashOut (500 + 300 + 100), while
  // totalExpenses holds just the 200 of type "expense".
  EXPECT_EQ(shift["expectedCash"], 10975);
  EXPECT_EQ(shift["totalCashIn"], 2075);
  EXPECT_EQ(shift["totalCashOut"], 900);
  EXPECT_EQ(shift["totalExpenses"], 200);
  ASSERT_EQ(shift["cashMovements"].size(), cases.size());
  EXPECT_EQ(shift["cashMovements"][0]["referenceId"], "float-top-up");
  EXPECT_EQ(shift["cashMovements"][0]["note"], "from the safe");

  auto listed = get("/v1/shifts/" + id + "/cash-movements", "cashier");
  ASSERT_EQ(listed.status, 200) << listed.body;
  std::vector<std::string> listedIds;
  const Json movements = listed.json()["data"];
  for (const auto& m : movements) listedIds.push_back(m["id"]);
  EXPECT_EQ(listedIds, movementIds);  // oldest first

  auto closed =
      post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10900}, {"closingNotes", "75 short"}}, "manager");
  ASSERT_EQ(closed.status, 200) << closed.body;
  shift = closed.json()["data"];
  EXPECT_EQ(shift["status"], "closed");
  EXPECT_EQ(shift["closingCash"], 10900);
  EXPECT_EQ(shift["expectedCash"], 10975);
  // Counted less expected: 10900 - 10975 = -75, so a shortage is negative. The close leaves
  // expectedCash as the movements made it and does not overwrite it with the counted cash.
  EXPECT_EQ(shift["difference"], -75);
  EXPECT_EQ(shift["closingNotes"], "75 short");
  EXPECT_TRUE(shift.contains("closedAt"));
  EXPECT_EQ(shift["cashMovements"], movements);  // every movement, as a read gives them

  // The body is the one that closed the shift before, less its notes, so the state of the shift is
  // what refuses it.
  auto again = post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10900}}, "manager");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(message(again), "shift is already closed");

  auto late = post("/v1/shifts/" + id + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 10}}, "manager");
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(message(late), "cannot add cash movement to a closed shift");
  // The late movement was refused before it was stored: the table still holds the seven booked
  // while the shift was open.
  EXPECT_EQ(countOf("cash_movements"), static_cast<int64_t>(cases.size()));

  // The lookup covers open shifts alone, so the same request that found this shift earlier now
  // answers 404.
  auto none = get("/v1/shifts/active?staffId=cashier", "cashier");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(message(none), "active shift not found");

  // The closing is final, and the member may open a new shift.
  auto reread = get("/v1/shifts/" + id, "cashier");
  EXPECT_EQ(reread.json()["data"]["difference"], -75);
  // A member with an open shift is refused a second one, so a new id here also shows that the
  // close released the member.
  EXPECT_NE(openShift("cashier"), id);
}

// A long shift is written a page of movements at a time; the answer is byte for byte the
// shift as its own read gives it, movements in the same order (ties in time kept in the
// order they were booked), with none, with a page's worth and with several pages.
TEST_F(ShiftRoutesTest, ALongShiftIsAnsweredAsItsOwnReadGivesIt) {
  // The expected text is built from the repository's own record, below the routes, so an error in
  // how a route writes its answer cannot slip into both sides of the comparison.
  auto repo = repository::NewShiftRepository(server_.db());
  const std::string id = openShift("cashier");
  // An ASSERT in this lambda leaves the lambda and not the test: after a failed step the later
  // bookings still run, and the label tells which step failed.
  auto expectSameAsRead = [&](const char* label) {
    SCOPED_TRACE(label);
    // The first read stores the totals the new movements make; the shift's own read then
    // gives them as the answer does.
    ASSERT_EQ(get("/v1/shifts/" + id, "cashier").status, 200);
    // The 1 is the account, the same licenseId the opening of a shift answers with; the repository
    // looks a shift up by account and id together.
    auto read = repo->GetByID(1, id);
    ASSERT_TRUE(read) << read.error().message();
    auto r = get("/v1/shifts/" + id, "cashier");
    ASSERT_EQ(r.status, 200);
    const std::string expected = "{\"success\":true,\"data\":" + db::toJson(*read).dump() + "}";
    // Sizes are compared first, and the texts inside EXPECT_TRUE, so a mismatch prints two numbers
    // and an offset instead of two bodies holding up to 1801 movements.
    EXPECT_EQ(r.body.size(), expected.size());
    EXPECT_TRUE(r.body == expected) << "first difference at byte "
                                    << std::mismatch(r.body.begin(), r.body.end(), expected.begin(), expected.end())
                                               .first -
                                           r.body.begin();
  };
  expectSameAsRead("no movement");
  auto book = [&](int n) { bookMovements(id, n); };
  // The bookings add up: 1, then 1 + 499 = 500, then 500 + 1301 = 1801, the count checked after
  // the close. Changing one of them moves the size the next label speaks of.
  book(1);
  expectSameAsRead("one movement");
  book(499);
  expectSameAsRead("a page");
  book(1301);
  expectSameAsRead("several pages");

  // Its close answers the closed shift as its read gives it, written out as it is read.
  auto closed = post("/v1/shifts/" + id + "/close", Json{{"closingCash", 0}}, "manager");
  ASSERT_EQ(closed.status, 200);
  auto read = repo->GetByID(1, id);
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->cashMovements->size(), 1801u);
  EXPECT_TRUE(closed.body == "{\"success\":true,\"data\":" + db::toJson(*read).dump() + "}")
      << closed.body.substr(0, 400);
  // The client has already joined the pieces, so the byte comparison above sees one body; the
  // header is what shows that it came without a length announced first.
  EXPECT_EQ(closed.header("Transfer-Encoding"), "chunked");
}

// The list answers a long open shift as its own read gives it, movements and all, written
// out as it is read (not held whole: the answer goes in pieces, without a length given
// first); its pages follow their cursors, and a closed shift comes without movements.
TEST_F(ShiftRoutesTest, AListWithALongOpenShiftIsWrittenOutAsItIsRead) {
  // This shift is opened first and the clock moved on before the other, so the newest-first list
  // puts the open shift on the first page and this one on the second.
  const std::string closed = openShift("cashier2");
  bookMovements(closed, 3);
  ASSERT_EQ(post("/v1/shifts/" + closed + "/close", Json{{"closingCash", 0}}, "manager").status, 200);
  clock_.advanceSeconds(60);
  const std::string open = openShift("cashier");
  bookMovements(open, 1301);
  ASSERT_EQ(get("/v1/shifts/" + open, "cashier").status, 200);  // stores the totals the movements make
  auto repo = repository::NewShiftRepository(server_.db());
  auto read = repo->GetByID(1, open);
  ASSERT_TRUE(read) << read.error().message();
  // One text serves two checks: as the whole data of the filtered list, and as the first entry of
  // the page with limit=1.
  const std::string shiftText = db::toJson(*read).dump();

  auto list = get("/v1/shifts?status=open", "cashier");
  ASSERT_EQ(list.status, 200);
  // With a single open shift the list ends here, so nextCursor is written as null, and after the
  // data; its place counts because the comparison is by bytes.
  const std::string expected = "{\"success\":true,\"data\":[" + shiftText + "],\"nextCursor\":null}";
  EXPECT_EQ(list.body.size(), expected.size());
  EXPECT_TRUE(list.body == expected);
  EXPECT_EQ(list.header("Transfer-Encoding"), "chunked");
  // A chunked answer must not carry a length as well; the empty text stands for a header that was
  // not sent.
  EXPECT_EQ(list.header("Content-Length"), "");

  auto first = get("/v1/shifts?limit=1", "cashier");
  ASSERT_EQ(first.status, 200) << first.body;
  // This has to be an ASSERT: the next request takes the cursor as a string, and doing so with a
  // null would throw instead of failing the check.
  ASSERT_TRUE(first.json()["nextCursor"].is_string()) << first.body.substr(0, 200);
  EXPECT_EQ(first.json()["data"][0].dump(), shiftText);
  // The cursor goes into the query as it came, without escaping, so this request relies on its
  // text holding no character with a meaning of its own in a URL, such as "&" or "+".
  auto second = get("/v1/shifts?limit=1&cursor=" + first.json()["nextCursor"].get<std::string>(), "cashier");
  ASSERT_EQ(second.status, 200) << second.body;
  ASSERT_EQ(second.json()["data"].size(), 1u);
  EXPECT_EQ(second.json()["data"][0]["id"], closed);
  EXPECT_FALSE(second.json()["data"][0].contains("cashMovements"));
}

// view=summary answers each of the three reads of shifts as without it, less the movements
// (whose totals stay); any other view is refused.
TEST_F(ShiftRoutesTest, ASummaryReadLeavesTheMovementsOut) {
  const std::string id = openShift("cashier");
  bookMovements(id, 620);
  // The flag says where the shift sits in the answer: first in an array for the list, or as the
  // data itself for the two reads of one shift.
  struct Case {
    std::string path;
    bool list;
  };
  // The path by id carries a status it has no use for, so that each path already holds a "?" and
  // "&view=..." can be appended to all three alike.
  for (const auto& c : std::vector<Case>{{"/v1/shifts?status=open", true},
                                         {"/v1/shifts/active?staffId=cashier", false},
                                         {"/v1/shifts/" + id + "?status=open", false}}) {
    auto whole = get(c.path, "cashier");
    auto summary = get(c.path + "&view=summary", "cashier");
    ASSERT_EQ(whole.status, 200) << c.path;
    ASSERT_EQ(summary.status, 200) << c.path << " " << summary.body;
    Json full = c.list ? whole.json()["data"][0] : whole.json()["data"];
    const Json brief = c.list ? summary.json()["data"][0] : summary.json()["data"];
    // Without this count the comparison below could pass on a full read that had lost its
    // movements, since both sides would then lack them.
    ASSERT_EQ(full["cashMovements"].size(), 620u) << c.path;
    EXPECT_EQ(full["expectedCash"], brief["expectedCash"]) << c.path;
    full.erase("cashMovements");
    // Whole records are compared, so the summary may neither keep a cashMovements key, even an
    // empty one, nor drop or change another field.
    EXPECT_EQ(brief, full) << c.path;
    // 620 movements, each with at least an id, could not fit in 2000 bytes, so the bound shows
    // that they were not sent in some other form.
    EXPECT_LT(summary.body.size(), 2000u) << c.path;

    // Even "full" is refused: the full answer is had by leaving the parameter out, not by naming
    // it.
    auto other = get(c.path + "&view=full", "cashier");
    EXPECT_EQ(other.status, 400) << c.path;
    EXPECT_EQ(message(other), "Invalid view: expected summary") << c.path;
  }
}

TEST_F(ShiftRoutesTest, AShiftIsOpenedOnlyForTheSignedInMember) {
  // Another member's id is refused, the manager's included: nothing is stored.
  for (const auto& [as, named] : std::vector<std::pair<std::string, std::string>>{
           {"cashier", "cashier2"}, {"manager", "cashier"}, {"owner", "nobody"}, {"cashier", " cashier"}}) {
    // The opening cash is valid, so the id alone causes the refusal. Ids are compared exactly: "
    // cashier" with a leading blank is not the cashier. An unknown id such as "nobody" gets the
    // same 403 as a real colleague's, and the owner's role makes no exception.
    auto r = post("/v1/shifts/open", Json{{"staffId", named}, {"openingCash", 100}}, as);
    EXPECT_EQ(r.status, 403) << as << " for " << named;
    EXPECT_EQ(message(r), "Forbidden") << as << " for " << named;
  }
  EXPECT_EQ(countOf("shifts"), 0);

  // Naming oneself, leaving the id out or sending null are the same.
  auto own = post("/v1/shifts/open", Json{{"staffId", "cashier"}, {"openingCash", 100}}, "cashier");
  ASSERT_EQ(own.status, 201) << own.body;
  EXPECT_EQ(own.json()["data"]["staffId"], "cashier");
  auto filled = post("/v1/shifts/open", Json{{"openingCash", 100}}, "manager");
  ASSERT_EQ(filled.status, 201) << filled.body;
  EXPECT_EQ(filled.json()["data"]["staffId"], "manager");
  auto null = post("/v1/shifts/open", Json{{"staffId", nullptr}, {"openingCash", 0}}, "cashier2");
  ASSERT_EQ(null.status, 201) << null.body;
  EXPECT_EQ(null.json()["data"]["staffId"], "cashier2");
  // Zero is the lowest opening cash accepted; -1 further down is refused.
  EXPECT_EQ(null.json()["data"]["expectedCash"], 0);

  // The limit is one open shift per member, not per account: by now the cashier, the manager and
  // cashier2 have a shift open side by side, and just the cashier's second one is refused.
  auto second = post("/v1/shifts/open", Json{{"staffId", "cashier"}, {"openingCash", 100}}, "cashier");
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(message(second), "staff already has an active shift");

  // The waiter has no shift open and names no other member, so the amount is the one thing left to
  // refuse.
  auto negative = post("/v1/shifts/open", Json{{"openingCash", -1}}, "waiter");
  EXPECT_EQ(negative.status, 400);
  EXPECT_EQ(message(negative), "opening cash cannot be negative");
  // One shift each for the cashier, the manager and cashier2; neither the second nor the negative
  // opening left a row.
  EXPECT_EQ(countOf("shifts"), 3);
}

TEST_F(ShiftRoutesTest, AMovementIsBookedOnlyByTheSignedInMember) {
  // The shift belongs to the cashier while the manager does the booking, which keeps the owner of
  // the shift and the creator of the movement apart.
  const std::string id = openShift("cashier");
  const std::string path = "/v1/shifts/" + id + "/cash-movements";

  // The shift's own cashier is not the manager: naming them as the creator is refused.
  auto other = post(path, Json{{"type", "cash_out"}, {"amount", 500}, {"createdById", "cashier"}}, "manager");
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(message(other), "Forbidden");
  EXPECT_EQ(countOf("cash_movements"), 0);

  auto self = post(path, Json{{"type", "cash_out"}, {"amount", 500}, {"createdById", "manager"}}, "manager");
  ASSERT_EQ(self.status, 201) << self.body;
  EXPECT_EQ(self.json()["data"]["createdById"], "manager");

  struct Case {
    Json body;
    std::string error;
  };
  // A missing amount is answered like a zero and a missing type like an empty one. The cases about
  // the type carry a valid amount of 5, so the text can come from the type alone.
  for (const auto& c : {Case{{{"type", "cash_in"}, {"amount", 0}}, "amount must be greater than zero"},
                        Case{{{"type", "cash_in"}, {"amount", -5}}, "amount must be greater than zero"},
                        Case{{{"type", "cash_in"}}, "amount must be greater than zero"},
                        Case{{{"type", ""}, {"amount", 5}}, "movement type is required"},
                        Case{{{"amount", 5}}, "movement type is required"}}) {
    auto r = post(path, c.body, "manager");
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(message(r), c.error) << c.body.dump();
  }
  // What remains is the manager's own movement; each refused case left the table as it was.
  EXPECT_EQ(countOf("cash_movements"), 1);
  // 10000 from the opening less the one stored cash_out of 500 gives 9500.
  EXPECT_EQ(get("/v1/shifts/" + id, "manager").json()["data"]["expectedCash"], 9500);
}

TEST_F(ShiftRoutesTest, ShiftsAreListedNewestFirstAndByStatus) {
  const std::string first = openShift("cashier");
  ASSERT_EQ(post("/v1/shifts/" + first + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 5}}, "manager").status,
            201);
  ASSERT_EQ(post("/v1/shifts/" + first + "/close", Json{{"closingCash", 10005}}, "manager").status, 200);
  // The minute between the two openings makes the order certain; opened at the same instant,
  // "newest first" would rest on a tie.
  clock_.advanceSeconds(60);
  // An opening of 300 and a cash_out of 100 make the 200 expected in the list below. The 100 is
  // booked after the opening, so a list that repeated the opening figure would show 300.
  const std::string second = openShift("cashier2", 300);
  ASSERT_EQ(
      post("/v1/shifts/" + second + "/cash-movements", Json{{"type", "cash_out"}, {"amount", 100}}, "manager").status,
      201);

  // The helper returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  // The raw data goes back beside the ids because the checks below need both.
  auto ids = [&](const std::string& query) {
    auto r = get("/v1/shifts" + query, "cashier");
    EXPECT_EQ(r.status, 200) << query << " " << r.body;
    std::vector<std::string> out;
    const Json data = r.json()["data"];
    for (const auto& s : data) out.push_back(s["id"]);
    return std::pair{out, data};
  };
  auto [all, allShifts] = ids("");
  EXPECT_EQ(all, (std::vector<std::string>{second, first}));
  // Open shifts come recomputed with their movements, closed ones without movements.
  EXPECT_EQ(allShifts[0]["expectedCash"], 200);
  EXPECT_EQ(allShifts[0]["cashMovements"].size(), 1u);
  EXPECT_EQ(allShifts[0]["staff"]["id"], "cashier2");
  EXPECT_FALSE(allShifts[1].contains("cashMovements"));
  EXPECT_EQ(allShifts[1]["staff"]["id"], "cashier");

  EXPECT_EQ(ids("?status=open").first, std::vector<std::string>{second});
  EXPECT_EQ(ids("?status=closed").first, std::vector<std::string>{first});
  // An empty status filters nothing, just as when it is left out.
  EXPECT_EQ(ids("?status=").first, (std::vector<std::string>{second, first}));
  auto [unknown, unknownJson] = ids("?status=paused");
  EXPECT_TRUE(unknown.empty());
  // Looping over a JSON null would give no ids either, so this is what tells an empty array from a
  // null. A status that no shift has is answered with 200 and an empty list, not refused.
  EXPECT_TRUE(unknownJson.is_array());
}

TEST_F(ShiftRoutesTest, RefusalsCarryTheirStatusAndText) {
  const std::string id = openShift("cashier");
  // A shift of another account is invisible to this one.
  seedStaff(server_.db(), {.id = "elsewhere", .licenseId = 2, .role = "owner"});
  // The foreign shift is written straight into the store, open and well formed, so the account is
  // the one thing that can hide it in the cases below.
  model::Shift foreign;
  foreign.staffId = "elsewhere";
  foreign.licenseId = 2;
  foreign.openedAt = clock_.now();
  foreign.status = "open";
  foreign.expectedCash = 0;
  ASSERT_TRUE(db::insert(server_.db(), foreign));

  struct Case {
    std::string method, path, body;
    int status;
    std::string error;
  };
  // The status depends on the route as well as on the fault: a shift that cannot be found is a 404
  // when read by id, but a 400 "record not found" when its movements are listed, a movement is
  // booked or it is closed. Another account's id gets the very answer of an unknown one, so the
  // caller cannot tell that it exists.
  const std::vector<Case> cases = {
      {"GET", "/v1/shifts/active", "", 400, "staffId query parameter is required"},
      {"GET", "/v1/shifts/active?staffId=", "", 400, "staffId query parameter is required"},
      {"GET", "/v1/shifts/active?staffId=waiter", "", 404, "active shift not found"},
      {"GET", "/v1/shifts/active?staffId=elsewhere", "", 404, "active shift not found"},
      {"GET", "/v1/shifts/nope", "", 404, "shift not found"},
      {"GET", "/v1/shifts/" + foreign.id, "", 404, "shift not found"},
      {"GET", "/v1/shifts/nope/cash-movements", "", 400, "record not found"},
      {"GET", "/v1/shifts/" + foreign.id + "/cash-movements", "", 400, "record not found"},
      {"POST", "/v1/shifts/nope/close", R"({"closingCash":0})", 400, "record not found"},
      {"POST", "/v1/shifts/" + foreign.id + "/close", R"({"closingCash":0})", 400, "record not found"},
      {"POST", "/v1/shifts/" + id + "/close", R"({"closingCash":-1})", 400, "closing cash cannot be negative"},
      {"POST", "/v1/shifts/nope/cash-movements", R"({"type":"cash_in","amount":1})", 400, "record not found"},
  };
  for (const auto& c : cases) {
    auto r = server_.request(c.method, c.path, c.body, token("owner"));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.body;
    EXPECT_EQ(message(r), c.error) << c.method << " " << c.path;
    EXPECT_FALSE(r.json().contains("data")) << c.path;
  }

  // Unreadable bodies, on each of the three changes.
  for (const std::string& path :
       {std::string("/v1/shifts/open"), "/v1/shifts/" + id + "/close", "/v1/shifts/" + id + "/cash-movements"}) {
    // The same bodies go to all three routes, so the last three spoil a field of each:
    // openingCash, closingCash and amount as a fraction or a text, then staffId, closingNotes and
    // type as a number. Amounts are whole numbers, so 12.5 is refused rather than rounded.
    for (const char* bad : {"{", "", "[]", "\"text\"", R"({"openingCash":12.5,"closingCash":12.5,"amount":12.5})",
                            R"({"openingCash":"100","closingCash":"100","amount":"100"})",
                            R"({"staffId":5,"closingNotes":5,"type":5})"}) {
      auto r = postRaw(path, bad, "owner");
      EXPECT_EQ(r.status, 400) << path << " " << bad;
      EXPECT_EQ(message(r), "invalid request body") << path << " " << bad;
    }
    // A client of its own is needed to choose the content type. The body would suit all three
    // routes, so "text/plain" is all that can make it unreadable.
    httplib::Client cli("127.0.0.1", server_.port());
    auto plain = cli.Post(path, httplib::Headers{{"Authorization", "Bearer " + token("owner")}},
                          R"({"openingCash":1,"closingCash":1,"type":"cash_in","amount":1})", "text/plain");
    // The result is empty when no answer arrived at all, and it must not be dereferenced then.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 400) << path;
    EXPECT_EQ(plain->body, R"({"success":false,"error":{"message":"invalid request body"}})") << path;
  }
  // Nothing of the refused changes was stored.
  EXPECT_EQ(countOf("shifts"), 2);
  EXPECT_EQ(countOf("cash_movements"), 0);
  // The plain-text close carried a valid closingCash of 1, so a route that overlooked the content
  // type would have closed this shift.
  EXPECT_EQ(get("/v1/shifts/" + id, "owner").json()["data"]["status"], "open");
}

TEST_F(ShiftRoutesTest, EachRouteIsGuardedByItsOwnKey) {
  seedStaff(server_.db(), {.id = "keyed", .role = "manager"});
  const std::string id = openShift("cashier");
  struct RouteCase {
    std::string method, path, body, key;
  };
  // The order matters, since the allowed pass really runs each route: the active shift is read and
  // the movement booked before the close, which would turn the first into a 404 and the second
  // into a 400. The bodies are valid for the same reason.
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/shifts", "", "shifts.read"},
      {"GET", "/v1/shifts/active?staffId=cashier", "", "shifts.read"},
      {"GET", "/v1/shifts/" + id, "", "shifts.read"},
      {"POST", "/v1/shifts/open", R"({"openingCash":0})", "shifts.open.self"},
      {"POST", "/v1/shifts/" + id + "/cash-movements", R"({"type":"cash_in","amount":1})", "cash_movement.manage"},
      {"GET", "/v1/shifts/" + id + "/cash-movements", "", "cash_movement.read"},
      {"POST", "/v1/shifts/" + id + "/close", R"({"closingCash":0})", "shifts.close.any"},
      {"GET", "/v1/staff/delivery", "", "orders.read"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    auto anonymous = server_.request(r.method, r.path, r.body);
    EXPECT_EQ(anonymous.status, 401) << what;
    EXPECT_EQ(message(anonymous), "Missing bearer token") << what;

    // Denying exactly this key refuses the route, before the body is read.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    auto denied = server_.request(r.method, r.path, r.body, token("keyed"));
    EXPECT_EQ(denied.status, 403) << what;
    EXPECT_EQ(message(denied), "Forbidden") << what;
    auto deniedBadBody = server_.request(r.method, r.path, "{", token("keyed"));
    EXPECT_EQ(deniedBadBody.status, 403) << what;

    // Denying every other key of the routes lets it through.
    std::vector<service::PermissionAssignment> others;
    // Three routes share shifts.read, so for a route with a different key the list names it three
    // times, and the replacement has to accept the repeats. Replacing also drops the deny set just
    // before; if it were added to, the route would stay refused.
    for (const auto& o : routes)
      if (o.key != r.key) others.push_back({o.key, "deny", ""});
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", others));
    auto allowed = server_.request(r.method, r.path, r.body, token("keyed"));
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }

  // Under the built-in defaults a cashier may open a shift and read its movements, but
  // neither book a manual movement nor close a shift.
  const std::string own = openShift("cashier2");
  EXPECT_EQ(get("/v1/shifts/" + own + "/cash-movements", "cashier2").status, 200);
  for (const auto& [path, body] : std::vector<std::pair<std::string, Json>>{
           {"/v1/shifts/" + own + "/cash-movements", {{"type", "cash_in"}, {"amount", 1}}},
           {"/v1/shifts/" + own + "/close", {{"closingCash", 0}}}}) {
    // It is cashier2's own open shift and the bodies are valid, so a 403 can come from the missing
    // keys alone; owning the shift gives no right to book on it or close it.
    auto r = post(path, body, "cashier2");
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(message(r), "Forbidden") << path;
  }
  EXPECT_EQ(get("/v1/shifts/" + own + "/cash-movements", "waiter").status, 403);
  EXPECT_EQ(get("/v1/staff/delivery", "stock").status, 403);
  EXPECT_EQ(get("/v1/shifts", "stock").status, 403);
}

// "rider" comes with the fixture. The inactive "rider-off" has to appear beside it, and
// "rider-elsewhere", of account 2, has to stay out.
TEST_F(ShiftRoutesTest, DeliveryStaffOfTheAccountWhateverTheirStatus) {
  seedStaff(server_.db(), {.id = "rider-off", .role = "delivery_person", .status = "inactive"});
  seedStaff(server_.db(), {.id = "rider-elsewhere", .licenseId = 2, .role = "delivery_person"});
  auto r = get("/v1/staff/delivery", "waiter");
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> ids;
  const Json staff = r.json()["data"];
  for (const auto& s : staff) {
    ids.push_back(s["id"]);
    EXPECT_EQ(s["role"], "delivery_person");
    EXPECT_FALSE(s.contains("pin"));
    EXPECT_FALSE(s.contains("password"));
  }
  // Sorted here because the test makes no claim about the order of the answer.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"rider", "rider-off"}));
}

TEST_F(ShiftRoutesTest, StoreFailuresAnswerWithTheirOwnText) {
  openShift("cashier");
  // Renaming the table makes the store fail on each query for shifts while the server keeps
  // running and the staff can still be authorised.
  ASSERT_TRUE(server_.db().exec("ALTER TABLE shifts RENAME TO shifts_away"));
  for (const char* path : {"/v1/shifts", "/v1/shifts/active?staffId=cashier"}) {
    auto r = get(path, "owner");
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_NE(message(r), "Internal server error") << path;
    // The store's own message reaches the client: it names the missing table, which the general
    // text would not.
    EXPECT_NE(message(r).find("shifts"), std::string::npos) << path << " " << message(r);
  }
  // One shift answers every failure as not found.
  auto one = get("/v1/shifts/anything", "owner");
  EXPECT_EQ(one.status, 404);
  EXPECT_EQ(message(one), "shift not found");
}

TEST_F(ShiftRoutesTest, ChangesAreAuditedReadsAreNot) {
  // The log is read back by created_at, so each audited request gets its own second. The three
  // reads share one, as they must leave no row.
  auto step = [&] { clock_.advanceSeconds(1); };
  const std::string id = openShift("cashier");
  step();
  EXPECT_EQ(postRaw("/v1/shifts/open", "{", "cashier").status, 400);
  step();
  EXPECT_EQ(post("/v1/shifts/" + id + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 10}}, "manager").status,
            201);
  step();
  EXPECT_EQ(get("/v1/shifts/" + id, "manager").status, 200);
  EXPECT_EQ(get("/v1/shifts/" + id + "/cash-movements", "manager").status, 200);
  EXPECT_EQ(get("/v1/staff/delivery", "manager").status, 200);
  step();
  // The refusal leaves the shift open, which the manager's close below depends on; in the log it
  // still makes a row, with status 403 and success false.
  EXPECT_EQ(post("/v1/shifts/" + id + "/close", Json{{"closingCash", 0}}, "cashier").status, 403);
  step();
  EXPECT_EQ(post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10010}}, "manager").status, 200);

  // The defaulted comparison covers all six fields, including whether resourceId is present at
  // all.
  struct Row {
    std::string staffId, action, route;
    std::optional<std::string> resourceId;
    int64_t status;
    bool success;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  auto logged = db::find<model::AuditLog>(server_.db(), db::Query{.order = "created_at ASC"});
  ASSERT_TRUE(logged);
  for (const auto& a : *logged) {
    // Sign-ins may leave rows between the steps; dropping them keeps the count equal to the five
    // changes.
    if (a.route == "/v1/auth/login") continue;
    EXPECT_EQ(a.resource, "shifts") << a.route;
    EXPECT_EQ(a.method, "POST") << a.route;
    rows.push_back({a.staffId, a.action, a.route, a.resourceId, a.statusCode, a.success});
  }
  // Each POST is logged as "create", the close included. The route is kept as its pattern with
  // ":id", and the real id goes into resourceId, which is empty for an opening because its path
  // names no shift.
  const std::vector<Row> expected = {
      {"cashier", "create", "/v1/shifts/open", std::nullopt, 201, true},
      {"cashier", "create", "/v1/shifts/open", std::nullopt, 400, false},
      {"manager", "create", "/v1/shifts/:id/cash-movements", id, 201, true},
      {"cashier", "create", "/v1/shifts/:id/close", id, 403, false},
      {"manager", "create", "/v1/shifts/:id/close", id, 200, true},
  };
  // The loop indexes both lists by the same i, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i] == expected[i]) << "row " << i << ": " << rows[i].route << " " << rows[i].status << " by "
                                        << rows[i].staffId;
  }
}

TEST_F(ShiftRoutesTest, TheRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/v1/shifts", "get"},
                                                        {"/v1/shifts/active", "get"},
                                                        {"/v1/shifts/{id}", "get"},
                                                        {"/v1/shifts/open", "post"},
                                                        {"/v1/shifts/{id}/close", "post"},
                                                        {"/v1/shifts/{id}/cash-movements", "post"},
                                                        {"/v1/shifts/{id}/cash-movements", "get"},
                                                        {"/v1/staff/delivery", "get"}}) {
    // Presence is asserted before indexing because paths is const: a constant Json cannot add a
    // missing key, and reading one is undefined.
    ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
    EXPECT_TRUE(paths[path][method].contains("security")) << method << " " << path;
  }
  // This covers the whole document, so a broken reference from any other group of routes fails
  // here as well.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing

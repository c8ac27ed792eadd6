/*
 * Checks how an integer that may arrive as text and a raw JSON value get through JSON parsing and
 * SQLite storage. A table of JSON texts exercises the integer parser alone. A small record holding
 * both kinds of value is then described to the mapper and stored in a table created by hand, so
 * that raw SQL can plant nulls and wrongly typed cells for the reads that follow.
 */
#include "model/types.h"

#include <gtest/gtest.h>

#include "support/test_store.h"

namespace norvale::model {
namespace {

TEST(FlexibleInt, ReadsNumbersAndNumericStrings) {
  struct Case {
    const char* json;
    int64_t value;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {"12", 12, nullptr},
           {R"("12")", 12, nullptr},
           {R"("-7")", -7, nullptr},
           {R"("")", 0, nullptr},
           {"null", 0, nullptr},
           {R"("12a")", 0, R"(flexibleInt: cannot convert string "12a" to int: parsing "12a": invalid syntax)"},
           {R"(" 12")", 0, R"(flexibleInt: cannot convert string " 12" to int: parsing " 12": invalid syntax)"},
           {"12.5", 0, "flexibleInt: cannot unmarshal 12.5 into int or string"},
           {"true", 0, "flexibleInt: cannot unmarshal true into int or string"},
           {"18446744073709551615", 0, "flexibleInt: cannot unmarshal 18446744073709551615 into int or string"},
           {"9223372036854775807", 9223372036854775807, nullptr},
       }) {
    // Starting from 99 shows that the empty string and null really write 0 instead of leaving the
    // old value.
    FlexibleInt v(99);
    auto st = parseFlexibleInt(db::Json::parse(c.json), v);
    if (c.error) {
      ASSERT_FALSE(st) << c.json;
      EXPECT_EQ(st.error().message(), c.error);
    } else {
      ASSERT_TRUE(st) << c.json << ": " << st.error().message();
      EXPECT_EQ(v.value, c.value) << c.json;
    }
  }
}

struct Doc {
  std::string id;
  JSONRaw meta;
  FlexibleInt count;
};
const db::Table<Doc>& describe(db::Tag<Doc>) {
  static const db::Table<Doc> t{"docs",
                                "Doc",
                                {db::col("id", &Doc::id).primaryKey().json("id"),
                                 db::col("meta", &Doc::meta).json("meta"), db::col("count", &Doc::count).json("count")}};
  return t;
}

class FlexibleColumnsTest : public ::testing::Test {
 protected:
  FlexibleColumnsTest() : store_(false) {
    // The column meta has no type, so SQLite keeps each value as given, while count has integer
    // affinity, which turns numeric text into a number. The values planted below depend on both.
    EXPECT_TRUE(store_.db().exec("CREATE TABLE docs (id text PRIMARY KEY, meta, count integer)"));
  }
  Result<Doc> read(const std::string& id) { return db::first<Doc>(store_.db(), db::where("id = ?", id)); }
  testing::TestStore store_;
};

TEST_F(FlexibleColumnsTest, JsonRawRoundTripsAndEmptyMeansTheEmptyObject) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO docs VALUES ('null', NULL, NULL)"));
  auto d = read("null");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->meta.bytes, "{}");
  EXPECT_EQ(d->count.value, 0);

  Doc sent;
  ASSERT_TRUE(db::fromJson(db::Json::parse(R"({"id":"a","meta":{"a":1},"count":"5"})"), sent));
  ASSERT_TRUE(db::insert(store_.db(), sent));
  auto back = read("a");
  EXPECT_EQ(back->meta.bytes, R"({"a":1})");
  EXPECT_EQ(db::toJson(*back).dump(), R"({"id":"a","meta":{"a":1},"count":5})");

  Doc nul;
  ASSERT_TRUE(db::fromJson(db::Json::parse(R"({"id":"n","meta":null})"), nul));
  // A JSON null is kept as the text null, unlike an SQL NULL, which read back above as the empty
  // object.
  EXPECT_EQ(nul.meta.bytes, "null");
  Doc empty{.id = "e"};
  ASSERT_TRUE(db::insert(store_.db(), empty));
  EXPECT_EQ(read("e")->meta.bytes, "{}");
}

TEST_F(FlexibleColumnsTest, StoreValuesOfTheWrongKindFailTheRead) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO docs VALUES ('i', 5, 7)"));
  EXPECT_EQ(read("i").error().message(), "JSONRaw: unsupported Scan type int64");
  // Integer affinity can't convert 7x, so the cell stays text and reaches the reader as such.
  // Affinity leaves blobs alone too, so the 8 further down arrives as bytes and is parsed.
  ASSERT_TRUE(store_.db().exec("INSERT INTO docs VALUES ('t', '{}', CAST('7x' AS TEXT))"));
  EXPECT_EQ(read("t").error().message(), "failed to scan FlexibleInt: 7x");
  ASSERT_TRUE(store_.db().exec("INSERT INTO docs VALUES ('b', '{}', CAST('8' AS BLOB))"));
  EXPECT_EQ(read("b")->count.value, 8);
}

}  // namespace
}  // namespace norvale::model

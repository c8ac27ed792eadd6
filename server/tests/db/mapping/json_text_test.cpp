// JSON strings written straight as text: byte for byte what the JSON library writes for
// the same text, whatever bytes it holds and wherever they stand.

#include "db/mapping/json_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace json_text_test {

using namespace norvale;

std::string reference(const std::string& s) {
  return db::Json(s).dump(-1, ' ', false, db::Json::error_handler_t::replace);
}

// Texts built from pieces of every kind a string may hold: plain ASCII, the characters
// JSON escapes, controls, well-formed UTF-8 of two to four bytes, and malformed bytes (a
// lone continuation, a cut sequence, an overlong form, a surrogate, a byte never used).
TEST(JsonText, AStringIsWrittenAsTheJsonLibraryWritesIt) {
  // clang-format off
  const std::vector<std::string> pieces = {
      "a", "plain", "0123456789", "\"", "\\", "/", std::string(1, '\0'), "\x01", "\x1f", "\x7f", "\b\f\n\r\t",
      "\u00e9", "\u20ac", "\U0001F600",
      "\x80", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xff", "\xf4\x90\x80\x80"};
  // clang-format on
  std::mt19937 random(20261219);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(0, 24), plainRun(0, 19);
  int malformed = 0;
  for (int n = 0; n < 5000; ++n) {
    std::string s;
    for (size_t k = length(random); k > 0; --k) {
      // Mostly plain runs of every length, so that what needs a look falls at every place
      // of the eight bytes read at once.
      s.append(plainRun(random), 'x');
      if (k % 2) s += pieces[pick(random)];
    }
    std::string written = "prefix ";
    db::jsontext::appendString(written, s);
    ASSERT_EQ(written, "prefix " + reference(s)) << ::testing::PrintToString(s);
    if (reference(s).find("\xEF\xBF\xBD") != std::string::npos) ++malformed;
  }
  EXPECT_GT(malformed, 500) << "too few texts held malformed bytes to test their replacement";
}

}  // namespace json_text_test

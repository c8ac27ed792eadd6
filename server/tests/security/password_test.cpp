#include "security/password.h"

#include <gtest/gtest.h>

#include <string>

namespace norvale::security {
namespace {

TEST(Password, HashThenCheckAcceptsOnlyTheSamePin) {
  auto hash = hashPin("4821");
  ASSERT_TRUE(hash.has_value()) << hash.error().message();
  EXPECT_TRUE(hash->starts_with("$2b$10$")) << *hash;
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(isBcryptHash(*hash));

  EXPECT_TRUE(checkPin(*hash, "4821"));
  for (std::string wrong : {"4822", "482", "48210", "", " 4821"}) EXPECT_FALSE(checkPin(*hash, wrong)) << wrong;

  // A fresh salt every time: the same PIN hashes differently, and both hashes hold.
  auto again = hashPin("4821").value();
  EXPECT_NE(again, *hash);
  EXPECT_TRUE(checkPin(again, "4821"));
}

TEST(Password, MalformedHashesNeverMatch) {
  const std::string good = hashPin("1234").value();
  std::string altered = good;
  altered.back() = altered.back() == 'a' ? 'b' : 'a';
  const std::string cases[] = {
      "",                  // nothing stored
      "1234",              // a plain-text PIN is not a hash
      "$2b$",              // prefix only
      "$2b$10$short",      // salt cut off
      good.substr(0, 29),  // setting without the hash part
      good.substr(0, good.size() - 1),
      altered,
      "$2b$99$" + good.substr(7),  // cost out of range
      "$1$" + good.substr(4),      // another scheme
  };
  for (const auto& hash : cases) EXPECT_FALSE(checkPin(hash, "1234")) << hash;
}

TEST(Password, RecognisesTheBcryptForm) {
  EXPECT_TRUE(isBcryptHash("$2a$10$abc"));
  EXPECT_TRUE(isBcryptHash("$2b$"));
  EXPECT_FALSE(isBcryptHash(""));
  EXPECT_FALSE(isBcryptHash("1234"));
  EXPECT_FALSE(isBcryptHash("$1$abc"));
}

TEST(Password, InputBcryptWouldCutIsRefusedWithoutNamingThePin) {
  const std::string withNul(
      "12\0"
      "99",
      5);
  const std::string tooLong(73, '7');
  for (const auto& pin : {withNul, tooLong}) {
    auto hash = hashPin(pin);
    ASSERT_FALSE(hash.has_value());
    EXPECT_EQ(hash.error().message().find(pin), std::string::npos);
  }
  EXPECT_EQ(hashPin(withNul).error().message(), "pin must not contain a NUL byte");
  EXPECT_EQ(hashPin(tooLong).error().message(), "pin must not be longer than 72 bytes");

  // bcrypt reads only 72 bytes; a longer PIN must not pass as its first 72 bytes, nor a PIN
  // with a NUL byte as the part before it.
  const std::string longest(72, '7');
  const std::string hash = hashPin(longest).value();
  EXPECT_TRUE(checkPin(hash, longest));
  EXPECT_FALSE(checkPin(hash, longest + "8"));
  EXPECT_FALSE(checkPin(hashPin("12").value(), withNul));
}

}  // namespace
}  // namespace norvale::security

/*
 * Checks the hash functions against fixed digests, and the random generators by their length, form
 * and lack of repeats. Random output has no expected value, so those tests draw several values and
 * compare them.
 */
#include "security/crypto.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "security/encoding.h"

namespace norvale::security {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256("abc").size(), 32u);
  EXPECT_EQ(hexEncode(sha256("abc")), sha256Hex("abc"));
}

TEST(HmacSha256, KnownMacsIncludingTheEmptyKey) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hmacSha256Hex("", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_EQ(hmacSha256("Jefe", "x").size(), 32u);
}

TEST(RandomBytes, GivesTheAskedLengthAndFreshBytes) {
  // Asking for zero bytes succeeds with an empty string.
  EXPECT_EQ(randomBytes(0).value(), "");
  auto a = randomBytes(32).value();
  auto b = randomBytes(32).value();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(Uuid, CanonicalVersion4Text) {
  // The fixed 4 is the version digit; 8, 9, a or b marks the standard variant.
  static const std::regex kForm("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = newUUIDv4().value();
    EXPECT_TRUE(std::regex_match(id, kForm)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(OpaqueToken, PrefixUnderscoreAndFortyThreeUrlSafeCharacters) {
  static const std::regex kBody("^[A-Za-z0-9_-]{43}$");
  std::set<std::string> seen;
  for (std::string prefix : {"at", "rt"}) {
    for (int i = 0; i < 20; ++i) {
      std::string token = newOpaqueToken(prefix).value();
      // Two prefix letters, an underscore and 43 characters make 46. The body encodes 32 bytes:
      // 256 bits at 6 bits per character need 43 characters without padding.
      ASSERT_EQ(token.size(), 46u);
      EXPECT_EQ(token.substr(0, 3), prefix + "_");
      std::string body = token.substr(3);
      EXPECT_TRUE(std::regex_match(body, kBody)) << token;
      EXPECT_EQ(base64DecodeRawUrl(body).value().size(), 32u);
      seen.insert(token);
    }
  }
  EXPECT_EQ(seen.size(), 40u);
  // An empty prefix drops the underscore as well, leaving just the body.
  EXPECT_TRUE(std::regex_match(newOpaqueToken("").value(), kBody));
}

}  // namespace
}  // namespace norvale::security

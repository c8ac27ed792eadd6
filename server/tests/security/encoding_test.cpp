/*
 * Checks base64 in its padded, raw and raw URL forms, and hex encoding. Fixed vectors pin the
 * exact text, round trips cover other lengths and byte values, and a table of bad inputs pins the
 * error text with its byte position.
 */
#include "security/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace norvale::security {
namespace {

// One input with its expected text, with and without padding.
struct Vector {
  std::string bytes;
  std::string padded;
  std::string raw;
};

// The vectors of RFC 4648, section 10.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
};

TEST(Base64, KnownVectorsInEveryForm) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.bytes);
    EXPECT_EQ(base64EncodeStd(v.bytes), v.padded);
    EXPECT_EQ(base64EncodeRawStd(v.bytes), v.raw);
    // The raw text serves both alphabets because none of these vectors produces one of the two
    // characters that differ.
    EXPECT_EQ(base64EncodeRawUrl(v.bytes), v.raw);
    EXPECT_EQ(base64DecodeStd(v.padded).value(), v.bytes);
    EXPECT_EQ(base64DecodeRawStd(v.raw).value(), v.bytes);
    EXPECT_EQ(base64DecodeRawUrl(v.raw).value(), v.bytes);
  }
}

TEST(Base64, AlphabetsDifferOnlyInTheLastTwoCharacters) {
  // The first three bytes split into the 6-bit values 62, 63, 62, 63, which use both differing
  // characters. The last byte adds 63 and 32, giving "/g" or "_g".
  const std::string bytes = "\xfb\xff\xbf\xfe";
  EXPECT_EQ(base64EncodeRawStd(bytes), "+/+//g");
  EXPECT_EQ(base64EncodeRawUrl(bytes), "-_-__g");
  EXPECT_EQ(base64EncodeStd(bytes), "+/+//g==");
  EXPECT_EQ(base64DecodeRawUrl("-_-__g").value(), bytes);
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::string bytes;
  // Since 37 is odd, the first 256 steps give each byte value exactly once.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  // Steps of 7 move the length through every remainder modulo 3, so full and partial last groups
  // are all tried, up to 294 bytes.
  for (size_t n = 0; n <= bytes.size(); n += 7) {
    std::string part = bytes.substr(0, n);
    EXPECT_EQ(base64DecodeRawStd(base64EncodeRawStd(part)).value(), part);
    EXPECT_EQ(base64DecodeRawUrl(base64EncodeRawUrl(part)).value(), part);
    EXPECT_EQ(base64DecodeStd(base64EncodeStd(part)).value(), part);
  }
}

struct Refusal {
  const char* name;
  Result<std::string> (*decode)(std::string_view);
  std::string input;
  std::string error;
};

TEST(Base64, DecodersRefuseWhatTheirFormDoesNotAllow) {
  // A character that is not allowed is reported at its own position: "QU-J" gives 2. An incomplete
  // last group is reported where it starts: "QUJDR" and "QUJDQQ=" both give 4.
  const Refusal cases[] = {
      {"raw std: padding", base64DecodeRawStd, "QQ==", "illegal base64 data at input byte 2"},
      {"raw std: single padding", base64DecodeRawStd, "QUI=", "illegal base64 data at input byte 3"},
      {"raw std: URL character", base64DecodeRawStd, "QU-J", "illegal base64 data at input byte 2"},
      {"raw std: line end", base64DecodeRawStd, "QUJD\n", "illegal base64 data at input byte 4"},
      {"raw std: blank", base64DecodeRawStd, " QUJD", "illegal base64 data at input byte 0"},
      {"raw std: lone last character", base64DecodeRawStd, "QUJDR", "illegal base64 data at input byte 4"},
      {"raw url: standard character", base64DecodeRawUrl, "QU+J", "illegal base64 data at input byte 2"},
      {"raw url: slash", base64DecodeRawUrl, "/", "illegal base64 data at input byte 0"},
      {"raw url: padding", base64DecodeRawUrl, "QUI=", "illegal base64 data at input byte 3"},
      {"padded: missing padding", base64DecodeStd, "QQ", "illegal base64 data at input byte 0"},
      {"padded: short padding", base64DecodeStd, "QUJDQQ=", "illegal base64 data at input byte 4"},
      {"padded: padding inside", base64DecodeStd, "QQ=A", "illegal base64 data at input byte 2"},
      {"padded: too much padding", base64DecodeStd, "QUJD====", "illegal base64 data at input byte 4"},
      {"padded: only padding", base64DecodeStd, "====", "illegal base64 data at input byte 0"},
      {"padded: URL character", base64DecodeStd, "QU_J", "illegal base64 data at input byte 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = c.decode(c.input);
    // Stops here on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(), c.error);
  }
}

TEST(Hex, LowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(hexEncode(""), "");
  // The explicit length is needed because the first byte is NUL and would otherwise end the
  // string.
  EXPECT_EQ(hexEncode(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

}  // namespace
}  // namespace norvale::security

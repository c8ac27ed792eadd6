#pragma once
// Hashing, message authentication, randomness and identifiers over OpenSSL.
//
// Byte strings travel as std::string (any byte values, not text).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace norvale::security {

// n bytes from the operating system's secure random source (through OpenSSL's generator).
Result<std::string> randomBytes(std::size_t n);

// SHA-256 digest: 32 raw bytes, or 64 lower-case hexadecimal digits.
std::string sha256(std::string_view bytes);
std::string sha256Hex(std::string_view text);

// HMAC-SHA-256 of data under key: 32 raw bytes, or 64 lower-case hexadecimal digits.
std::string hmacSha256(std::string_view key, std::string_view data);
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

// A random version-4 UUID in canonical lower-case form (36 characters, e.g.
// "3f2c9a4e-1b7d-4c2e-9f0a-5d6e7f8a9b0c").
Result<std::string> newUUIDv4();

// An opaque bearer token: 32 random bytes as unpadded URL-safe Base64 (43
// characters), preceded by prefix and "_" when the prefix is not empty; "at"
// gives "at_" + 43 characters. A failure of the random source reads
// "generate token: <cause>".
Result<std::string> newOpaqueToken(std::string_view prefix);

// The text of OpenSSL's most recent error on this thread (and clears the
// queue); "unknown error" when the queue is empty.
std::string takeOpenSslError();

}  // namespace norvale::security

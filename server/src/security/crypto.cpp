#include "security/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "core/log.h"
#include "security/encoding.h"

namespace norvale::security {

std::string takeOpenSslError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown error";
  // Keep the earliest error (the cause) and drop the rest of the queue.
  ERR_clear_error();
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

Result<std::string> randomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (n == 0) return out;
  if (n > static_cast<std::size_t>(INT_MAX)) return fail(Error::internal("random source: request too large"));
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    return fail(Error::internal("random source: " + takeOpenSslError()));
  }
  return out;
}

// A digest or MAC over an algorithm built into OpenSSL's default provider fails only when
// the library itself is broken (no memory, no provider); that is a fault of the server.
std::string sha256(std::string_view bytes) {
  // Looked up in the provider once: EVP_sha256() makes every digest look the algorithm up
  // again (under the library's locks), which cost more than hashing a token.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  std::string out(EVP_MAX_MD_SIZE, '\0');
  unsigned int len = 0;
  if (md == nullptr ||
      EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &len, md, nullptr) != 1) {
    log::fatal("sha256: {}", takeOpenSslError());
  }
  out.resize(len);
  return out;
}

std::string sha256Hex(std::string_view text) { return hexEncode(sha256(text)); }

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::string out(EVP_MAX_MD_SIZE, '\0');
  size_t len = 0;
  // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
  static const unsigned char kNoKey[1] = {0};
  const void* keyPtr = key.empty() ? static_cast<const void*>(kNoKey) : static_cast<const void*>(key.data());
  const auto* dataPtr = data.empty() ? kNoKey : reinterpret_cast<const unsigned char*>(data.data());
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyPtr, key.size(), dataPtr, data.size(),
                reinterpret_cast<unsigned char*>(out.data()), out.size(), &len) == nullptr) {
    log::fatal("hmac-sha256: {}", takeOpenSslError());
  }
  out.resize(len);
  return out;
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) { return hexEncode(hmacSha256(key, data)); }

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> newUUIDv4() {
  // Ids are drawn in blocks from the same source: a draw of its own per id cost a lock
  // and a process-id check of the library on every row written. (The server never forks,
  // so no two processes share a thread's block.)
  constexpr std::size_t kIdsPerDraw = 32;
  thread_local std::string block;
  thread_local std::size_t used = 0;
  if (used == block.size()) {
    NV_ASSIGN_OR_RETURN(block, randomBytes(16 * kIdsPerDraw));
    used = 0;
  }
  char b[16];
  std::memcpy(b, block.data() + used, sizeof b);
  used += sizeof b;
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id = hexEncode(std::string_view(b, sizeof b));
  for (size_t at : {20, 16, 12, 8}) id.insert(at, 1, '-');
  return id;
}

Result<std::string> newOpaqueToken(std::string_view prefix) {
  auto bytes = randomBytes(32);
  if (!bytes) return fail(bytes.error().wrap("generate token"));
  std::string body = base64EncodeRawUrl(*bytes);
  if (prefix.empty()) return body;
  std::string token;
  token.reserve(prefix.size() + 1 + body.size());
  token.append(prefix).push_back('_');
  token.append(body);
  return token;
}

}  // namespace norvale::security

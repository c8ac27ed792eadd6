#include "security/password.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "security/crypto.h"

namespace norvale::security {
namespace {

// crypt_data is large (tens of KiB) and holds the PIN while in use: keep it off the stack
// and wipe it afterwards.
struct CryptData {
  std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();  // value-initialised: all zero
  ~CryptData() { OPENSSL_cleanse(data.get(), sizeof(crypt_data)); }
};

bool pinFitsBcrypt(std::string_view pin) {
  return pin.size() <= kBcryptMaxInput && pin.find('\0') == std::string_view::npos;
}

std::string errnoText(int err) { return err == 0 ? "unknown error" : std::strerror(err); }

}  // namespace

bool isBcryptHash(std::string_view text) { return text.starts_with("$2"); }

Result<std::string> hashPin(std::string_view pin) {
  if (pin.find('\0') != std::string_view::npos) return fail("pin must not contain a NUL byte");
  if (pin.size() > kBcryptMaxInput) return fail("pin must not be longer than 72 bytes");

  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  errno = 0;
  // A null random-bytes argument makes libxcrypt draw the salt from the operating system.
  if (crypt_gensalt_rn("$2b$", kBcryptCost, nullptr, 0, salt, sizeof salt) == nullptr) {
    return fail(Error::internal("hash pin: generate salt: " + errnoText(errno)));
  }
  std::string pinText(pin);
  CryptData cd;
  errno = 0;
  const char* out = crypt_rn(pinText.c_str(), salt, cd.data.get(), sizeof(crypt_data));
  int err = errno;
  OPENSSL_cleanse(pinText.data(), pinText.size());
  if (out == nullptr || out[0] == '*') return fail(Error::internal("hash pin: " + errnoText(err)));
  return std::string(out);
}

bool checkPin(std::string_view hash, std::string_view pin) {
  if (!isBcryptHash(hash) || !pinFitsBcrypt(pin)) return false;
  if (hash.find('\0') != std::string_view::npos || hash.size() >= CRYPT_OUTPUT_SIZE) return false;
  std::string pinText(pin);
  std::string setting(hash);
  CryptData cd;
  const char* out = crypt_rn(pinText.c_str(), setting.c_str(), cd.data.get(), sizeof(crypt_data));
  OPENSSL_cleanse(pinText.data(), pinText.size());
  // A malformed setting gives a null result (or a "*" failure token, which never equals a hash).
  if (out == nullptr || out[0] == '*') return false;
  return constantTimeEquals(out, hash);
}

}  // namespace norvale::security

#pragma once
// Staff PINs hashed with bcrypt (libxcrypt), cost 10, "$2b$" form.
//
// Neither a PIN nor a hash ever appears in an error text or a log line.

#include <string>
#include <string_view>

#include "core/error.h"

namespace norvale::security {

inline constexpr int kBcryptCost = 10;
// bcrypt reads at most this many bytes of its input; longer PINs are refused
// rather than silently cut.
inline constexpr std::size_t kBcryptMaxInput = 72;

// A fresh bcrypt hash of pin (60 characters, "$2b$10$..."). Refuses a PIN that
// holds a NUL byte or is longer than 72 bytes.
Result<std::string> hashPin(std::string_view pin);

// True when pin matches the bcrypt hash. False for a wrong PIN and for a hash
// that is not a well-formed bcrypt hash; the comparison runs in constant time.
bool checkPin(std::string_view hash, std::string_view pin);

// True when text has the form of a bcrypt hash (begins with "$2").
bool isBcryptHash(std::string_view text);

}  // namespace norvale::security

#pragma once
// Base64 and hexadecimal text forms of byte strings.
//
// The unpadded decoders are strict: every character must belong to the
// alphabet, "=" is refused, and a lone trailing character (a length that leaves
// one character over a multiple of four) is refused. The padded decoder wants
// a length that is a multiple of four with at most two "=" at the very end.
// A refusal reads "illegal base64 data at input byte N" (N counts from 0).

#include <string>
#include <string_view>

#include "core/error.h"

namespace norvale::security {

// Standard alphabet (A-Z a-z 0-9 + /), no padding.
std::string base64EncodeRawStd(std::string_view bytes);
Result<std::string> base64DecodeRawStd(std::string_view text);

// URL-safe alphabet (A-Z a-z 0-9 - _), no padding.
std::string base64EncodeRawUrl(std::string_view bytes);
Result<std::string> base64DecodeRawUrl(std::string_view text);

// Standard alphabet with "=" padding to a multiple of four characters.
std::string base64EncodeStd(std::string_view bytes);
Result<std::string> base64DecodeStd(std::string_view text);

// Two lower-case hexadecimal digits per byte.
std::string hexEncode(std::string_view bytes);

}  // namespace norvale::security

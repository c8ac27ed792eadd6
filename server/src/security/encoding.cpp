/*
 * Turns byte strings into Base64 or hexadecimal text, and Base64 text back into bytes. One encoder
 * and one decoder do the work for both alphabets; the public functions only choose the alphabet or
 * its reverse table, and the padding. The padded decoder first checks and strips the "=" signs,
 * then hands the body to the unpadded decoder. The tables are compile-time constants, so calls
 * share no mutable state.
 */
#include "security/encoding.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace norvale::security {
namespace {

constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Cannot collide with a decoded value, since those run from 0 to 63.
constexpr uint8_t kInvalid = 0xFF;

using DecodeTable = std::array<uint8_t, 256>;

// Inverts an alphabet: the entry of a character is its position, so in the standard one 'B' gives
// 1 and '/' gives 63. Bytes outside the alphabet keep kInvalid.
constexpr DecodeTable makeDecodeTable(std::string_view alphabet) {
  DecodeTable table{};
  for (auto& v : table) v = kInvalid;
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

constexpr DecodeTable kStdDecode = makeDecodeTable(kStdAlphabet);
constexpr DecodeTable kUrlDecode = makeDecodeTable(kUrlAlphabet);

Error illegalAt(size_t offset) { return Error::generic(fmt::format("illegal base64 data at input byte {}", offset)); }

// Packs three bytes into 24 bits and emits them as four 6-bit indexes, highest first. A rest of
// one byte gives two characters and a rest of two gives three: the single byte 0x4D becomes "TQ",
// or "TQ==" with padding.
std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) |
                 (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8) | uint32_t{static_cast<uint8_t>(bytes[i + 2])};
    out.push_back(alphabet[(v >> 18) & 0x3F]);
    out.push_back(alphabet[(v >> 12) & 0x3F]);
    out.push_back(alphabet[(v >> 6) & 0x3F]);
    out.push_back(alphabet[v & 0x3F]);
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    out.push_back(alphabet[(v >> 18) & 0x3F]);
    out.push_back(alphabet[(v >> 12) & 0x3F]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    uint32_t v = (uint32_t{static_cast<uint8_t>(bytes[i])} << 16) | (uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8);
    out.push_back(alphabet[(v >> 18) & 0x3F]);
    out.push_back(alphabet[(v >> 12) & 0x3F]);
    out.push_back(alphabet[(v >> 6) & 0x3F]);
    if (pad) out.push_back('=');
  }
  return out;
}

// Decodes text that carries no padding; every character must be in the table.
Result<std::string> decodeUnpadded(std::string_view text, const DecodeTable& table, size_t offsetBase = 0) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters: char may be signed, and a byte above 0x7F would then give a negative
    // index.
    if (table[static_cast<uint8_t>(text[i])] == kInvalid) return fail(illegalAt(offsetBase + i));
  }
  // One character over carries only 6 bits, too few for a byte. A text of length 5 is refused at
  // offset 4.
  if (text.size() % 4 == 1) return fail(illegalAt(offsetBase + text.size() - 1));

  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // Older bits simply shift out at the top of the unsigned accumulator. At most 12 bits are
    // pending at a time, so none still needed is lost.
    acc = (acc << 6) | table[static_cast<uint8_t>(c)];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string base64EncodeRawStd(std::string_view bytes) { return encode(bytes, kStdAlphabet, false); }
std::string base64EncodeRawUrl(std::string_view bytes) { return encode(bytes, kUrlAlphabet, false); }
std::string base64EncodeStd(std::string_view bytes) { return encode(bytes, kStdAlphabet, true); }

Result<std::string> base64DecodeRawStd(std::string_view text) { return decodeUnpadded(text, kStdDecode); }
Result<std::string> base64DecodeRawUrl(std::string_view text) { return decodeUnpadded(text, kUrlDecode); }

Result<std::string> base64DecodeStd(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string_view body = text.substr(0, text.size() - padding);
  // Anything wrong inside the body (a third "=", a stray character) is reported where it stands.
  for (size_t i = 0; i < body.size(); ++i) {
    if (kStdDecode[static_cast<uint8_t>(body[i])] == kInvalid) return fail(illegalAt(i));
  }
  // Points at the start of the incomplete last group: a length of 6 is reported at offset 4.
  if (text.size() % 4 != 0) return fail(illegalAt(text.size() - text.size() % 4));
  // With the length a multiple of four, the body leaves 0, 2 or 3 characters over; padding must
  // fill exactly the rest of the last group.
  size_t leftover = body.size() % 4;
  // "TQ==" leaves 2 characters over and wants 2 signs; "TWE=" leaves 3 and wants 1.
  size_t wanted = leftover == 0 ? 0 : 4 - leftover;
  if (padding != wanted) return fail(illegalAt(body.size()));
  return decodeUnpadded(body, kStdDecode);
}

std::string hexEncode(std::string_view bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    // High half first, so 0x4D becomes "4d".
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace norvale::security

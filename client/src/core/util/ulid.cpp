#include "core/util/ulid.h"

#include <QRandomGenerator>
#include <array>
#include <cstdint>

namespace norvale {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

}  // namespace

QString makeUlid() { return makeUlid(QDateTime::currentDateTimeUtc()); }

QString makeUlid(const QDateTime& at) {
  // 16 bytes: 6 of time (big-endian), 10 random.
  std::array<std::uint8_t, 16> bytes{};
  const auto ms = static_cast<std::uint64_t>(std::max<qint64>(at.toMSecsSinceEpoch(), 0));
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  std::array<quint32, 3> random{};
  QRandomGenerator::system()->fillRange(random.data(), random.size());
  for (int i = 0; i < 10; ++i) bytes[6 + i] = static_cast<std::uint8_t>(random[i / 4] >> (8 * (i % 4)));

  // 128 bits as 26 groups of 5 bits, the first group holding the top 3 bits only.
  QString text(26, QChar('0'));
  for (int i = 25, bit = 0; i >= 0; --i, bit += 5) {
    int value = 0;
    for (int b = 0; b < 5; ++b) {
      const int pos = bit + b;  // bit position counted from the least significant end
      if (pos >= 128) break;
      const int byte = 15 - pos / 8;
      if (bytes[byte] & (1u << (pos % 8))) value |= 1 << b;
    }
    text[i] = QChar(kAlphabet[value]);
  }
  return text;
}

}  // namespace norvale

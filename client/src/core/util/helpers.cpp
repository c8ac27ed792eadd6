#include "core/util/helpers.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <array>
#include <mutex>

namespace norvale {

QString subString(const QString& text) {
  constexpr qsizetype kLimit = 25;
  if (text.size() <= kLimit) return text;
  qsizetype cut = kLimit;
  // Never leave half of a surrogate pair behind.
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut) + QStringLiteral("...");
}

QString uuid() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  static std::mutex mutex;
  static qint64 lastMillis = -1;
  static std::array<quint8, 10> lastRandom{};

  std::array<quint8, 10> random{};
  qint64 millis = QDateTime::currentMSecsSinceEpoch();
  {
    std::lock_guard lock(mutex);
    if (millis <= lastMillis) {
      // Same (or an earlier) millisecond: the previous random part plus one keeps the order.
      millis = lastMillis;
      random = lastRandom;
      int i = static_cast<int>(random.size()) - 1;
      while (i >= 0 && ++random[static_cast<std::size_t>(i)] == 0) --i;
      if (i < 0) {  // all 80 bits rolled over: move to the next millisecond
        ++millis;
      }
    } else {
      for (auto& b : random) b = static_cast<quint8>(QRandomGenerator::system()->bounded(256));
    }
    lastMillis = millis;
    lastRandom = random;
  }

  QString out(26, QLatin1Char('0'));
  quint64 time = static_cast<quint64>(millis) & ((quint64{1} << 48) - 1);
  for (int i = 9; i >= 0; --i) {
    out[i] = QLatin1Char(kAlphabet[time & 31]);
    time >>= 5;
  }
  // 80 random bits in 16 groups of 5, most significant first.
  for (int group = 0; group < 16; ++group) {
    int value = 0;
    for (int bit = 0; bit < 5; ++bit) {
      const int index = group * 5 + bit;
      const int byte = index / 8;
      const int shift = 7 - index % 8;
      value = (value << 1) | ((random[static_cast<std::size_t>(byte)] >> shift) & 1);
    }
    out[10 + group] = QLatin1Char(kAlphabet[value]);
  }
  return out;
}

bool isRectangularPos(int logicalWindowWidth) { return logicalWindowWidth > 1420; }

}  // namespace norvale

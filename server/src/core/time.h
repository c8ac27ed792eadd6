#pragma once
// A point in time together with the UTC offset it is shown in.
//
// The store writes times as local text ("2006-01-02 15:04:05.5+04:00"), the API
// as RFC 3339. The default value is the zero time (0001-01-01 00:00:00 UTC),
// which stands for "not set" in non-optional fields.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

struct CivilTime {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
};

class Time {
 public:
  Time() = default;

  // The instant `sec` seconds and `nsec` nanoseconds after the Unix epoch, shown at `offset` seconds east of UTC.
  static Time fromUnix(int64_t sec, int32_t nsec = 0, int32_t offset = 0);
  // The instant of a civil time at the given offset.
  static Time fromCivil(const CivilTime& c, int32_t offset);
  // The instant of a civil time in the server's local zone.
  static Time fromLocalCivil(const CivilTime& c);
  // The current time in the server's local zone (through the test clock when one is set).
  static Time now();

  // Offset of the server's local zone at the given instant.
  static int32_t localOffsetAt(int64_t unixSeconds);

  bool isZero() const { return sec_ == kZeroSeconds && nsec_ == 0; }
  int64_t unixSeconds() const { return sec_; }
  int32_t nanos() const { return nsec_; }
  int32_t offset() const { return offset_; }
  // Milliseconds since the epoch (for the zero time: a large negative number).
  int64_t unixMillis() const { return sec_ * 1000 + nsec_ / 1000000; }

  Time inLocal() const;
  Time inUTC() const { return fromUnix(sec_, nsec_, 0); }
  Time addNanos(int64_t ns) const;
  Time addSeconds(int64_t s) const { return addNanos(s * 1000000000LL); }
  Time add(std::chrono::nanoseconds d) const { return addNanos(d.count()); }
  // Nanoseconds from `other` to this time.
  int64_t nanosSince(const Time& other) const;

  // The civil fields in this time's own offset.
  CivilTime civil() const;

  // "2006-01-02 15:04:05.999999999-07:00": fraction without trailing zeros, none when zero.
  std::string storeText() const;
  // RFC 3339 with the fraction only when not zero; "Z" for offset 0.
  std::string rfc3339() const;
  // The same text, appended to `out` (no character of it needs escaping in JSON).
  void appendRfc3339(std::string& out) const;
  // RFC 3339 with whole seconds.
  std::string rfc3339Seconds() const;
  // RFC 3339 with exactly three digits of milliseconds ("2006-01-02T15:04:05.000Z").
  std::string rfc3339Millis() const;
  // "YYYY-MM-DD" in this time's own offset.
  std::string dateText() const;

  // Reads every form the store accepts: "T" or blank between date and time, with or
  // without fraction, seconds or offset (then UTC), a date alone, a final "Z".
  static std::optional<Time> parseStore(std::string_view text);
  // Reads RFC 3339 ("2006-01-02T15:04:05.999999999Z07:00").
  static std::optional<Time> parseRFC3339(std::string_view text);
  // Reads "YYYY-MM-DD" as local midnight.
  static std::optional<Time> parseLocalDate(std::string_view text);

  friend bool operator==(const Time& a, const Time& b) { return a.sec_ == b.sec_ && a.nsec_ == b.nsec_; }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.sec_ <=> b.sec_; c != 0) return c;
    return a.nsec_ <=> b.nsec_;
  }

  static constexpr int64_t kZeroSeconds = -62135596800LL;  // 0001-01-01T00:00:00Z

 private:
  int64_t sec_ = kZeroSeconds;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

// The clock seam: tests fix the time with `setClockForTests`; nullptr restores the system clock.
void setClockForTests(std::function<Time()> clock);

}  // namespace norvale

/*
 * Converts between instants, civil fields and text. The parsers move a Cursor over the text to
 * fill a CivilTime, check it with validCivil and pass it to Time::fromCivil, which counts the days
 * and takes off the offset. The writers go the other way: Time::civil adds the offset and splits
 * the days, and the append helpers write the fields. The current time comes from the system clock,
 * or from a test's clock that is shared by all threads under a mutex.
 */
#include "core/time.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

namespace norvale {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000LL;

std::mutex g_clockMutex;
std::function<Time()> g_clock;
// Lets Time::now skip the mutex while no such clock is set.
std::atomic<bool> g_clockSet{false};  // a test's clock is in place

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years. Taking off 399 first rounds a negative year down: -1 falls in era -1, not
  // 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from 0 for March to 11 for February, and the formula gives the days before each:
  // April is (153 * 1 + 2) / 5 = 31. The -3 wraps in unsigned arithmetic, and the sum comes out
  // right.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days. For 1970-01-01 the era is 4 and `doe` is 135080, so 584388 + 135080 -
  // 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, over the same eras and years from March.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on an era's last day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the civil year they were taken from.
  y = static_cast<int>(yy + (m <= 2));
}

// Plain division rounds towards zero. Rounding down puts second -1 in day -1, so what is left over
// is never negative for a positive `b`.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// `value` (0 or more) in `width` decimal digits, zero-padded, at `at`.
void putDigits(char* at, int value, int width) {
  // Fills from the right; a value wider than `width` would lose its leading digits, so callers
  // keep it in range.
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Appends "YYYY-MM-DD", then `separator` and "hh:mm:ss" unless it is 0. Times are written
// for every stored row and every answer, so the common four-digit years skip the formatter.
void appendCivil(std::string& out, const CivilTime& c, char separator) {
  if (c.year < 0 || c.year > 9999) {
    char buf[48];
    if (separator == 0) {
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    } else {
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", c.year, c.month, c.day, separator, c.hour,
                    c.minute, c.second);
    }
    out += buf;
    return;
  }
  // The layout is fixed at 19 characters; a date alone uses the first 10.
  char buf[19] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0, separator, 0, 0, ':', 0, 0, ':', 0, 0};
  putDigits(buf, c.year, 4);
  putDigits(buf + 5, c.month, 2);
  putDigits(buf + 8, c.day, 2);
  if (separator == 0) {
    out.append(buf, 10);
    return;
  }
  putDigits(buf + 11, c.hour, 2);
  putDigits(buf + 14, c.minute, 2);
  putDigits(buf + 17, c.second, 2);
  out.append(buf, sizeof buf);
}

void appendFraction(std::string& out, int32_t nanos) {
  if (nanos == 0) return;
  char buf[10] = {'.'};
  putDigits(buf + 1, nanos, 9);
  // `nanos` is not 0 here, so the trimming stops at a digit before it reaches the point: 500000000
  // becomes ".5".
  size_t n = sizeof buf;
  while (buf[n - 1] == '0') --n;
  out.append(buf, n);
}

void appendOffset(std::string& out, int32_t offset, bool zForUTC) {
  if (offset == 0 && zForUTC) {
    out += 'Z';
    return;
  }
  // The sign is written apart, so hours and minutes are taken from the magnitude: -12600 gives
  // "-03:30".
  const int32_t a = offset < 0 ? -offset : offset;
  if (a / 3600 > 99) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
    out += buf;
    return;
  }
  char buf[6] = {offset < 0 ? '-' : '+', 0, 0, ':', 0, 0};
  putDigits(buf + 1, a / 3600, 2);
  putDigits(buf + 4, (a / 60) % 60, 2);
  out.append(buf, sizeof buf);
}

// A small cursor over the text being parsed.
struct Cursor {
  std::string_view s;
  size_t i = 0;
  bool done() const { return i >= s.size(); }
  bool peek(char c) const { return i < s.size() && s[i] == c; }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++i;
    return true;
  }
  // Reads exactly `n` digits. On failure neither the cursor nor `out` changes.
  bool digits(size_t n, int& out) {
    if (i + n > s.size()) return false;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += n;
    out = v;
    return true;
  }
};

bool validCivil(const CivilTime& c) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table below.
  if (c.month < 1 || c.month > 12 || c.day < 1) return false;
  int maxDay = kDays[c.month - 1];
  if (c.month == 2) {
    bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    maxDay = leap ? 29 : 28;
  }
  // A second of 60 is refused, so leap seconds are not accepted.
  return c.day <= maxDay && c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.second >= 0 &&
         c.second < 60;
}

bool parseDate(Cursor& cur, CivilTime& c) {
  return cur.digits(4, c.year) && cur.eat('-') && cur.digits(2, c.month) && cur.eat('-') && cur.digits(2, c.day);
}

bool parseFraction(Cursor& cur, int32_t& nanos) {
  // A missing fraction is fine and leaves `nanos` as it was.
  if (!cur.eat('.')) return true;
  int32_t v = 0;
  size_t n = 0;
  while (!cur.done() && cur.s[cur.i] >= '0' && cur.s[cur.i] <= '9') {
    // Digits past the ninth are passed over without rounding, which also keeps `v` within 32 bits.
    if (n < 9) {
      v = v * 10 + (cur.s[cur.i] - '0');
      ++n;
    }
    ++cur.i;
  }
  // A point needs at least one digit after it. The value is then scaled to nanoseconds: ".5" is 5
  // times ten, eight times over, or 500000000.
  if (n == 0) return false;
  while (n++ < 9) v *= 10;
  nanos = v;
  return true;
}

// "+HH:MM", "-HH:MM" or "Z"; `present` tells whether any was found.
bool parseOffset(Cursor& cur, int32_t& offset, bool& present) {
  present = false;
  if (cur.eat('Z')) {
    present = true;
    offset = 0;
    return true;
  }
  // Without a sign this still succeeds with `present` false; the caller decides whether an offset
  // is required.
  if (cur.peek('+') || cur.peek('-')) {
    bool neg = cur.s[cur.i] == '-';
    ++cur.i;
    int hh = 0, mm = 0;
    if (!cur.digits(2, hh) || !cur.eat(':') || !cur.digits(2, mm)) return false;
    if (hh > 23 || mm > 59) return false;
    offset = (hh * 3600 + mm * 60) * (neg ? -1 : 1);
    present = true;
  }
  return true;
}

}  // namespace

Time Time::fromUnix(int64_t sec, int32_t nsec, int32_t offset) {
  Time t;
  // Carries nanoseconds outside 0 to 999999999 into the seconds: -1 becomes one second less and
  // 999999999. The seconds must be adjusted first, while `nsec` still has its given value.
  sec += floorDiv(nsec, kNanosPerSecond);
  nsec = static_cast<int32_t>(nsec - floorDiv(nsec, kNanosPerSecond) * kNanosPerSecond);
  t.sec_ = sec;
  t.nsec_ = nsec;
  t.offset_ = offset;
  return t;
}

Time Time::fromCivil(const CivilTime& c, int32_t offset) {
  // Nothing is checked here: April 31 would come out as May 1, so the parsers call validCivil
  // first.
  int64_t days = daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
  // Local time is ahead of UTC by the offset, so 04:00 at 14400 is midnight UTC.
  int64_t sec = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second - offset;
  return fromUnix(sec, c.nanos, offset);
}

Time Time::fromLocalCivil(const CivilTime& c) {
  // Guess with the offset of the naive instant, then correct once for a change of offset.
  Time guess = fromCivil(c, 0);
  int32_t off = localOffsetAt(guess.sec_);
  Time t = fromCivil(c, off);
  int32_t off2 = localOffsetAt(t.sec_);
  if (off2 != off) t = fromCivil(c, off2);
  // A civil time that a clock change skips fits no offset; this shows the instant at the offset in
  // force there.
  return t.inLocal();
}

int32_t Time::localOffsetAt(int64_t unixSeconds) {
  std::time_t tt = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // An instant the C library cannot convert is shown in UTC.
  if (!localtime_r(&tt, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

namespace {

// The local offset of the minute that holds `sec`, kept by each thread while the clock stays
// in that minute and the zone is the same: a sale stamps its rows some twenty times, and
// the C library's local time takes a lock that every thread shares. A minute is kept only
// when its first and last seconds have the same offset, so a change of offset within it
// (to or from an old local mean time, which need not fall on a whole minute) is never
// kept. The zone is the one the C library last loaded (tzset sets the names and offset
// read here; local time itself never loads another).
int32_t offsetNow(int64_t sec) {
  struct Kept {
    // No real minute has this value, so a thread's first call looks the offset up.
    int64_t minute = std::numeric_limits<int64_t>::min();
    int32_t offset = 0;
    const char* names[2] = {nullptr, nullptr};
    long standard = 0;
    int daylight = 0;
    bool sameZone() const {
      // The names are compared by address, not by their text.
      return names[0] == ::tzname[0] && names[1] == ::tzname[1] && standard == ::timezone && daylight == ::daylight;
    }
  };
  thread_local Kept kept;
  const int64_t minute = floorDiv(sec, 60);
  if (minute == kept.minute && kept.sameZone()) return kept.offset;
  const int32_t first = Time::localOffsetAt(minute * 60), last = Time::localOffsetAt(minute * 60 + 59);
  if (first != last) return Time::localOffsetAt(sec);
  kept = Kept{.minute = minute, .offset = first, .names = {::tzname[0], ::tzname[1]}, .standard = ::timezone,
              .daylight = ::daylight};
  return first;
}

}  // namespace

Time Time::now() {
  if (g_clockSet.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_clockMutex);
    // Tested again under the lock, since the clock may have been removed after the flag was read.
    // It runs with the mutex held, so it must not call Time::now or setClockForTests.
    if (g_clock) return g_clock();
  }
  auto d = std::chrono::system_clock::now().time_since_epoch();
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  // Rounding down keeps the nanoseconds from being negative before 1970.
  int64_t sec = floorDiv(ns, kNanosPerSecond);
  return fromUnix(sec, static_cast<int32_t>(ns - sec * kNanosPerSecond), offsetNow(sec));
}

void setClockForTests(std::function<Time()> clock) {
  std::lock_guard lock(g_clockMutex);
  // The flag is set before the move empties `clock`. A reader that sees it early waits for the
  // mutex and finds the new clock.
  g_clockSet.store(static_cast<bool>(clock), std::memory_order_release);
  g_clock = std::move(clock);
}

Time Time::inLocal() const {
  // The zero time means "not set" and keeps its offset, as a local one could show it as another
  // date.
  if (isZero()) return *this;
  return fromUnix(sec_, nsec_, localOffsetAt(sec_));
}

Time Time::addNanos(int64_t ns) const {
  // Rounding down leaves 0 to 999999999 even for a negative `ns`, so one carry is enough below.
  // Adding -1 to a whole second gives the second before and 999999999.
  int64_t whole = floorDiv(ns, kNanosPerSecond);
  int64_t s = sec_ + whole;
  int64_t n = nsec_ + (ns - whole * kNanosPerSecond);
  if (n >= kNanosPerSecond) {
    ++s;
    n -= kNanosPerSecond;
  }
  Time t;
  t.sec_ = s;
  t.nsec_ = static_cast<int32_t>(n);
  // The offset is kept even if the sum crosses a change of the local one.
  t.offset_ = offset_;
  return t;
}

int64_t Time::nanosSince(const Time& other) const {
  // The two times must lie within about 292 years of each other for the result to fit 64 bits.
  return (sec_ - other.sec_) * kNanosPerSecond + (nsec_ - other.nsec_);
}

CivilTime Time::civil() const {
  int64_t local = sec_ + offset_;
  // Local second -1 is day -1 with 86399 seconds left, which reads 23:59:59 on 1969-12-31.
  int64_t days = floorDiv(local, 86400);
  int64_t rem = local - days * 86400;
  CivilTime c;
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>((rem / 60) % 60);
  c.second = static_cast<int>(rem % 60);
  c.nanos = nsec_;
  return c;
}

std::string Time::storeText() const {
  std::string text;
  text.reserve(40);
  appendCivil(text, civil(), ' ');
  appendFraction(text, nsec_);
  // The store's text writes offset 0 as "+00:00", not "Z".
  appendOffset(text, offset_, false);
  return text;
}

void Time::appendRfc3339(std::string& out) const {
  appendCivil(out, civil(), 'T');
  appendFraction(out, nsec_);
  appendOffset(out, offset_, true);
}

std::string Time::rfc3339() const {
  std::string text;
  text.reserve(40);
  appendRfc3339(text);
  return text;
}

std::string Time::rfc3339Seconds() const {
  std::string text;
  appendCivil(text, civil(), 'T');
  appendOffset(text, offset_, true);
  return text;
}

std::string Time::rfc3339Millis() const {
  std::string text = rfc3339Seconds();  // "YYYY-MM-DDThh:mm:ss" and the offset
  char fraction[8];
  // Cuts rather than rounds: 999999999 gives ".999", so the seconds never need a carry.
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(nsec_ / 1000000));
  // With a four-digit year the seconds end at position 19, so the fraction lands before the
  // offset.
  text.insert(19, fraction);
  return text;
}

std::string Time::dateText() const {
  std::string text;
  appendCivil(text, civil(), 0);
  return text;
}

std::optional<Time> Time::parseStore(std::string_view text) {
  Cursor cur{text};
  CivilTime c;
  if (!parseDate(cur, c)) return std::nullopt;
  int32_t offset = 0;
  // A date alone keeps the default fields and is midnight UTC.
  if (!cur.done()) {
    if (!cur.eat(' ') && !cur.eat('T')) return std::nullopt;
    if (!cur.digits(2, c.hour) || !cur.eat(':') || !cur.digits(2, c.minute)) return std::nullopt;
    // Seconds are optional, and a fraction is read only after them.
    if (cur.eat(':')) {
      if (!cur.digits(2, c.second)) return std::nullopt;
      if (!parseFraction(cur, c.nanos)) return std::nullopt;
    }
    bool present = false;
    if (!parseOffset(cur, offset, present)) return std::nullopt;
  }
  // Text left over after the offset refuses the whole.
  if (!cur.done() || !validCivil(c)) return std::nullopt;
  return fromCivil(c, offset);
}

std::optional<Time> Time::parseRFC3339(std::string_view text) {
  Cursor cur{text};
  CivilTime c;
  if (!parseDate(cur, c) || !cur.eat('T')) return std::nullopt;
  if (!cur.digits(2, c.hour) || !cur.eat(':') || !cur.digits(2, c.minute) || !cur.eat(':') || !cur.digits(2, c.second))
    return std::nullopt;
  if (!parseFraction(cur, c.nanos)) return std::nullopt;
  int32_t offset = 0;
  bool present = false;
  // Unlike parseStore, this refuses a text without an offset.
  if (!parseOffset(cur, offset, present) || !present) return std::nullopt;
  if (!cur.done() || !validCivil(c)) return std::nullopt;
  return fromCivil(c, offset);
}

std::optional<Time> Time::parseLocalDate(std::string_view text) {
  Cursor cur{text};
  CivilTime c;
  if (!parseDate(cur, c) || !cur.done() || !validCivil(c)) return std::nullopt;
  // The hours were never read and are still 0, which makes this midnight.
  return fromLocalCivil(c);
}

}  // namespace norvale

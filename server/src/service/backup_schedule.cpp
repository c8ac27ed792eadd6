/*
 * Turns branch opening and closing times into backup targets and decides whether one is due. Text
 * goes through parseBranchClock into clock times, scheduleTargets moves them by a few minutes,
 * latestTargetAtOrBefore places them on real days, and targetMet compares the result with the last
 * success. The functions keep no state, so the caller must remember which target it has already
 * tried.
 */
#include "service/backup_schedule.h"

#include <fmt/format.h>

#include <cctype>

#include "core/text.h"
namespace norvale::service {
namespace {

using text::trimView;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one or two digits at the front of `s`.
std::optional<int> takeHour(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && n < 2 && isDigit(s[n])) ++n;
  // A third digit fails the read instead of being left over, so "123" is no hour. A failed read
  // leaves the view as it was.
  if (n == 0 || (n < s.size() && isDigit(s[n]))) return std::nullopt;
  int v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  s.remove_prefix(n);
  return v;
}

// Reads ":" and exactly two digits from 00 to 59.
std::optional<int> takeColonPair(std::string_view& s) {
  // Three characters are needed, so "9:5" is refused here.
  if (s.size() < 3 || s[0] != ':' || !isDigit(s[1]) || !isDigit(s[2])) return std::nullopt;
  if (s.size() > 3 && isDigit(s[3])) return std::nullopt;
  const int v = (s[1] - '0') * 10 + (s[2] - '0');
  if (v > 59) return std::nullopt;
  s.remove_prefix(3);
  return v;
}

std::optional<BranchClock> read24h(std::string_view s) {
  auto hour = takeHour(s);
  if (!hour || *hour > 23) return std::nullopt;
  auto minute = takeColonPair(s);
  if (!minute) return std::nullopt;
  if (!s.empty() && !takeColonPair(s)) return std::nullopt;  // seconds are read and dropped
  if (!s.empty()) return std::nullopt;
  return BranchClock{*hour, *minute};
}

std::optional<BranchClock> read12h(std::string_view s) {
  auto hour = takeHour(s);
  // Hours above 12 are refused with a suffix, so "21 PM" does not read.
  if (!hour || *hour > 12) return std::nullopt;
  int minute = 0;
  if (!s.empty() && s.front() == ':') {
    auto m = takeColonPair(s);
    if (!m) return std::nullopt;
    minute = *m;
  }
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s != "AM" && s != "PM") return std::nullopt;
  // Noon and midnight are the odd cases: "9:30 PM" becomes 21:30, "12:30 PM" stays 12:30 and "12
  // AM" becomes 0:00.
  int h = *hour;
  if (s == "PM" && h < 12) h += 12;
  if (s == "AM" && h == 12) h = 0;
  return BranchClock{h, minute};
}

}  // namespace

Result<BranchClock> parseBranchClock(std::string_view text) {
  const std::string_view t = trimView(text);
  // The order does not change the result: the 24-hour form must use up the whole text, so "9 PM"
  // fails there and is read by the second.
  if (auto c = read24h(t)) return *c;
  if (auto c = read12h(t)) return *c;
  return fail(fmt::format("invalid branch time: {}", t));
}

std::vector<ScheduleTarget> scheduleTargets(const std::optional<std::string>& openingTime,
                                            const std::optional<std::string>& closingTime) {
  auto read = [](const std::optional<std::string>& text) -> std::optional<BranchClock> {
    if (!text || trimView(*text).empty()) return std::nullopt;
    auto c = parseBranchClock(*text);
    return c ? std::optional<BranchClock>(*c) : std::nullopt;
  };
  const auto opening = read(openingTime);
  const auto closing = read(closingTime);
  // Hours of 09:00 and 21:00 give targets at 09:05 and 20:55. If either time is missing or
  // unreadable, both are dropped for the fixed set.
  if (opening && closing) return {{*opening, 5}, {*closing, -5}};
  return {{{0, 0}, 0}, {{9, 0}, 0}, {{21, 0}, 0}};
}

std::optional<Time> latestTargetAtOrBefore(const Time& now, const std::vector<ScheduleTarget>& targets) {
  const Time local = now.inLocal();
  std::optional<Time> latest;
  // A target moved across midnight belongs to the neighbouring day, so the day before and
  // the day after are looked at too.
  for (int dayShift : {-1, 0, 1}) {
    CivilTime day = local.addSeconds(int64_t{dayShift} * 86400).civil();
    for (const auto& target : targets) {
      CivilTime at{day.year, day.month, day.day, target.clock.hour, target.clock.minute, 0, 0};
      // The shift is applied to the instant, not the clock fields, so a closing time of 00:03
      // gives 23:58 on the day before.
      const Time instant = Time::fromLocalCivil(at).addSeconds(int64_t{target.shiftMinutes} * 60);
      if (instant <= now && (!latest || *latest < instant)) latest = instant;
    }
  }
  return latest;
}

bool targetMet(const Time& target, const std::optional<Time>& lastSuccess) {
  if (!lastSuccess) return false;
  // An earlier success needs the same date and hour: 09:02 meets a 09:05 target, but 08:58 does
  // not, though it is closer than many that would.
  if (*lastSuccess >= target) return true;
  const CivilTime a = lastSuccess->inLocal().civil();
  const CivilTime b = target.inLocal().civil();
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour;
}

}  // namespace norvale::service

#pragma once
// When a scheduled backup is due: the targets of a day (five minutes after the branch
// opens and five minutes before it closes, else midnight, 09:00 and 21:00) in the
// machine's local time.
//
// A target counts from its minute on: the first check at or after it runs the backup,
// whatever second of the minute the check falls on, and a target that passed while the
// server was down is made up at the next check. A target is met by a successful backup
// at or after it, or by one earlier in the same clock hour of the same day (so a manual
// backup at 09:02 stands for the 09:05 one, and two targets in one hour give one backup).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/time.h"

namespace norvale::service {

// A time of day on the branch's clock.
struct BranchClock {
  int hour = 0;
  int minute = 0;
  friend bool operator==(const BranchClock&, const BranchClock&) = default;
};

// Reads an opening or closing time: "9:00", "09:00", "21:30", "21:30:15" (seconds
// dropped), "9:00 PM", "9:00PM", "9 PM", "9PM" (capital AM and PM only), surrounding
// blanks ignored. Else "invalid branch time: <trimmed text>".
Result<BranchClock> parseBranchClock(std::string_view text);

// One target of a day: a branch time moved by some minutes.
struct ScheduleTarget {
  BranchClock clock;
  int shiftMinutes = 0;
  friend bool operator==(const ScheduleTarget&, const ScheduleTarget&) = default;
};

// The targets of a day: opening + 5 minutes and closing - 5 minutes when both times
// read; otherwise 00:00, 09:00 and 21:00.
std::vector<ScheduleTarget> scheduleTargets(const std::optional<std::string>& openingTime,
                                            const std::optional<std::string>& closingTime);

// The latest target instant at or before `now` (local time), none when there are no targets.
std::optional<Time> latestTargetAtOrBefore(const Time& now, const std::vector<ScheduleTarget>& targets);

// Whether the last successful backup meets the target (see above).
bool targetMet(const Time& target, const std::optional<Time>& lastSuccess);

}  // namespace norvale::service

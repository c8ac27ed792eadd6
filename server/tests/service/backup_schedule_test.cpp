// When a scheduled backup is due: the branch's clock texts, the targets of a day, the
// latest target at a moment, and what meets a target.

#include "service/backup_schedule.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace norvale::service {
namespace {

// Four hours east of UTC, no daylight saving, for the life of the object.
class FixedZone : public testing::ScopedZone {
 public:
  // In a POSIX zone text the sign counts westwards, so "-4" means local time is UTC plus four
  // hours: 09:00 here is 05:00 UTC.
  FixedZone() : ScopedZone("XST-4") {}
};

// A moment in March 2025, read in the zone in force at the time of the call. Tests that use it
// create their FixedZone first.
Time local(int day, int hour, int minute, int second = 0) {
  return Time::fromLocalCivil(CivilTime{2025, 3, day, hour, minute, second, 0});
}

TEST(BranchClock, ReadsTheTwentyFourAndTwelveHourForms) {
  struct Case {
    const char* text;
    int hour, minute;
  };
  // Seconds are accepted and dropped, and outer blanks are trimmed. In the twelve-hour form 12 AM
  // becomes hour 0 and 12 PM stays 12, while other PM hours gain twelve: 9 PM is 21.
  for (const auto& c : std::vector<Case>{{"9:00", 9, 0},
                                         {"09:00", 9, 0},
                                         {"21:30", 21, 30},
                                         {" 21:30 ", 21, 30},
                                         {"0:03", 0, 3},
                                         {"21:30:45", 21, 30},
                                         {"8:30 AM", 8, 30},
                                         {"9:00PM", 21, 0},
                                         {"11PM", 23, 0},
                                         {"9 PM", 21, 0},
                                         {"12 AM", 0, 0},
                                         {"12:15 PM", 12, 15}}) {
    auto got = parseBranchClock(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, (BranchClock{c.hour, c.minute})) << c.text;
  }
}

TEST(BranchClock, RefusesOtherTextsWithTheTrimmedText) {
  // Near misses of the accepted forms: one-digit minutes, a three-digit hour, lower-case "pm", and
  // seconds together with PM, though the 24-hour form may carry them.
  for (const char* text : {"9.00", "24:00", "9:60", "9:5", "13 PM", "9 pm", "9:00:00 PM", "", "009:00", "9:00 PM x"}) {
    auto got = parseBranchClock(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message(), "invalid branch time: " + std::string(text)) << text;
  }
  EXPECT_EQ(parseBranchClock("  9.00 ").error().message(), "invalid branch time: 9.00");
}

TEST(ScheduleTargets, BranchTimesGiveTwoTargetsElseThreeFixedOnes) {
  const std::vector<ScheduleTarget> fixed{{{0, 0}, 0}, {{9, 0}, 0}, {{21, 0}, 0}};
  // The second number is an offset in minutes. Opening at 09:00 gives a target at 09:05, closing
  // at 21:00 one at 20:55.
  EXPECT_EQ(scheduleTargets("09:00", "21:00"), (std::vector<ScheduleTarget>{{{9, 0}, 5}, {{21, 0}, -5}}));
  EXPECT_EQ(scheduleTargets("8:30 AM", "11PM"), (std::vector<ScheduleTarget>{{{8, 30}, 5}, {{23, 0}, -5}}));
  EXPECT_EQ(scheduleTargets(std::nullopt, "21:00"), fixed);
  // One missing, blank or unreadable time discards the other as well; the two kinds of schedule
  // are not mixed.
  EXPECT_EQ(scheduleTargets("09:00", "  "), fixed);
  EXPECT_EQ(scheduleTargets("9.00", "21:00"), fixed);
}

TEST(ScheduleTargets, TheLatestTargetIgnoresTheSecondOfTheCheckAndLooksBackAcrossMidnight) {
  FixedZone zone;
  const auto branch = scheduleTargets("09:00", "21:00");
  struct Case {
    Time now;
    std::optional<Time> target;
    const char* what;
  };
  for (const auto& c : std::vector<Case>{
           {local(5, 9, 5, 0), local(5, 9, 5), "at the target"},
           {local(5, 9, 5, 37), local(5, 9, 5), "late in the target minute"},
           {local(5, 9, 4, 59), local(4, 20, 55), "just before: yesterday's closing target"},
           {local(5, 15, 0), local(5, 9, 5), "in the afternoon"},
           {local(5, 20, 55, 6), local(5, 20, 55), "closing target"},
           {local(5, 2, 0), local(4, 20, 55), "after midnight"},
       }) {
    EXPECT_EQ(latestTargetAtOrBefore(c.now, branch), c.target) << c.what;
  }
  // Targets moved across midnight keep their clock time every day.
  EXPECT_EQ(latestTargetAtOrBefore(local(5, 23, 57), scheduleTargets("08:00", "00:00")), local(5, 23, 55));
  // 23:56 plus five minutes wraps to 00:01. At 00:02 that target belongs to the same calendar day
  // as the check, not to the day before.
  EXPECT_EQ(latestTargetAtOrBefore(local(5, 0, 2), scheduleTargets("23:56", "22:00")), local(5, 0, 1));
  // Without branch times: midnight, nine and twenty-one o'clock.
  EXPECT_EQ(latestTargetAtOrBefore(local(5, 8, 59), scheduleTargets(std::nullopt, std::nullopt)), local(5, 0, 0));
  EXPECT_EQ(latestTargetAtOrBefore(local(5, 9, 0, 3), scheduleTargets(std::nullopt, std::nullopt)), local(5, 9, 0));
}

TEST(ScheduleTargets, ATargetIsMetByABackupAfterItOrEarlierInItsHour) {
  FixedZone zone;
  const Time target = local(5, 9, 5);
  struct Case {
    std::optional<Time> last;
    bool met;
    const char* what;
  };
  // The hour decides, not the distance. 09:02 meets the 09:05 target although it comes before it,
  // while 08:59, just three minutes earlier, does not; the date has to match too.
  for (const auto& c : std::vector<Case>{
           {std::nullopt, false, "never backed up"},
           {local(5, 9, 5, 30), true, "after the target"},
           {local(5, 9, 2), true, "a manual backup earlier in the same hour"},
           {local(5, 8, 59), false, "the hour before"},
           {local(4, 9, 10), false, "the same hour yesterday"},
           {local(4, 20, 55), false, "the previous target"},
       }) {
    EXPECT_EQ(targetMet(target, c.last), c.met) << c.what;
  }
  // Two targets in one hour: the backup of the first meets the second.
  const auto sameHour = scheduleTargets("09:00", "09:30");
  // The targets are 09:05 and 09:25. The copy made at 09:05:10 lies before the second one but in
  // the same hour, so no second backup falls due.
  EXPECT_TRUE(targetMet(*latestTargetAtOrBefore(local(5, 9, 25), sameHour), local(5, 9, 5, 10)));
}

}  // namespace
}  // namespace norvale::service

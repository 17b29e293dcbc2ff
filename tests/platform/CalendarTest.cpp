/*
 * Checks the mapping between instants and calendar days in a named time zone, in both directions,
 * with Los Angeles for its clock changes and an unknown zone for the fallback.
 */
#include <gtest/gtest.h>

#include "platform/core/Calendar.hpp"

namespace platform {
namespace {

// 2026-03-08 10:00:00 UTC is 02:00 PST, the spring-forward moment in Los Angeles.
TEST(CalendarTest, DaysFollowTheZoneAcrossDaylightSavingChanges) {
  const auto calendar = Calendar::gregorian("America/Los_Angeles");
  struct Case {
    double unixSeconds;
    Calendar::Day day;
  } cases[] = {
      {1773210600, {2026, 3, 10}},  // 2026-03-11T06:30:00Z
      {1773214200, {2026, 3, 11}},  // 2026-03-11T07:30:00Z
      {1793518200, {2026, 11, 1}},  // 2026-11-01T07:30:00Z
      {1793604600, {2026, 11, 1}},  // 2026-11-02T07:30:00Z, after the fall-back
      {1793608200, {2026, 11, 2}},  // 2026-11-02T08:30:00Z
  };
  // The row 1793604600 is 23:30 PST on November 1; with the summer offset still applied it would
  // be 00:30 on November 2.
  for (const auto& c : cases) {
    EXPECT_EQ(calendar.day(Date::fromUnixSeconds(c.unixSeconds)), c.day) << c.unixSeconds;
  }
}

TEST(CalendarTest, StartOfDayIsLocalMidnightAndRollsOverLikeTheCalendar) {
  const auto calendar = Calendar::gregorian("America/Los_Angeles");
  // 2026-11-01 00:00 PDT is 07:00 UTC.
  EXPECT_EQ(calendar.startOfDay(2026, 11, 1)->unixSeconds(), 1793516400);
  // Month 13 carries into January of the next year, and February 30 runs two days past the 28th,
  // to March 2.
  EXPECT_EQ(calendar.day(*calendar.startOfDay(2026, 13, 1)), (Calendar::Day{2027, 1, 1}));
  EXPECT_EQ(calendar.day(*calendar.startOfDay(2026, 2, 30)), (Calendar::Day{2026, 3, 2}));
}

// In Los Angeles this same instant still belongs to November 1, so the result tells the two zones
// apart.
TEST(CalendarTest, UnknownZoneCountsAsUtc) {
  const auto calendar = Calendar::gregorian("Nowhere/Special");
  EXPECT_EQ(calendar.day(Date::fromUnixSeconds(1793604600)), (Calendar::Day{2026, 11, 2}));
}

}  // namespace
}  // namespace platform

/*
 * Checks the conversion between moments and day keys of the form year-month-day in a given
 * calendar. Los Angeles is used because its days of 23 and 25 hours expose arithmetic that assumes
 * 24.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/StatsDayKey.hpp"
#include "tests/Quedra/stores/StatsTestSupport.hpp"

namespace quedra {
namespace {

using testing::utc;

const auto kLosAngeles = platform::Calendar::gregorian("America/Los_Angeles");

TEST(StatsDayKeyTest, FilesMomentsUnderTheLocalDayAcrossDaylightSavingChanges) {
  const struct {
    platform::Date moment;
    const char* key;
  } cases[] = {
      {utc(2026, 3, 11, 6, 30), "2026-03-10"},  // 23:30 PDT
      {utc(2026, 3, 11, 7, 30), "2026-03-11"},  // 00:30 PDT
      {utc(2026, 11, 1, 7, 30), "2026-11-01"},  // 00:30 PDT on the day clocks go back
      {utc(2026, 11, 2, 7, 30), "2026-11-01"},  // 23:30 PST, same 25-hour day
      {utc(2026, 11, 2, 8, 30), "2026-11-02"},  // 00:30 PST
      {utc(2026, 3, 8, 9, 59), "2026-03-08"},   // 01:59 PST on the 23-hour day
      {utc(2026, 3, 9, 6, 59), "2026-03-08"},   // 23:59 PDT
  };
  // The first case is 06:30 UTC less 7 hours, so 23:30 on the day before.
  for (const auto& c : cases) EXPECT_EQ(StatsDayKey::key(c.moment, kLosAngeles), c.key) << c.key;
  EXPECT_EQ(StatsDayKey::key(utc(2026, 3, 11, 6, 30), platform::Calendar::gregorian("UTC")), "2026-03-11");
}

TEST(StatsDayKeyTest, DateGivesTheStartOfTheDayAndRoundTrips) {
  const auto start = StatsDayKey::date("2026-11-01", kLosAngeles);
  ASSERT_TRUE(start);
  // This day starts at 07:00 UTC and the next at 08:00 UTC, 25 hours later.
  EXPECT_EQ(*start, utc(2026, 11, 1, 7));  // midnight PDT
  EXPECT_EQ(StatsDayKey::key(*start, kLosAngeles), "2026-11-01");
  EXPECT_EQ(StatsDayKey::date("2026-11-02", kLosAngeles), utc(2026, 11, 2, 8));  // midnight PST
}

// Several of these would pass a lenient number parser, such as "2026-2-05" without its padding, or
// "2026-02-30", which could roll over into March.
TEST(StatsDayKeyTest, DateRejectsTextsThatKeyWouldNotProduce) {
  for (const char* key : {"2026-13-01", "2026-02-30", "2026-2-05", "today", "", "+2026-11-01", "-2026-11-01",
                          "2026-11-01x", "2026--11-01", "2026-11-01-", "2026-11-+1", "99999999999-01-01"}) {
    EXPECT_FALSE(StatsDayKey::date(key, kLosAngeles)) << key;
  }
}

}  // namespace
}  // namespace quedra

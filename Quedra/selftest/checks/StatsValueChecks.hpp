// The figures of the Stats page: totals (minutes from seconds, apps a distinct union),
// the days of 7 days, 30 days and All time ending today with zero days filled in, the
// local day a dictation is filed under around midnight and across daylight saving, and
// the time-saved figure with its clamped typing-speed preference. Values only.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkStatsValues(SelfTestRun& run);

}  // namespace quedra::selftest

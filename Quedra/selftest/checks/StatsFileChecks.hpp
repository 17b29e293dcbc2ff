// The Stats file as the store writes and reads it: counts per local day with each app
// once, read back after a relaunch, a document of version and days holding counts and
// bundle identifiers only, owner-only, replaced atomically; a torn file set aside for a
// new one that records; and a future-version or unreadable file that starts empty, is
// reported by size, refuses writes and stays as it was. Resetting: confirmed first, every value zero
// afterwards, also for unreadable files, and a failed reset changes nothing.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkStatsFile(SelfTestRun& run);
void checkStatsReset(SelfTestRun& run);

}  // namespace quedra::selftest

// Single-instance ownership end to end: eight claims at once, copies of the executable
// installed elsewhere running as child processes, recovery after the owner exits or is
// killed, and the reason a user reads when the lock file cannot be used. Every claim names
// a lock file in a scratch folder, never the user's.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkOwnership(SelfTestRun& run);

}  // namespace quedra::selftest

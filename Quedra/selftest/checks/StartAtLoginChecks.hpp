// Start at login as the user sees it: the state shown is always what the desktop reports,
// no launch ever switches it on (only the user does, from Home or Settings), a failed
// change is shown and never retried behind the user's back, an item awaiting approval has
// its own state and button, and the Home checklist does not depend on it. Launches are
// simulated by fresh controllers sharing one scripted login item.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkStartAtLogin(SelfTestRun& run);

}  // namespace quedra::selftest

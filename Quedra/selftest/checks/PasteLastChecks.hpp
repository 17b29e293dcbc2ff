// Paste Last: the newest History entry delivered again through the one delivery road,
// also after a relaunch, pasted even with automatic paste off, one request at a time,
// cancelled by a dictation that starts, and never recorded again.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkPasteLast(SelfTestRun& run);

}  // namespace quedra::selftest

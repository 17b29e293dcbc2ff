// The tray mark through the dictation phases: the listening key only while recording, the
// name the tray gives it, and the " …" title while transcribing.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkTrayMark(SelfTestRun& run);

}  // namespace quedra::selftest

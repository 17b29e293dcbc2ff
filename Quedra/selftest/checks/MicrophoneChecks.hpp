// The microphone choice on a controller with scripted devices: the system default, a
// chosen device that is present, absent (recorded from the default with a notice) or
// back again, and the choice kept in memory by unique id.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkMicrophoneChoice(SelfTestRun& run);

}  // namespace quedra::selftest

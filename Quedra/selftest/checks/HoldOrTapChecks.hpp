// The shortcut as a gesture on a real controller: a tap toggles, a hold records until the
// release, the threshold's edge, key repeat and refused presses; Escape cancels a
// recording or a transcription and deletes the audio, and does nothing while idle.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkCancellation(SelfTestRun& run);
void checkHoldOrTap(SelfTestRun& run);

}  // namespace quedra::selftest

// The capture writer on hand-fed audio (file, levels, consumers) and the recording
// lifecycle on a controller with a scripted capture: system default and chosen device,
// the meter, the temporary file deleted after the stop, a failed start and a failure
// while recording.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkCaptureWriter(SelfTestRun& run);
void checkRecordingLifecycle(SelfTestRun& run);

}  // namespace quedra::selftest

// The real capture layer's refusals and warm-up: a device id no connected microphone has
// is refused before any file is made, and the launch warm-up runs only with access.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkCaptureDevice(SelfTestRun& run);

}  // namespace quedra::selftest

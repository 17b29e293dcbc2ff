// The live preview: off for a dictation unless switched on; when on, the words streamed
// while recording are shown, audio reaches the streamer, and stop or cancel ends it and
// clears the text, which is never delivered.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkLivePreview(SelfTestRun& run);

}  // namespace quedra::selftest

// History as dictations end: one complete entry per completed dictation, newest first,
// whether or not it was pasted; nothing for Paste Last, silence, an empty text, a failure
// or a cancellation; and a History write that fails changes nothing but a quiet notice.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkHistoryRecording(SelfTestRun& run);

}  // namespace quedra::selftest

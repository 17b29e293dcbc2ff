// The edges of a recording: the 10-minute cap on the test clock, the speech gate at
// exactly -55 dBFS, cancel, a chosen microphone that leaves while capture starts, a start
// held open until after its dictation ended, a stop that fails, and a failure report from
// a recording that has already ended. Each ends with the temporary file gone.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkRecordingEdges(SelfTestRun& run);

}  // namespace quedra::selftest

// Stats as dictations end: one dictation, its words (the History entry's count), its
// recording time and its app per completed dictation; nothing for Paste Last, silence, an
// empty text, a failure or a cancellation; a failed write changes nothing but one quiet
// notice shared with History; the Stats file never holds dictated words. And History and
// Stats stay independent: Delete all keeps every Stats byte, a reset every History byte.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkStatsRecording(SelfTestRun& run);
void checkStatsHistoryIndependence(SelfTestRun& run);

}  // namespace quedra::selftest

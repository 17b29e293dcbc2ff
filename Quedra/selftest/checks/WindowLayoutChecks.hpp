// The main window at its smallest: a saved frame below the minimum comes back at the
// minimum, the window opens on Home, every page in its empty, filled and busy states keeps
// its elements inside the window at the minimum size (with a long microphone name shown
// whole and the Vocabulary editing buttons working), and an undersized resize stops at the
// minimum. Writes pictures of every page when QUEDRA_LAYOUT_EVIDENCE_DIR is set.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkWindowLayout(SelfTestRun& run);

}  // namespace quedra::selftest

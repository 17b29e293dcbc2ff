// The main window's sidebar: it runs the window's full height, stays narrower than 240
// pt, has exactly one accessible toggle in the band over it, hides and comes back with its
// rows unchanged through that toggle, and hides and shows through View › Toggle Sidebar
// (Ctrl+Super+S).
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkSidebar(SelfTestRun& run);

}  // namespace quedra::selftest

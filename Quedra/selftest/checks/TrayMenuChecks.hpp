// The tray menu and how the self-test presents windows: the dictation item names the
// shortcut and follows a change of it, "Open Quedra" is the one way to the window and
// opens it, Paste Last stays disabled with nothing to paste; the self-test never takes
// the focus, and parks the main window and the overlay beside every display.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkTrayMenu(SelfTestRun& run);

}  // namespace quedra::selftest

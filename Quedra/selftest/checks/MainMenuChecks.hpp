// The main menu the window carries: its four menus, Settings… (Ctrl+,) opening the window
// on the Settings page through the menu's target, View › Toggle Sidebar hiding and
// showing the sidebar, and the standard shortcuts, in the desktop's key names.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkMainMenu(SelfTestRun& run);

}  // namespace quedra::selftest

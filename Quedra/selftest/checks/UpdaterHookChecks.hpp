// The software-update hook and the build's version keys: the rule that decides whether an
// updater starts, the tray menu's update item when there is one and its absence when there
// is none (this build carries no update framework, so none starts), and the version and
// build revision the application reports about itself.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkUpdaterHook(SelfTestRun& run);

}  // namespace quedra::selftest

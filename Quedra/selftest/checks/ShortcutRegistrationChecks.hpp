// Registering the shortcut with the X server: a combination another X client holds is
// refused as in use, the working shortcut stays registered and saved, the problem names
// both, and a later success clears it.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkShortcutRegistration(SelfTestRun& run);

}  // namespace quedra::selftest

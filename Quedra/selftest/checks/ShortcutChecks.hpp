// The rules without a controller: which key presses make a shortcut and how it is labelled
// and stored, and which focused elements count as text input for a paste.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkShortcuts(SelfTestRun& run);
void checkInsertionEligibility(SelfTestRun& run);

}  // namespace quedra::selftest

// The delivery road as a user meets it: pastes into input surfaces named in the status,
// the keys each kind of window takes, refusals that keep the text on the clipboard, empty
// text, a cancelled wait, a clipboard that refuses the text, and the completion path of
// a whole dictation into History and Stats.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkDelivery(SelfTestRun& run);
void checkCompletionPath(SelfTestRun& run);

}  // namespace quedra::selftest

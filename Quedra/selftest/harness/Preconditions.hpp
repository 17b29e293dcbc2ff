// What the environment must offer before the first check runs: an X display with the
// XTest extension, a session bus, and no modifier key held (the paste waits for them to
// be released). Checked up front, so that a run in the wrong place ends with one clear
// line instead of waiting.
#pragma once

namespace quedra::selftest {

// Throws SelfTestFailure naming the first thing missing.
void checkPreconditions();

}  // namespace quedra::selftest

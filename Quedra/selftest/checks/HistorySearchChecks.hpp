// The History page's search (case-insensitive, order kept) and its copy: the exact text
// on the clipboard at every click, feedback, nothing added to History or Stats, and a
// selection that follows the visible list without copying.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkHistorySearch(SelfTestRun& run);

}  // namespace quedra::selftest

// Deleting on the History page: Delete all asks first and Cancel keeps everything; the
// selection moves to the next entry, else the one before; a row's Delete keeps the
// selection and the clipboard; Paste Last follows to the next newest entry and is
// disabled when History is empty; a refused deletion keeps the entry and says so.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkHistoryPageDelete(SelfTestRun& run);

}  // namespace quedra::selftest

// The History file as the store writes and reads it: read back newest first after a
// relaunch, one line of text and metadata per entry, owner-only, a torn line skipped and
// counted, later entries still on lines of their own; and deleting one entry or all of
// them rewrites the file atomically, keeps unreadable lines, leaves no other file, and
// leaves a deleted phrase in no file at all. Refused deletions delete nothing.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkHistoryFile(SelfTestRun& run);
void checkHistoryDelete(SelfTestRun& run);

}  // namespace quedra::selftest

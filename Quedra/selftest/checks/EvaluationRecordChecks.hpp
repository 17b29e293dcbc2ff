// The evaluation mode's records: raw recognition kept apart from the final text, an empty
// result recorded as expected-empty rather than an error, a failed file recorded as an
// error while the run goes on, and each record read back from its JSON line.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkEvaluationRecords(SelfTestRun& run);

}  // namespace quedra::selftest

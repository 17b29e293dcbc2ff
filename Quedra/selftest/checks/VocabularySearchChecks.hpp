// The Vocabulary page's search (phrase or replacement, ignoring case, trimmed, saved
// order) and its two-step delete that a stray click cannot complete; and the Models page's
// memory display: sampled only while a model is loaded or loading and the page is seen,
// always the one measurement source, unavailable shown as such, nothing stale left shown.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkVocabularySearch(SelfTestRun& run);

}  // namespace quedra::selftest

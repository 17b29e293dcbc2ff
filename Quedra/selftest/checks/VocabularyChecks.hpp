// The vocabulary of replacement rules: rules applied by the real normalizer (ignoring
// case, whole words, the longer source first, before the number grammar); edits refused
// at the boundary without a trace; the saved list restored after a restart and mirrored in
// the rule table; rules reaching the pasted text on the completion path, also after an
// engine switch and when an edit lands while a dictation is between transcription and
// normalization; edits and deletions never leaving a stale rule; a failed save, a corrupt
// save and the limits handled without losing what is kept.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkVocabulary(SelfTestRun& run);

}  // namespace quedra::selftest

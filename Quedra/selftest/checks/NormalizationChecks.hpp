// Normalization of transcripts: the library's entry points found in the running program,
// spoken phrases in written form and ordinary words left alone, the layout of lines kept,
// a refused line ending the whole transcript; and the stage on the dictation road: the
// normalized text delivered, unchanged output a success, a failure delivering the raw text
// with a notice and one diagnostic, empty output and a cancelled stage never diagnosed.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkNormalization(SelfTestRun& run);

}  // namespace quedra::selftest

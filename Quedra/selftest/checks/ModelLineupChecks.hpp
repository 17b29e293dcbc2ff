// The models offered: a curated lineup with the default among them, each with guidance
// for the user, and a stored choice that is no longer offered refused without a silent
// substitute.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkModelLineup(SelfTestRun& run);

}  // namespace quedra::selftest

// The Home page: its readiness line and checklist rules on plain state values, the
// microphone action through the permission seam, the try-it area fed by History alone
// (no stored flag, recovered by a reopened controller) with deliveries made while Quedra
// is in front, the What's new notes read from their folder, and the page on screen as it
// follows a controller from nothing set up to ready, and the newest History entry into its
// try-it area.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkHomePage(SelfTestRun& run);

}  // namespace quedra::selftest

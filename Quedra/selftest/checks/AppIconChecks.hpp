// The application's icon as the desktop and an installer take it: the icon set written to
// a scratch folder holds every size at exactly its pixel size, with transparent corners
// and an opaque centre.
#pragma once

namespace quedra::selftest {

struct SelfTestRun;

void checkAppIcon(SelfTestRun& run);

}  // namespace quedra::selftest

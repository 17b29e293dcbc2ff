// The controller the completion-path checks dictated through, for the later checks that
// continue on it; one of their own when a check runs alone. Main thread only.
#pragma once

#include <memory>

#include "Quedra/selftest/harness/TestController.hpp"

namespace quedra::selftest {

struct SelfTestRun;

TestController& completionController(SelfTestRun& run);

}  // namespace quedra::selftest

// A test controller with the real Qt windows: the main window and its pages as a user
// sees them, presented ordering-only outside every display. Main thread only; a
// QApplication must exist.
#pragma once

#include "Quedra/selftest/harness/TestController.hpp"

namespace quedra::selftest {

struct SelfTestRun;

// A TestController whose windows are Qt's. Its main window is closed by the run's
// teardown.
TestController makeWindowController(SelfTestRun& run);

}  // namespace quedra::selftest

/*
 * Holds each test back until the engine exists, and unwinds keys and controller after it.
 */
#include "tests/desktop/DictatingTest.hpp"

#include "tests/desktop/DesktopSession.hpp"
#include "tests/desktop/DictatingController.hpp"

namespace quedra::desktop_testing {

void DictatingTest::SetUpTestSuite() { prepareDictatingUser(); }

void DictatingTest::SetUp() {
  controller = startDictatingController();
  ASSERT_TRUE(spinUntil([&] { return controller->engine != nullptr; })) << controller->status();
}

void DictatingTest::TearDown() {
  // A test that failed midway may have left keys down on the X server, which outlives the
  // controller.
  releaseShortcut();
  controller.reset();
}

bool DictatingTest::finished() const {
  return controller->phase() == Phase::idle && controller->status() != "Transcribing\u2026";
}

}  // namespace quedra::desktop_testing

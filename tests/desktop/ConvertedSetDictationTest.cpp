// One dictation on a model set made by the model converter from a synthetic checkpoint, in
// a desktop session of its own: the set sits in the models folder as the convert command
// leaves it, the application loads it as the Parakeet entry of the lineup, and what it
// hears lands in another application's field. Random weights hear arbitrary words; any
// non-empty transcript shows the set works from end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "tests/desktop/DesktopSession.hpp"
#include "tests/desktop/DictatingTest.hpp"

namespace quedra {
namespace {

using desktop_testing::spinUntil;
using desktop_testing::TestWindow;

namespace fs = std::filesystem;

// Where the converter fixture put the set it converted; unset when the converter's
// interpreter is missing and the fixture was not registered.
const char* convertedDataHome() { return std::getenv("QUEDRA_CONVERTED_DATA_HOME"); }

class ConvertedSetDictationTest : public desktop_testing::DictatingTest {
 protected:
  static void SetUpTestSuite() {
    DictatingTest::SetUpTestSuite();
    if (!convertedDataHome()) return;
    const fs::path models = rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3);
    fs::remove_all(models);
    fs::copy(fs::path(convertedDataHome()) / "Rivulet" / "Models" / models.filename(), models,
             fs::copy_options::recursive);
  }

  // The next suite finds the coded set again.
  static void TearDownTestSuite() {
    fs::remove_all(rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3));
    desktop_testing::prepareDictatingUser();
  }

  void SetUp() override {
    if (!convertedDataHome()) GTEST_SKIP() << "no converted set (the converter's interpreter is missing)";
    ASSERT_NO_FATAL_FAILURE(DictatingTest::SetUp());
    EXPECT_EQ(controller->status(), "Ready \u00B7 Ctrl+Alt+Space to dictate");
  }
};

TEST_F(ConvertedSetDictationTest, WhatTheConvertedSetHearsLandsInTheFocusedField) {
  EXPECT_EQ(controller->loadedModel(), std::string("parakeet-tdt-0.6b-v3"));
  TestWindow window(TestWindow::Focus::field);
  desktop_testing::pressShortcut();
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  desktop_testing::sayHelloWorld(microphone, *controller);
  desktop_testing::releaseShortcut();
  ASSERT_TRUE(spinUntil([&] { return controller->history().entries().size() == 1; })) << controller->status();
  const std::string transcript = controller->history().entries().front().text;
  EXPECT_FALSE(transcript.empty());
  EXPECT_TRUE(spinUntil([&] { return window.fieldText() == transcript; }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
}

}  // namespace
}  // namespace quedra

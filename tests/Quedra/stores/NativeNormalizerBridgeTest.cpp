/*
 * Checks how the bridge finds the library's two entry points by name, keeps them as a pair and
 * probes a line through them. Lookups go through a function that can be replaced, so tests can
 * count them and offer a complete, an absent or a half-present library. A check throws when the
 * pair is missing or the library refuses the line, whereas the warm-up lets no failure out. The
 * last test uses the shared bridge with the library really linked in.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Quedra/stores/NativeNormalizerBridge.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "tests/Quedra/stores/NormalizerTestExports.hpp"

namespace quedra {
namespace {

using testing::exportedWithPrefix;

TEST(NativeNormalizerBridgeTest, LooksSymbolsUpInTheRunningProgram) {
  EXPECT_EQ(NativeNormalizerBridge::lookUpInRunningProgram("quedra_test_present_tp_free_string"),
            reinterpret_cast<void*>(&quedra_test_present_tp_free_string));
  EXPECT_EQ(NativeNormalizerBridge::lookUpInRunningProgram("quedra_test_no_such_symbol"), nullptr);
}

TEST(NativeNormalizerBridgeTest, KeepsBothEntryPointsOrNeitherAndResolvesOnce) {
  const struct {
    const char* prefix;
    bool present;
    int lookups;
  } cases[] = {
      {"quedra_test_present_", true, 2},
      {"quedra_test_missing_", false, 1},  // no sentence entry point: nothing more is looked up
      {"quedra_test_half_", false, 2},     // a sentence entry point without its release
  };
  for (const auto& c : cases) {
    int lookups = 0;
    // The counter sits in the lookup function itself, so it counts searches for a symbol and not
    // uses of the bridge.
    NativeNormalizerBridge bridge([&](const char* name) {
      ++lookups;
      return exportedWithPrefix(c.prefix)(name);
    });
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bridge.resolved().has_value(), c.present) << c.prefix;
      if (c.present) {
        EXPECT_NO_THROW(bridge.check("line"));
      } else {
        EXPECT_THROW(bridge.check("line"), NormalizationFailure);
      }
    }
    // Each bridge was asked six times, three times for its pair and three times to check a line.
    // The counts of 2, 1 and 2 show that failed searches are remembered as well as successful
    // ones.
    EXPECT_EQ(lookups, c.lookups) << c.prefix;
  }
}

TEST(NativeNormalizerBridgeTest, CheckReleasesEveryAnswerAndFailsWhenThereIsNone) {
  testing::resetExportedCalls();
  NativeNormalizerBridge bridge(exportedWithPrefix("quedra_test_present_"));
  bridge.check("fine");
  try {
    bridge.check("please REFUSE this");
    FAIL() << "expected a failure";
  } catch (const NormalizationFailure& failure) {
    EXPECT_EQ(failure, NormalizationFailure::nativeUnavailable());
    EXPECT_STREQ(failure.name(), "nativeUnavailable");
  }
  EXPECT_EQ(testing::exportedCalls().probed, (std::vector<std::string>{"fine", "please REFUSE this"}));
  // Two lines were probed but one answer released: the refused line gave no answer, so there was
  // nothing to hand back.
  EXPECT_EQ(testing::exportedCalls().released, 1);
}

// The warm-up reaches the library once, and an absent or refusing library never throws
// out of the model loader's thread.
TEST(NativeNormalizerBridgeTest, WarmUpProbesOnceAndSwallowsFailures) {
  for (const char* prefix : {"quedra_test_present_", "quedra_test_missing_"}) {
    testing::resetExportedCalls();
    NativeNormalizerBridge bridge(exportedWithPrefix(prefix));
    EXPECT_NO_THROW(bridge.warmUp()) << prefix;
    const bool present = std::strcmp(prefix, "quedra_test_present_") == 0;
    // With the entry points missing, the warm-up ends before any probe, so both counts stay at 0.
    EXPECT_EQ(testing::exportedCalls().probed.size(), present ? 1u : 0u) << prefix;
    EXPECT_EQ(testing::exportedCalls().released, present ? 1 : 0) << prefix;
  }
}

TEST(NativeNormalizerBridgeTest, TheSharedBridgeFindsTheLinkedLibrary) {
  ASSERT_TRUE(NativeNormalizerBridge::shared().resolved());
  EXPECT_NO_THROW(NativeNormalizerBridge::shared().check("twenty five"));
  EXPECT_THROW(NativeNormalizerBridge::shared().check("not \xff UTF-8"), NormalizationFailure);
}

}  // namespace
}  // namespace quedra

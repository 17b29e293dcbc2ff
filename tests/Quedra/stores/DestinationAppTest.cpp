/*
 * Checks that a destination app needs a non-empty bundle identifier, that a missing name becomes
 * an empty one, and that surrounding spaces are kept.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/DestinationApp.hpp"

namespace quedra {
namespace {

TEST(DestinationAppTest, NeedsANonEmptyBundleIdentifier) {
  EXPECT_FALSE(DestinationApp::make(std::nullopt, "Notes"));
  EXPECT_FALSE(DestinationApp::make("", "Notes"));
  EXPECT_EQ(DestinationApp::make("org.example.Notes", std::nullopt),
            (DestinationApp{"org.example.Notes", ""}));
  EXPECT_EQ(DestinationApp::make(" id ", " Notes "), (DestinationApp{" id ", " Notes "}));
}

}  // namespace
}  // namespace quedra

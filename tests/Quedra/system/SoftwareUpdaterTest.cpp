/*
 * Checks when a bundle counts as set up for updates, which update is remembered as pending, and
 * that no updater object is made here even for a complete bundle. The configuration tests hand
 * isConfigured plain dictionaries, or one that infoDictionary builds from a BundleInfo. The
 * session test drives a single updater by hand through check, show and end, in that order.
 */
#include <gtest/gtest.h>

#include "Quedra/system/SoftwareUpdater.hpp"
#include "platform/core/BundleInfo.hpp"

namespace quedra {
namespace {

TEST(SoftwareUpdaterTest, OnlyAnHttpsFeedWithAPublicKeyConfiguresUpdates) {
  using Dictionary = platform::DefaultsDictionary;
  const std::string feed = SoftwareUpdater::kFeedURLKey, key = SoftwareUpdater::kPublicKeyKey;
  // The rows that must fail cover a missing dictionary, a missing, empty or mistyped key, and a
  // feed that is mistyped, relative, has a space in its host or lacks a lowercase https scheme.
  struct Case {
    std::optional<Dictionary> info;
    bool configured;
  } cases[] = {
      {std::nullopt, false},
      {Dictionary{}, false},
      {Dictionary{{key, "pk"}}, false},
      {Dictionary{{feed, "http://example.test/feed.xml"}, {key, "pk"}}, false},
      {Dictionary{{feed, "HTTPS://example.test/feed.xml"}, {key, "pk"}}, false},
      {Dictionary{{feed, "https://exa mple.test/"}, {key, "pk"}}, false},
      {Dictionary{{feed, "feed.xml"}, {key, "pk"}}, false},
      {Dictionary{{feed, true}, {key, "pk"}}, false},
      {Dictionary{{feed, "https://example.test/feed.xml"}}, false},
      {Dictionary{{feed, "https://example.test/feed.xml"}, {key, ""}}, false},
      {Dictionary{{feed, "https://example.test/feed.xml"}, {key, 7}}, false},
      {Dictionary{{feed, "https://example.test/feed.xml"}, {key, "pk"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(SoftwareUpdater::isConfigured(c.info), c.configured);
}

TEST(SoftwareUpdaterTest, OnlyAScheduledCheckRemembersItsVersionUntilTheSessionEnds) {
  int checks = 0;
  SoftwareUpdater updater([&] { ++checks; });
  EXPECT_TRUE(updater.supportsGentleScheduledUpdateReminders());
  updater.checkForUpdates();
  updater.willShowUpdate("2.0", /*userInitiated=*/true);
  EXPECT_EQ(updater.pendingUpdateVersion(), std::nullopt);
  updater.willShowUpdate("2.1", /*userInitiated=*/false);
  EXPECT_EQ(updater.pendingUpdateVersion(), "2.1");
  updater.didEndUpdateSession();
  EXPECT_EQ(updater.pendingUpdateVersion(), std::nullopt);
  // Showing an update and ending the session never ran the callback; the one count comes from
  // checkForUpdates.
  EXPECT_EQ(checks, 1);
}

TEST(SoftwareUpdaterTest, WithoutAnUpdateFrameworkNoUpdaterIsMade) {
  platform::BundleInfo info;
  EXPECT_EQ(SoftwareUpdater::makeIfConfigured(info), nullptr);
  info.updateFeedURL = "https://example.test/feed.xml";
  info.updateSigningKey = "pk";
  // With the configuration known to be complete, the null below cannot come from a missing feed or
  // key.
  EXPECT_TRUE(SoftwareUpdater::isConfigured(SoftwareUpdater::infoDictionary(info)));
  EXPECT_EQ(SoftwareUpdater::makeIfConfigured(info), nullptr);
}

}  // namespace
}  // namespace quedra

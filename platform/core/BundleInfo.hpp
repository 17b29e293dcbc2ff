// What the application knows about its own build, in place of the bundle's Info.plist.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct BundleInfo {
  // Info.plist keys whose values `value()` serves.
  static constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";
  static constexpr std::string_view kBuildRevisionKey = "QuedraBuildRevision";

  std::optional<std::string> shortVersion;
  // The git revision the build came from; absent outside a checkout.
  std::optional<std::string> buildRevision;
  // The software-update feed and its signing key; absent unless a build names them.
  std::optional<std::string> updateFeedURL;
  std::optional<std::string> updateSigningKey;
  // Folder of bundled resources ("ReleaseNotes", icons); absent when not found.
  std::optional<std::filesystem::path> resourceDirectory;

  // The value stored under an Info.plist key, when it is one of the keys above.
  std::optional<std::string> value(std::string_view key) const;

  // The running application's information. Thread-safe; returns a copy.
  static BundleInfo main();
  // Replaces what `main()` returns (tests); nullopt restores the built-in information.
  static void overrideMain(std::optional<BundleInfo> info);
};

}  // namespace platform

// The hook between the application and a software-update framework: whether the bundle
// information configures updates, the user-initiated check, and the version of an update
// that a scheduled check is offering. Main thread only.
//
// This build carries no update framework for Linux, so `makeIfConfigured` never creates
// an updater and the status menu shows no update item; the hook and its tests stand ready
// for a framework's driver.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/system/Updater.hpp"
#include "platform/core/DefaultsValue.hpp"

namespace platform {
struct BundleInfo;
}

namespace quedra {

class SoftwareUpdater final : public Updater {
 public:
  // The bundle-information keys of the update feed URL and the update-signing public key.
  static constexpr const char* kFeedURLKey = "QuedraUpdateFeedURL";
  static constexpr const char* kPublicKeyKey = "QuedraUpdatePublicKey";

  // True when `info` is present and not empty, holds the feed key with a text that parses
  // as a URL whose scheme is exactly "https", and holds a non-empty public-key text.
  static bool isConfigured(const std::optional<platform::DefaultsDictionary>& info);
  // The bundle information as such a dictionary (absent entries left out).
  static platform::DefaultsDictionary infoDictionary(const platform::BundleInfo& info);
  // nullptr: see the note above.
  static std::unique_ptr<Updater> makeIfConfigured(const platform::BundleInfo& info);

  // `check` is the framework's user-initiated check.
  explicit SoftwareUpdater(std::function<void()> check) : check_(std::move(check)) {}

  std::optional<std::string> pendingUpdateVersion() const override { return pending_; }
  void checkForUpdates() override;

  // The framework's user-driver hooks.
  bool supportsGentleScheduledUpdateReminders() const { return true; }
  // Before the framework shows an update: a scheduled check remembers its display version.
  void willShowUpdate(const std::string& displayVersion, bool userInitiated);
  void didEndUpdateSession() { pending_.reset(); }

 private:
  std::function<void()> check_;
  std::optional<std::string> pending_;
};

// True when `text` parses as a URL (RFC 3986 characters, well-formed percent escapes);
// `scheme` receives its scheme when it has one.
bool parseURL(const std::string& text, std::optional<std::string>* scheme);

}  // namespace quedra

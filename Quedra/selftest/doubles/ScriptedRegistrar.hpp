// The shortcut registrar without the X server: a shortcut listed in `failures` fails with
// its status code (HotKeyError::kExists reads as held by another application, any other
// code as "could not be turned on") and leaves the active one as it was; any other
// registration succeeds and becomes `active`. Every call is counted. Main thread only.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/shortcuts/ShortcutRegistrar.hpp"

namespace quedra::selftest {

class ScriptedRegistrar final : public ShortcutRegistrar {
 public:
  void registerShortcut(const Shortcut& shortcut) override {
    ++registrations;
    for (const auto& [failing, code] : failures)
      if (failing == shortcut) throw HotKeyError(code);
    active = shortcut;
  }

  // Makes `shortcut` fail with `code` from now on (replacing the code it had).
  void fail(const Shortcut& shortcut, int code) {
    for (auto& [failing, listed] : failures)
      if (failing == shortcut) {
        listed = code;
        return;
      }
    failures.emplace_back(shortcut, code);
  }

  std::vector<std::pair<Shortcut, int>> failures;
  std::optional<Shortcut> active;
  int registrations = 0;
};

}  // namespace quedra::selftest

// The shortcut registrar without the X server: shortcuts listed in `taken` fail as held
// by another application; any other registration succeeds and becomes `active`. Main
// thread only.
#pragma once

#include <optional>
#include <vector>

#include "Quedra/shortcuts/HotKeyError.hpp"
#include "Quedra/shortcuts/ShortcutRegistrar.hpp"

namespace quedra::selftest {

class ScriptedRegistrar final : public ShortcutRegistrar {
 public:
  void registerShortcut(const Shortcut& shortcut) override {
    ++registrations;
    for (const auto& held : taken)
      if (held == shortcut) throw HotKeyError(HotKeyError::kExists);
    active = shortcut;
  }

  std::vector<Shortcut> taken;
  std::optional<Shortcut> active;
  int registrations = 0;
};

}  // namespace quedra::selftest

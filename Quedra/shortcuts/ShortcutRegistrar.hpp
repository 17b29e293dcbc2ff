// Registers the global shortcut. Main thread only.
#pragma once

#include "Quedra/shortcuts/Shortcut.hpp"

namespace quedra {

class ShortcutRegistrar {
 public:
  virtual ~ShortcutRegistrar() = default;
  // Makes `shortcut` the registered shortcut. Throws (a HotKeyError in production) when it
  // cannot be registered; the previous registration then stays in force.
  virtual void registerShortcut(const Shortcut& shortcut) = 0;
};

}  // namespace quedra

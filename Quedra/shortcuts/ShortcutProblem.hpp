// A failed shortcut registration: the shortcut that failed, the one that still works (if
// any) and whether another registration holds the combination.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "Quedra/shortcuts/Shortcut.hpp"

namespace quedra {

struct ShortcutProblem {
  Shortcut failed;
  std::optional<Shortcut> kept;
  bool inUse = false;

  // `inUse` is true exactly for a HotKeyError with the code HotKeyError::kExists.
  static ShortcutProblem make(Shortcut failed, std::optional<Shortcut> kept, const std::exception& error);

  // With the labels in the desktop's words: "Super+K is in use by another app · Alt+Space
  // still works", "Ctrl+Alt+D could not be turned on".
  std::string message() const;

  friend bool operator==(const ShortcutProblem&, const ShortcutProblem&) = default;
};

}  // namespace quedra

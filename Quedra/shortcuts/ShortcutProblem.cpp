/*
 * Sorts a registration failure into taken or otherwise unavailable and words it for the user.
 */
#include "Quedra/shortcuts/ShortcutProblem.hpp"

#include <cstring>

#include "Quedra/shortcuts/HotKeyError.hpp"

namespace quedra {

ShortcutProblem ShortcutProblem::make(Shortcut failed, std::optional<Shortcut> kept,
                                      const std::exception& error) {
  // Null for another exception type, which then reads as "could not be turned on".
  const auto* hotKeyError = dynamic_cast<const HotKeyError*>(&error);
  const bool inUse = hotKeyError && std::strcmp(hotKeyError->domain(), HotKeyError::kDomain) == 0 &&
                     hotKeyError->code() == HotKeyError::kExists;
  return {std::move(failed), std::move(kept), inUse};
}

std::string ShortcutProblem::message() const {
  std::string text =
      failed.displayLabel() + (inUse ? " is in use by another app" : " could not be turned on");
  // Without a kept shortcut the message ends after the reason.
  if (kept) text += " \u00B7 " + kept->displayLabel() + " still works";
  return text;
}

}  // namespace quedra

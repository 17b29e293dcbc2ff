// The application that would receive a paste: the frontmost other application, its
// focused element and window as the accessibility bus reports them, whether a paste there
// would land in a text input, and the keys that paste there. A plain value; `capture` runs
// on the main thread (the accessibility library's), the rules anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Quedra/delivery/PasteKeys.hpp"
#include "platform/desktop/FocusedElement.hpp"
#include "platform/desktop/FrontmostWindow.hpp"

namespace quedra {

struct PasteTarget {
  // What a paste attempt came to.
  enum class Outcome {
    sent,               // the paste keys were sent
    permissionMissing,  // the X server takes no synthesized keys (no XTest)
    modifiersHeld,      // modifier keys were still down when the wait ended
    unavailable,        // no eligible target, or the keys could not be sent
  };

  std::int32_t pid = 0;                                             // 0 when the window names no process
  std::optional<platform::desktop::AccessibleDescription> element;  // the focused element
  bool hasFocusedWindow = false;
  bool isEligible = false;
  // The X window the keys go to: they are sent only while it is still the frontmost one.
  std::uint32_t window = 0;
  PasteKeys keys;

  // The frontmost application unless it is this process, with its focused element read
  // through the accessibility bus (0.2 s per call at most). nullopt when there is no
  // frontmost window or it is this process's.
  static std::optional<PasteTarget> capture();

  // The target in the frontmost window `front` for what the accessibility bus reported.
  // Most applications on this desktop are not on the bus: for them, as for one that
  // reports no focused element, the window decides, and holding the keyboard focus counts
  // as a text input. A found element must be eligible and its window focused. A lookup
  // that failed (no answer in time) is not eligible.
  static PasteTarget make(const platform::desktop::FrontmostWindow& front,
                          const platform::desktop::FocusedElement& focus);

  static bool checkEligibility(const std::optional<platform::desktop::AccessibleDescription>& element);

  // The rules, first match wins: no role (or a blank one) is not eligible; a rejected role
  // never is, even with a caret; an accepted role or subrole is; then a caret or selection;
  // then role descriptions naming a text entry area, text field or search field.
  static bool isInputEligible(const std::optional<std::string>& role,
                              const std::optional<std::string>& subrole,
                              const std::optional<std::string>& roleDescription,
                              bool hasInsertionOrSelection);
};

}  // namespace quedra

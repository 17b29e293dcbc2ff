// The focused element of another application, read through the accessibility bus
// (AT-SPI2) and described in the Accessibility vocabulary the paste rules use: roles
// named "AXTextField", "AXButton", ...
//
// Main thread only (the accessibility library is not thread-safe). Every call waits for
// the application at most the given time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop {

struct AccessibleDescription {
  // The role in the Accessibility vocabulary ("AXTextField"); for roles without an
  // equivalent, the accessibility bus's own role name ("spin button").
  std::optional<std::string> role;
  // The accessibility bus has no subroles; always absent.
  std::optional<std::string> subrole;
  // The role as the application names it for people ("text", "push button").
  std::optional<std::string> roleDescription;
  // The element reports a caret or a selected range of text.
  bool hasInsertionOrSelection = false;
  // The last few characters before the caret (before the selection, when there is one),
  // empty at the start of the text; nullopt when the element does not expose its text.
  std::optional<std::string> textBeforeCaret;

  friend bool operator==(const AccessibleDescription&, const AccessibleDescription&) = default;
};

struct FocusedElement {
  enum class Lookup {
    found,     // `element` describes the focused element
    noValue,   // the application answers but reports no focused element
    notOnBus,  // the application is not on the accessibility bus, or there is no bus
    failed,    // the application did not answer in time, or answered with an error
  };
  Lookup lookup = Lookup::failed;
  std::optional<AccessibleDescription> element;
  // The application has an active (focused) window.
  bool hasFocusedWindow = false;
};

// The focused element and window of the application whose process is `pid`.
FocusedElement focusedElementOfProcess(pid_t pid, double timeoutSeconds);

// The Accessibility role for an element the accessibility bus calls `atspiRoleName`
// ("entry", "push button"); an editable combo box is a combo box, any other one a pop-up
// button; a single-line text is a text field, any other one a text area. Roles without an
// equivalent keep their own name.
std::string accessibilityRole(std::string_view atspiRoleName, bool editable, bool singleLine);

}  // namespace platform::desktop

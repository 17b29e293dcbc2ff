/*
 * Decides whether the window in front can take a paste and records what delivery needs to know
 * about it. capture() gathers the window and its focused accessible element, make() combines the
 * two without querying the desktop, and isInputEligible() judges the element by its roles. Where
 * the lookup yields no element to judge, the window's focus decides instead.
 */
#include "Quedra/delivery/PasteTarget.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/core/Unicode.hpp"
#include "platform/desktop/FrontmostWindow.hpp"

namespace quedra {
namespace {

using platform::desktop::FocusedElement;

constexpr double kMessagingTimeoutSeconds = 0.2;

constexpr std::array<std::string_view, 31> kRejectedRoles{"AXStaticText",     "AXButton",
                                                          "AXPopUpButton",    "AXRadioButton",
                                                          "AXCheckBox",       "AXSlider",
                                                          "AXTabGroup",       "AXTab",
                                                          "AXMenu",           "AXMenuBar",
                                                          "AXMenuItem",       "AXScrollBar",
                                                          "AXImage",          "AXProgressIndicator",
                                                          "AXToolbar",        "AXColorWell",
                                                          "AXDrawer",         "AXSheet",
                                                          "AXDialog",         "AXDesktop",
                                                          "AXCloseButton",    "AXZoomButton",
                                                          "AXMinimizeButton", "AXGrowArea",
                                                          "AXTable",          "AXOutline",
                                                          "AXList",           "AXBrowser",
                                                          "AXSplitter",       "AXWindow",
                                                          "AXApplication"};
constexpr std::array<std::string_view, 4> kAcceptedRoles{"AXTextField", "AXTextArea", "AXComboBox",
                                                         "AXSearchField"};
constexpr std::array<std::string_view, 2> kAcceptedSubroles{"AXSearchField", "AXStandardText"};
// The array size must match the number of entries: a slot left over would be an empty string,
// which find() matches in every description, so every element that got that far would be accepted.
constexpr std::array<std::string_view, 3> kAcceptedRoleWords{"text entry area", "text field", "search field"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<PasteTarget> PasteTarget::capture() {
  const auto front = platform::desktop::frontmostWindow();
  // An empty pid compares unequal to a process id, so a window that names no process passes this
  // test.
  if (!front || front->pid == ::getpid()) return std::nullopt;
  // A window that names no process cannot be on the accessibility bus either.
  FocusedElement focus;
  // Holds only when the window has no pid; otherwise the lookup below replaces the whole value.
  focus.lookup = FocusedElement::Lookup::notOnBus;
  if (front->pid) focus = platform::desktop::focusedElementOfProcess(*front->pid, kMessagingTimeoutSeconds);
  return make(*front, focus);
}

PasteTarget PasteTarget::make(const platform::desktop::FrontmostWindow& front, const FocusedElement& focus) {
  PasteTarget target;
  target.pid = front.pid.value_or(0);
  target.window = front.window;
  target.keys = PasteKeys::forWindowClass(front.instanceName, front.className);
  target.element = focus.element;
  // Either source is enough here, so a window unknown to the accessibility bus still counts as
  // focused when it has the input focus.
  target.hasFocusedWindow = focus.hasFocusedWindow || front.hasInputFocus;
  switch (focus.lookup) {
    case FocusedElement::Lookup::noValue:
    case FocusedElement::Lookup::notOnBus:
      // There is no role to judge in these two cases, so a focused window is enough. This lets
      // applications off the accessibility bus receive a paste.
      target.isEligible = target.hasFocusedWindow;
      break;
    case FocusedElement::Lookup::found:
      // An element was found, so the test is stricter: the lookup itself must report a focused
      // window, and front.hasInputFocus cannot stand in for it.
      target.isEligible = focus.element && focus.hasFocusedWindow && checkEligibility(focus.element);
      break;
    case FocusedElement::Lookup::failed:
      // A lookup that failed says nothing about the field, so the target is refused even when its
      // window has the focus.
      target.isEligible = false;
      break;
  }
  return target;
}

bool PasteTarget::checkEligibility(const std::optional<platform::desktop::AccessibleDescription>& element) {
  if (!element) return false;
  return isInputEligible(element->role, element->subrole, element->roleDescription,
                         element->hasInsertionOrSelection);
}

bool PasteTarget::isInputEligible(const std::optional<std::string>& role,
                                  const std::optional<std::string>& subrole,
                                  const std::optional<std::string>& roleDescription,
                                  bool hasInsertionOrSelection) {
  if (!role) return false;
  // The role is trimmed before it is compared, but the subrole below is matched exactly as it
  // stands.
  const std::string_view trimmed = platform::unicode::trimWhitespace(*role);
  if (trimmed.empty()) return false;
  // Rejection has to come before the accepting tests: an "AXTable" with a selection would
  // otherwise pass as input because of hasInsertionOrSelection.
  if (contains(kRejectedRoles, trimmed)) return false;
  if (contains(kAcceptedRoles, trimmed)) return true;
  // From here on the role is in neither list, and weaker signs decide. A role "AXGroup" with the
  // subrole "AXStandardText" is accepted, for example.
  if (subrole && contains(kAcceptedSubroles, *subrole)) return true;
  if (hasInsertionOrSelection) return true;
  if (!roleDescription) return false;
  // The accepted phrases are lower case and may stand anywhere in the description, so "Main Search
  // Field" passes through "search field".
  const std::string lowered = platform::unicode::toLower(*roleDescription);
  return std::any_of(kAcceptedRoleWords.begin(), kAcceptedRoleWords.end(),
                     [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

}  // namespace quedra

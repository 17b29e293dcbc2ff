/*
 * Runs two tables of cases through the shortcut and paste rules: key presses go to Shortcut::from,
 * and accessibility attributes go to PasteTarget::isInputEligible. Each row holds its input next
 * to the expected answer, so a new rule is covered by adding a row. A shortcut that comes out
 * valid is also written to JSON and read back. The pass lines follow the loops, so they are
 * reported only after the whole table has held.
 */
#include "Quedra/selftest/checks/ShortcutChecks.hpp"

#include <X11/keysym.h>

#include <optional>
#include <string>

#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"

namespace quedra::selftest {
namespace {

namespace mods = key_modifiers;

struct KeyCase {
  std::uint32_t modifierFlags;
  std::uint32_t keysym;
  std::optional<std::string> displayLabel;  // nullopt: no shortcut
};

// The label does not follow the order in which the flags are written: Command, Shift and Control
// with K must read "Ctrl+Shift+Super+K". kOption is labelled Alt and kCommand is labelled Super.
const KeyCase kKeyCases[] = {
    {0, XK_d, std::nullopt},             // no modifier
    {mods::kShift, XK_d, std::nullopt},  // Shift alone
    {mods::kControl | mods::kOption, XK_space, "Ctrl+Alt+Space"},
    {mods::kOption, XK_space, "Alt+Space"},
    {mods::kCommand | mods::kShift | mods::kControl, XK_k, "Ctrl+Shift+Super+K"},  // fixed order
    {mods::kControl, XK_F5, "Ctrl+F5"},
};

// An absent attribute and an empty one are different inputs: nullopt means the element reports
// none, while "" is a role that is present but empty.
struct EligibilityCase {
  std::optional<std::string> role, subrole, description;
  bool caret;  // an insertion point or a selection
  bool eligible;
  const char* message;
};

constexpr auto none = std::nullopt;

// Several roles appear both with and without a caret. For AXGroup, AXScrollArea and AXWebArea the
// caret decides the answer; AXButton, AXWindow and AXStaticText stay ineligible either way.
const EligibilityCase kEligibilityCases[] = {
    {"AXTextField", none, none, false, true, "AXTextField is eligible"},
    {"AXTextArea", none, none, false, true, "AXTextArea is eligible"},
    {"AXComboBox", none, none, false, true, "AXComboBox is eligible"},
    {"AXGroup", "AXSearchField", none, false, true, "AXSearchField subrole is eligible"},
    {"AXScrollArea", none, none, true, true, "Custom input with insertion/selection is eligible"},
    {"AXGroup", none, none, true, true, "Custom group with insertion/selection is eligible"},
    {"AXWebArea", none, none, true, true, "Web area with insertion/selection is eligible"},
    {"AXGenericElement", none, "text entry area", false, true,
     "Generic element with text entry area description is eligible"},
    {"AXButton", none, none, false, false, "AXButton is non-input surface"},
    {"AXButton", none, none, true, false, "AXButton with attributes is non-input surface"},
    {"AXSlider", none, none, false, false, "AXSlider is non-input surface"},
    {"AXToolbar", none, none, false, false, "AXToolbar is non-input surface"},
    {"AXWindow", none, none, false, false, "AXWindow background is non-input surface"},
    {"AXWindow", none, none, true, false, "AXWindow with attributes is non-input surface"},
    {"AXStaticText", none, none, false, false, "AXStaticText is non-input surface"},
    {"AXStaticText", none, none, true, false, "AXStaticText with text attributes is non-input surface"},
    {"AXWebArea", none, "HTML Content", false, false,
     "AXWebArea HTML Content without caret is non-input surface"},
    {"AXWebArea", none, none, false, false,
     "AXWebArea alone without insertion/selection is non-input surface"},
    {"", none, none, false, false, "Empty role is not eligible"},
    {"AXGroup", none, none, false, false, "Generic group without insertion/selection is not eligible"},
    {"AXScrollArea", none, none, false, false,
     "Generic scroll area without insertion/selection is not eligible"},
    {"AXUnknownCustom", none, none, false, false, "Unknown role without insertion/selection is not eligible"},
    // Beyond the table: white space is no role, and no role at all is never eligible.
    {"  ", none, none, true, false, "A blank role is not eligible, even with a caret"},
    {none, none, none, true, false, "An element without a role is not eligible, even with a caret"},
};

// The quotes keep an empty text, shown as '', apart from an absent one, shown as none.
std::string shown(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "none"; }

}  // namespace

void checkShortcuts(SelfTestRun& run) {
  for (const auto& keyCase : kKeyCases) {
    const auto shortcut = Shortcut::from({keyCase.modifierFlags, keyCase.keysym});
    // Keeping the label optional lets one comparison cover both outcomes: for Shift with D both
    // sides are nullopt and compare equal.
    const auto label = shortcut ? std::optional(shortcut->displayLabel()) : std::nullopt;
    expect(label == keyCase.displayLabel,
           "The key press must make the shortcut " + shown(keyCase.displayLabel) + got(label));
    if (!shortcut) continue;
    // fromJSON gives an optional, so a refusal compares unequal to the valid shortcut and fails
    // here too.
    expect(Shortcut::fromJSON(shortcut->json()) == shortcut,
           "A stored shortcut must read back the same" + got(shortcut->json()));
  }
  expect(Shortcut::defaultShortcut().displayLabel() == "Ctrl+Alt+Space",
         "The default shortcut must be Ctrl+Alt+Space" + got(Shortcut::defaultShortcut().displayLabel()));
  // The text is well-formed JSON, so the refusal has to come from the absent members and not from
  // the syntax.
  expect(!Shortcut::fromJSON("{\"key\":49}"),
         "A stored shortcut without modifiers and label must be refused");
  run.pass("shortcut validation, modifier mapping, default Ctrl+Alt+Space, persistence");
}

void checkInsertionEligibility(SelfTestRun& run) {
  for (const auto& c : kEligibilityCases)
    expect(PasteTarget::isInputEligible(c.role, c.subrole, c.description, c.caret) == c.eligible, c.message);
  run.pass("affirmative insertion eligibility and non-input rejection");
  run.pass("capture-time window/element decision");
}

}  // namespace quedra::selftest

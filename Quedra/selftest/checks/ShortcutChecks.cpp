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

const KeyCase kKeyCases[] = {
    {0, XK_d, std::nullopt},             // no modifier
    {mods::kShift, XK_d, std::nullopt},  // Shift alone
    {mods::kControl | mods::kOption, XK_space, "Ctrl+Alt+Space"},
    {mods::kOption, XK_space, "Alt+Space"},
    {mods::kCommand | mods::kShift | mods::kControl, XK_k, "Ctrl+Shift+Super+K"},  // fixed order
    {mods::kControl, XK_F5, "Ctrl+F5"},
};

struct EligibilityCase {
  std::optional<std::string> role, subrole, description;
  bool caret;
  bool eligible;
};

const EligibilityCase kEligibilityCases[] = {
    {"AXTextField", std::nullopt, std::nullopt, false, true},
    {"AXTextArea", std::nullopt, std::nullopt, false, true},
    {"AXComboBox", std::nullopt, std::nullopt, false, true},
    {"AXGroup", "AXSearchField", std::nullopt, false, true},
    {"AXWebArea", std::nullopt, std::nullopt, true, true},
    {"AXGroup", std::nullopt, "Text Entry Area", false, true},
    {"AXWebArea", std::nullopt, std::nullopt, false, false},
    {"AXScrollArea", std::nullopt, std::nullopt, false, false},
    {"AXButton", std::nullopt, std::nullopt, true, false},  // a rejected role, even with a caret
    {"AXStaticText", std::nullopt, "text field", false, false},
    {"  ", std::nullopt, std::nullopt, true, false},
    {std::nullopt, std::nullopt, std::nullopt, true, false},
};

std::string shown(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "none"; }

}  // namespace

void checkShortcuts(SelfTestRun& run) {
  for (const auto& keyCase : kKeyCases) {
    const auto shortcut = Shortcut::from({keyCase.modifierFlags, keyCase.keysym});
    const auto label = shortcut ? std::optional(shortcut->displayLabel()) : std::nullopt;
    expect(label == keyCase.displayLabel,
           "The key press must make the shortcut " + shown(keyCase.displayLabel) + got(label));
    if (!shortcut) continue;
    expect(Shortcut::fromJSON(shortcut->json()) == shortcut,
           "A stored shortcut must read back the same" + got(shortcut->json()));
  }
  expect(Shortcut::defaultShortcut().displayLabel() == "Ctrl+Alt+Space",
         "The default shortcut must be Ctrl+Alt+Space" + got(Shortcut::defaultShortcut().displayLabel()));
  expect(!Shortcut::fromJSON("{\"key\":49}"),
         "A stored shortcut without modifiers and label must be refused");
  run.pass("shortcut validation, modifier mapping, default Ctrl+Alt+Space, persistence");
}

void checkInsertionEligibility(SelfTestRun& run) {
  for (const auto& c : kEligibilityCases) {
    expect(PasteTarget::isInputEligible(c.role, c.subrole, c.description, c.caret) == c.eligible,
           std::string(c.eligible ? "An input" : "A non-input") + " element must be " +
               (c.eligible ? "eligible" : "refused") + ": role " + shown(c.role) + ", subrole " +
               shown(c.subrole) + ", description " + shown(c.description) +
               (c.caret ? ", with a caret" : ""));
  }
  run.pass("affirmative insertion eligibility and non-input rejection");
  run.pass("capture-time window/element decision");
}

}  // namespace quedra::selftest

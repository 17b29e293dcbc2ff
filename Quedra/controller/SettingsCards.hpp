// The Settings page's rules without widgets: the texts and enabled states of its cards,
// the microphone picker's selection, and what a key captured for a new shortcut does.
// Main thread only (the functions that take the Controller change it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"

namespace quedra {

class Controller;

namespace settings_cards {

// The seven fixed paste rules, in the order the Paste card lists them.
const std::vector<std::string>& pasteRules();
// "Press shortcut…" while capturing, else the shortcut's label.
std::string shortcutButtonTitle(bool capturing, const Shortcut& shortcut);
// The shortcut buttons work only while no dictation or model load runs.
bool shortcutButtonsEnabled(ControllerPhase phase);
// Whether the X server takes the paste keystroke (its XTest extension), and what that means.
std::string accessibilityLine(bool trusted);
// On while start at login is on or waits for approval.
bool launchAtLoginSwitchOn(LaunchAtLoginState state);

// The index of the first option whose unique id equals the choice's (two system defaults
// count as equal); nullopt when none has it.
std::optional<std::size_t> selectedOption(const std::vector<MicrophoneChoice::Option>& options,
                                          const MicrophoneChoice& choice);

// What a key pressed during shortcut capture does: Escape (with any modifiers) ends
// capture; a key that makes a shortcut is handed to `setShortcut`; any other key changes
// nothing.
void handleCapturedKey(Controller& controller, const ShortcutKeyEvent& event);

}  // namespace settings_cards
}  // namespace quedra

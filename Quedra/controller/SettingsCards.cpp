/*
 * Holds the settings page's decisions apart from its widgets: fixed texts, labels and switch
 * states worked out from plain values, and the handling of a key pressed during shortcut capture.
 * Only that last part changes anything, through the controller it is given.
 */
#include "Quedra/controller/SettingsCards.hpp"

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/GlobalShortcut.hpp"

namespace quedra::settings_cards {
namespace {

constexpr std::uint32_t kKeysymEscape = 0xff1b;

}  // namespace

const std::vector<std::string>& pasteRules() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<std::string> rules{
      "The result is always copied to the clipboard.",
      "Paste goes into the text field focused when transcription completes.",
      "Windows that show the accessibility bus no focused text field (many editors and chat windows) "
      "still get the paste keys; they may land beside the text.",
      "If the focus is on something that takes no text, no window has the focus, or the accessibility bus "
      "does not answer, press Ctrl+V yourself.",
      "Quedra never presses Return or submits your prompt.",
      "Terminals get the keys they paste with: Shift+Insert in xterm and rxvt, Ctrl+Shift+V in the others.",
      "Control characters are taken out of the text before it is copied or pasted.",
  };
  return rules;
}

std::string shortcutButtonTitle(bool capturing, const Shortcut& shortcut) {
  return capturing ? "Press shortcut\u2026" : shortcut.displayLabel();
}

bool shortcutButtonsEnabled(ControllerPhase phase) { return phase == ControllerPhase::idle; }

std::string accessibilityLine(bool trusted) {
  return trusted ? "The X server accepts Quedra\u2019s Ctrl+V (XTEST)"
                 : "The X server has no XTEST extension: Quedra copies, you press Ctrl+V";
}

// Every state but off shows the switch on, not just a plain "on" state.
bool launchAtLoginSwitchOn(LaunchAtLoginState state) { return state != LaunchAtLoginState::off; }

std::optional<std::size_t> selectedOption(const std::vector<MicrophoneChoice::Option>& options,
                                          const MicrophoneChoice& choice) {
  // Options are compared by unique ID alone, and the first match wins; a choice missing from the
  // list gives nullopt, not index 0.
  for (std::size_t index = 0; index < options.size(); ++index)
    if (options[index].choice.uniqueID() == choice.uniqueID()) return index;
  return std::nullopt;
}

void handleCapturedKey(Controller& controller, const ShortcutKeyEvent& event) {
  // Escape is tested before a shortcut is made from the event, so it ends the capture and leaves
  // the current shortcut as it was.
  if (event.keysym == kKeysymEscape) {
    controller.capturingShortcut.set(false);
    return;
  }
  // A key that makes no shortcut is ignored and leaves `capturingShortcut` untouched, so the user
  // can press another.
  if (const auto shortcut = Shortcut::from(event)) controller.globalShortcut().set(*shortcut);
}

}  // namespace quedra::settings_cards

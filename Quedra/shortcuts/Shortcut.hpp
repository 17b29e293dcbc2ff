// The global dictation shortcut: a virtual key code, a modifier mask and the label shown
// to the user. Stored as JSON {"key", "modifiers", "label"} under the user-defaults key
// "shortcut". The stored label names modifiers by their symbols ("⌃⌥D"); people read it
// with the desktop's words ("Ctrl+Alt+D", see `displayLabel`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quedra {

// A key pressed while the Settings page waits for a new shortcut.
struct ShortcutKeyEvent {
  // Modifier flags with the bits of the menus' key equivalents (Menu.hpp key_modifiers):
  // Shift, Control (the Ctrl key), Option (Alt) and Command (Super).
  std::uint32_t modifierFlags = 0;
  std::uint32_t keysym = 0;  // the X key symbol of the key pressed
};

struct Shortcut {
  // Modifier mask bits, as stored.
  static constexpr std::uint32_t kCommand = 0x100;
  static constexpr std::uint32_t kShift = 0x200;
  static constexpr std::uint32_t kOption = 0x800;
  static constexpr std::uint32_t kControl = 0x1000;
  static constexpr std::uint32_t kSpaceKey = 49;
  static constexpr std::uint32_t kEscapeKey = 53;

  std::uint32_t key = kSpaceKey;
  std::uint32_t modifiers = kControl | kOption;
  std::string label = "\u2303\u2325Space";

  // Ctrl+Alt+Space, labelled "⌃⌥Space": free out of the box on GNOME, KDE Plasma, Xfce and
  // openbox, where Alt+Space opens the window menu or the launcher.
  static Shortcut defaultShortcut() { return {}; }

  // The shortcut a key event makes: nullopt unless Ctrl, Alt or Super is held (Shift alone
  // never makes one) and the key is one a shortcut can name. The label's symbols come in
  // the fixed order ⌃⌥⇧⌘ whatever order the keys were pressed in.
  static std::optional<Shortcut> from(const ShortcutKeyEvent& event);

  // The label with its modifier symbols as the desktop's words: "⌥Space" reads
  // "Alt+Space", "⌃⌥⇧⌘F18" reads "Ctrl+Alt+Shift+Super+F18".
  std::string displayLabel() const;

  // The stored JSON form (members in the order key, modifiers, label).
  std::string json() const;
  // The shortcut in `json`; nullopt unless all three members are present with their types
  // (numbers that fit 32 bits unsigned, a string label), in any order.
  static std::optional<Shortcut> fromJSON(std::string_view json);

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

}  // namespace quedra

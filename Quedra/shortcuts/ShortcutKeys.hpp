// The keys a shortcut can name. Shortcuts are stored with the virtual key codes and the
// modifier mask of their stored form (49 is Space, Option is 0x800); the X server knows
// keys by key symbol and modifiers by its own mask bits. This table translates between
// them and names each key for labels. Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {

struct Shortcut;

namespace shortcut_keys {

struct Key {
  std::uint32_t code;     // the stored virtual key code
  std::uint32_t keysym;   // the X key symbol of the unshifted key
  std::string_view name;  // the label's key name ("D", "Space", "F18")
};

std::optional<Key> byCode(std::uint32_t code);
// Also finds a key by its upper-case letter or the symbol Shift gives it on a US layout.
std::optional<Key> byKeysym(std::uint32_t keysym);

// The X modifier bits of a stored mask: Control, Option as Alt, Shift, Command as Super.
std::uint32_t xModifiers(std::uint32_t storedMask);

// The combination to grab for `shortcut`; nullopt for a key code the table does not know.
std::optional<platform::desktop::KeyCombination> combination(const Shortcut& shortcut);

}  // namespace shortcut_keys
}  // namespace quedra

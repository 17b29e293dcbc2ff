// The keys a shortcut can name. Shortcuts are stored with the virtual key codes and the
// modifier mask of their stored form (49 is Space, Option is 0x800); the X server knows
// keys by key symbol and modifiers by its own mask bits. A fixed table translates the
// keys that have a stored code; any other key is stored as its own key symbol, the code
// `kKeysymCode` or-ed with the symbol, so that keys of every layout (ö, < on a German
// keyboard) are stored, shown and grabbed as themselves. Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {

struct Shortcut;

namespace shortcut_keys {

// The bit that marks a stored code as a key symbol (key symbols use 29 bits at most).
inline constexpr std::uint32_t kKeysymCode = 0x80000000u;

struct Key {
  std::uint32_t code;    // the stored virtual key code
  std::uint32_t keysym;  // the X key symbol
  std::string name;      // the label's key name ("D", "Space", "F18", "Ö", "<")
};

// The key of a stored code: a table entry, or the key symbol a marked code carries.
std::optional<Key> byCode(std::uint32_t code);
// The key the X server reports as `keysym`: the table's entry (letters in either case),
// else the key symbol itself, named by its character upper-cased or by its X name;
// nullopt for no symbol and for modifier keys.
std::optional<Key> byKeysym(std::uint32_t keysym);

// The X modifier bits of a stored mask: Control, Option as Alt, Shift, Command as Super.
std::uint32_t xModifiers(std::uint32_t storedMask);

// The combination to grab for `shortcut`; nullopt for a key code the table does not know.
std::optional<platform::desktop::KeyCombination> combination(const Shortcut& shortcut);

}  // namespace shortcut_keys
}  // namespace quedra

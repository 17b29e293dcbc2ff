// The global dictation shortcut: a virtual key code, a modifier mask and the label shown
// to the user. Stored as JSON {"key", "modifiers", "label"} under the user-defaults key
// "shortcut".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quedra {

struct Shortcut {
  // Modifier mask bits, as stored.
  static constexpr std::uint32_t kCommand = 0x100;
  static constexpr std::uint32_t kShift = 0x200;
  static constexpr std::uint32_t kOption = 0x800;
  static constexpr std::uint32_t kControl = 0x1000;
  static constexpr std::uint32_t kSpaceKey = 49;
  static constexpr std::uint32_t kEscapeKey = 53;

  std::uint32_t key = kSpaceKey;
  std::uint32_t modifiers = kOption;
  std::string label = "\u2325Space";

  // Alt+Space, labelled "⌥Space".
  static Shortcut defaultShortcut() { return {}; }

  // The stored JSON form (members in the order key, modifiers, label).
  std::string json() const;
  // The shortcut in `json`; nullopt unless all three members are present with their types
  // (numbers that fit 32 bits unsigned, a string label), in any order.
  static std::optional<Shortcut> fromJSON(std::string_view json);

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

}  // namespace quedra

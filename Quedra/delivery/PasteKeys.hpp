// The keys that paste in a window: Ctrl+V in most applications; in terminal emulators,
// where Ctrl+V inserts a control character, Ctrl+Shift+V, or Shift+Insert in the classic
// X terminals that bind no other paste key out of the box (they paste the primary
// selection, which delivery fills too). Key codes and flags are those of KeyboardEvent.
// Immutable values; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quedra {

struct PasteKeys {
  static constexpr std::uint16_t kVKey = 9;
  static constexpr std::uint16_t kInsertKey = 114;
  static constexpr std::uint64_t kShiftFlag = 0x20000;
  static constexpr std::uint64_t kCommandFlag = 0x100000;  // sent as Ctrl

  std::uint16_t keyCode = kVKey;
  std::uint64_t flags = kCommandFlag;

  static PasteKeys controlV() { return {}; }
  static PasteKeys controlShiftV() { return {kVKey, kCommandFlag | kShiftFlag}; }
  static PasteKeys shiftInsert() { return {kInsertKey, kShiftFlag}; }

  // The keys for a window of the X class `className` and instance `instanceName`
  // (WM_CLASS), compared without regard to letter case.
  static PasteKeys forWindowClass(std::string_view instanceName, std::string_view className);

  // The keys in the desktop's words: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
  std::string label() const;

  friend bool operator==(const PasteKeys&, const PasteKeys&) = default;
};

}  // namespace quedra

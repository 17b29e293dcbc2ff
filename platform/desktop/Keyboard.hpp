// The keyboard as the X server sees it: which modifier keys are held, and synthesized
// key presses sent through the XTest extension. Thread-safe.
#pragma once

#include <cstdint>

namespace platform::desktop {

// X modifier mask bits, as the core protocol numbers them.
namespace modifier_mask {
inline constexpr std::uint32_t kShift = 1u << 0;
inline constexpr std::uint32_t kLock = 1u << 1;  // Caps Lock
inline constexpr std::uint32_t kControl = 1u << 2;
inline constexpr std::uint32_t kAlt = 1u << 3;    // Mod1
inline constexpr std::uint32_t kSuper = 1u << 6;  // Mod4
}  // namespace modifier_mask

// Whether Shift, Ctrl, Alt or Super is held now; Caps Lock and Num Lock do not count.
// False when no X server can be reached.
bool modifierKeysDown();

enum class KeystrokeResult {
  sent,
  focusMoved,   // `window` is no longer the frontmost window: nothing was sent
  unavailable,  // no X server, no XTest, or no key produces the key symbol
};

// Presses the modifiers of `modifiers` (Shift and Ctrl; modifier_mask bits), presses and
// releases the key of `keysym`, and releases the modifiers, after checking that `window`
// is still the frontmost window (see FrontmostWindow.hpp).
KeystrokeResult sendKeystroke(std::uint32_t window, std::uint32_t modifiers, std::uint32_t keysym);

// Whether key presses can be synthesized: an X server answers and offers the XTest
// extension.
bool canSendKeys();

// Presses (`down`) or releases the key of `keysym`. False when it cannot be sent.
bool sendKey(std::uint32_t keysym, bool down);

}  // namespace platform::desktop

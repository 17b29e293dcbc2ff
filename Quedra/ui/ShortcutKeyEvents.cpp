/*
 * Turns a Qt key press into modifier flags plus one X key symbol, taking the platform's own symbol
 * first and deriving one from the Qt key code only when that is zero.
 */
#include "Quedra/ui/ShortcutKeyEvents.hpp"

#include <QKeyEvent>

#include "Quedra/menus/Menu.hpp"

namespace quedra {
namespace {

constexpr std::uint32_t kKeysymF1 = 0xffbe;

std::uint32_t keysymOf(const QKeyEvent& event) {
  if (event.nativeVirtualKey() != 0) return event.nativeVirtualKey();
  const int key = event.key();
  // Qt's codes of Latin-1 keys are the key symbols' own (upper-case for letters).
  if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis) return static_cast<std::uint32_t>(key);
  // Function keys are consecutive in both numberings, so the offset carries over: F5 is 4 past F1
  // and gives 0xffbe + 4 = 0xffc2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
    return kKeysymF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
  return 0;
}

}  // namespace

ShortcutKeyEvent shortcutKeyEvent(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  std::uint32_t flags = 0;
  if (modifiers & Qt::ControlModifier) flags |= key_modifiers::kControl;
  if (modifiers & Qt::AltModifier) flags |= key_modifiers::kOption;
  if (modifiers & Qt::ShiftModifier) flags |= key_modifiers::kShift;
  if (modifiers & Qt::MetaModifier) flags |= key_modifiers::kCommand;
  return {flags, keysymOf(event)};
}

}  // namespace quedra

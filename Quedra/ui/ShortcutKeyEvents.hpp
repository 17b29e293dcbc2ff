// A Qt key event as the Settings page's shortcut capture hands it to Shortcut::from.
#pragma once

#include "Quedra/shortcuts/Shortcut.hpp"

class QKeyEvent;

namespace quedra {

// Ctrl, Alt, Shift and Meta (the Super key) become the Control, Option, Shift and Command
// flags; the key is the X key symbol the event carries, or, where the platform gives
// none (off screen), the one of its Qt key for letters, digits, Latin-1 symbols and F1
// to F35.
ShortcutKeyEvent shortcutKeyEvent(const QKeyEvent& event);

}  // namespace quedra

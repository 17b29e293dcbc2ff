/*
 * Chooses the paste shortcut by looking a window's class names up in a fixed table of terminal
 * emulators, and spells a shortcut out as text. The table holds functions, so a match is called to
 * get its keys.
 */
#include "Quedra/delivery/PasteKeys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// Terminal emulators by the lower-cased class or instance their windows carry.
constexpr std::array<std::pair<std::string_view, PasteKeys (*)()>, 17> kTerminals{{
    {"xterm", &PasteKeys::shiftInsert},
    {"uxterm", &PasteKeys::shiftInsert},
    {"urxvt", &PasteKeys::shiftInsert},
    {"rxvt", &PasteKeys::shiftInsert},
    {"gnome-terminal", &PasteKeys::controlShiftV},
    {"gnome-terminal-server", &PasteKeys::controlShiftV},
    {"org.gnome.terminal", &PasteKeys::controlShiftV},
    {"konsole", &PasteKeys::controlShiftV},
    {"xfce4-terminal", &PasteKeys::controlShiftV},
    {"alacritty", &PasteKeys::controlShiftV},
    {"kitty", &PasteKeys::controlShiftV},
    {"tilix", &PasteKeys::controlShiftV},
    {"com.gexperts.tilix", &PasteKeys::controlShiftV},
    {"terminator", &PasteKeys::controlShiftV},
    {"org.wezfurlong.wezterm", &PasteKeys::controlShiftV},
    {"foot", &PasteKeys::controlShiftV},
    {"footclient", &PasteKeys::controlShiftV},
}};

}  // namespace

PasteKeys PasteKeys::forWindowClass(std::string_view instanceName, std::string_view className) {
  // The class is tried before the instance, so it wins when both are in the table with different
  // keys.
  for (const std::string_view name : {className, instanceName}) {
    // Only the window's name is lowered, so table entries must be lower case. The whole name has
    // to match: "XTerm" becomes "xterm" and gives Shift+Insert, while "xterm-custom" is not found.
    const std::string lowered = platform::unicode::toLower(name);
    const auto found = std::find_if(kTerminals.begin(), kTerminals.end(),
                                    [&](const auto& terminal) { return terminal.first == lowered; });
    if (found != kTerminals.end()) return found->second();
  }
  return controlV();
}

// Ctrl is written before Shift, and a key code other than kInsertKey reads as "V".
std::string PasteKeys::label() const {
  std::string text;
  if (flags & kCommandFlag) text += "Ctrl+";
  if (flags & kShiftFlag) text += "Shift+";
  return text + (keyCode == kInsertKey ? "Insert" : "V");
}

}  // namespace quedra

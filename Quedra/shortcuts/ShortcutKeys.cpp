/*
 * Translates between stored key codes, X key symbols and label names. A captured symbol is
 * normalised, looked up in the table and otherwise wrapped as a marked code; registration goes the
 * other way, from the stored code back to the symbol and X modifier bits to grab. Capture sends
 * keys outside the table through byCode, so it accepts only keys that can be read back.
 */
#include "Quedra/shortcuts/ShortcutKeys.hpp"

// Qt before Xlib, whose macros clash with Qt names.
#include <QString>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include "Quedra/shortcuts/Shortcut.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra::shortcut_keys {
namespace {

// Lookups take the first match, so codes and symbols must stay unique. Letters use their
// lower-case symbol, which byKeysym counts on, and a changed code would alter what already stored
// shortcuts mean.
struct TableKey {
  std::uint32_t code;
  std::uint32_t keysym;
  const char* name;
};

// A table laid out by hand.
// clang-format off
constexpr TableKey kKeys[] = {
    {0, XK_a, "A"},        {1, XK_s, "S"},           {2, XK_d, "D"},           {3, XK_f, "F"},
    {4, XK_h, "H"},        {5, XK_g, "G"},           {6, XK_z, "Z"},           {7, XK_x, "X"},
    {8, XK_c, "C"},        {9, XK_v, "V"},           {11, XK_b, "B"},          {12, XK_q, "Q"},
    {13, XK_w, "W"},       {14, XK_e, "E"},          {15, XK_r, "R"},          {16, XK_y, "Y"},
    {17, XK_t, "T"},       {18, XK_1, "1"},          {19, XK_2, "2"},          {20, XK_3, "3"},
    {21, XK_4, "4"},       {22, XK_6, "6"},          {23, XK_5, "5"},          {24, XK_equal, "="},
    {25, XK_9, "9"},       {26, XK_7, "7"},          {27, XK_minus, "-"},      {28, XK_8, "8"},
    {29, XK_0, "0"},       {30, XK_bracketright, "]"}, {31, XK_o, "O"},        {32, XK_u, "U"},
    {33, XK_bracketleft, "["}, {34, XK_i, "I"},      {35, XK_p, "P"},          {36, XK_Return, "Return"},
    {37, XK_l, "L"},       {38, XK_j, "J"},          {39, XK_apostrophe, "'"}, {40, XK_k, "K"},
    {41, XK_semicolon, ";"}, {42, XK_backslash, "\\"}, {43, XK_comma, ","},    {44, XK_slash, "/"},
    {45, XK_n, "N"},       {46, XK_m, "M"},          {47, XK_period, "."},     {48, XK_Tab, "Tab"},
    {49, XK_space, "Space"}, {50, XK_grave, "`"},    {51, XK_BackSpace, "Backspace"}, {53, XK_Escape, "Escape"},
    {64, XK_F17, "F17"},   {65, XK_KP_Decimal, "Keypad ."}, {67, XK_KP_Multiply, "Keypad *"}, {69, XK_KP_Add, "Keypad +"},
    {75, XK_KP_Divide, "Keypad /"}, {76, XK_KP_Enter, "Enter"}, {78, XK_KP_Subtract, "Keypad -"}, {79, XK_F18, "F18"},
    {80, XK_F19, "F19"},   {81, XK_KP_Equal, "Keypad ="}, {82, XK_KP_0, "Keypad 0"}, {83, XK_KP_1, "Keypad 1"},
    {84, XK_KP_2, "Keypad 2"}, {85, XK_KP_3, "Keypad 3"}, {86, XK_KP_4, "Keypad 4"}, {87, XK_KP_5, "Keypad 5"},
    {88, XK_KP_6, "Keypad 6"}, {89, XK_KP_7, "Keypad 7"}, {90, XK_F20, "F20"}, {91, XK_KP_8, "Keypad 8"},
    {92, XK_KP_9, "Keypad 9"}, {96, XK_F5, "F5"},     {97, XK_F6, "F6"},        {98, XK_F7, "F7"},
    {99, XK_F3, "F3"},     {100, XK_F8, "F8"},       {101, XK_F9, "F9"},       {103, XK_F11, "F11"},
    {105, XK_F13, "F13"},  {106, XK_F16, "F16"},     {107, XK_F14, "F14"},     {109, XK_F10, "F10"},
    {111, XK_F12, "F12"},  {113, XK_F15, "F15"},     {114, XK_Insert, "Insert"}, {115, XK_Home, "Home"},
    {116, XK_Prior, "Page Up"}, {117, XK_Delete, "Delete"}, {118, XK_F4, "F4"}, {119, XK_End, "End"},
    {120, XK_F2, "F2"},    {121, XK_Next, "Page Down"}, {122, XK_F1, "F1"},    {123, XK_Left, "Left"},
    {124, XK_Right, "Right"}, {125, XK_Down, "Down"}, {126, XK_Up, "Up"},      {10, XK_section, "\u00A7"},
};
// clang-format on

// The label name of a key symbol outside the table: its character upper-cased, or the
// X server's name for it.
std::string keysymName(std::uint32_t keysym) {
  char32_t character = 0;
  // Printable Latin-1 symbols equal their code points, and symbols of the form 0x01xxxxxx carry a
  // Unicode code point in the low 24 bits: 0xf6 is named "Ö", 0x010020ac "€". The blanks 0x20 and
  // 0xa0 are left to the X name, since a blank would not show in a label.
  if ((keysym >= 0x21 && keysym <= 0x7e) || (keysym >= 0xa1 && keysym <= 0xff))
    character = keysym;
  else if ((keysym & 0xff000000u) == 0x01000000u)
    character = keysym & 0x00ffffffu;
  if (character) {
    const QString text = QString::fromUcs4(&character, 1).toUpper();
    return text.toStdString();
  }
  // Null for a symbol Xlib has no name for; the empty name then makes byCode refuse the key.
  const char* name = XKeysymToString(keysym);
  return name ? name : std::string();
}

// Keys held or locked on the way to a shortcut must not become its key; the ranges take in Caps
// Lock and AltGr (ISO_Level3_Shift).
bool isModifierKey(std::uint32_t keysym) {
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||
         (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Level5_Lock) || keysym == XK_Mode_switch ||
         keysym == XK_Num_Lock || keysym == XK_Multi_key;
}

}  // namespace

std::optional<Key> byCode(std::uint32_t code) {
  if (code & kKeysymCode) {
    // 0x800000f6 carries the symbol 0xf6; the bare mark 0x80000000 carries none and is refused
    // below.
    const std::uint32_t keysym = code & ~kKeysymCode;
    std::string name = keysymName(keysym);
    if (keysym == 0 || name.empty()) return std::nullopt;
    return Key{code, keysym, std::move(name)};
  }
  for (const auto& key : kKeys)
    if (key.code == code) return Key{key.code, key.keysym, key.name};
  return std::nullopt;
}

std::optional<Key> byKeysym(std::uint32_t keysym) {
  // A symbol with the top bit set could not be told from one that carries the mark.
  if (keysym == 0 || keysym == XK_VoidSymbol || isModifierKey(keysym) || keysym >= kKeysymCode)
    return std::nullopt;
  // With Shift or Caps Lock the key can arrive as XK_D (0x44); adding 0x20 gives XK_d (0x64),
  // which the table holds as code 2.
  if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
  // Shift+Tab commonly arrives as ISO_Left_Tab; as Tab it gets code 48.
  if (keysym == XK_ISO_Left_Tab) keysym = XK_Tab;
  for (const auto& key : kKeys)
    if (key.keysym == keysym) return Key{key.code, key.keysym, key.name};
  return byCode(kKeysymCode | keysym);
}

std::uint32_t xModifiers(std::uint32_t storedMask) {
  using namespace platform::desktop::modifier_mask;
  // Bits outside these four are dropped; the default 0x1800 becomes kControl | kAlt.
  std::uint32_t mask = 0;
  if (storedMask & Shortcut::kControl) mask |= kControl;
  if (storedMask & Shortcut::kOption) mask |= kAlt;
  if (storedMask & Shortcut::kShift) mask |= kShift;
  if (storedMask & Shortcut::kCommand) mask |= kSuper;
  return mask;
}

// The label plays no part. HotKey relies on a result for Shortcut::kEscapeKey, so the table has to
// keep code 53.
std::optional<platform::desktop::KeyCombination> combination(const Shortcut& shortcut) {
  const auto key = byCode(shortcut.key);
  if (!key) return std::nullopt;
  return platform::desktop::KeyCombination{key->keysym, xModifiers(shortcut.modifiers)};
}

}  // namespace quedra::shortcut_keys

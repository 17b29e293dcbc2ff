/*
 * Turns a key press into a shortcut, and a shortcut into its stored JSON and its readable label.
 * One modifier table serves both sides of the label: capture appends symbols in table order,
 * display replaces them with words. Reading JSON checks types and ranges only, so an unknown key
 * code passes here and fails at registration.
 */
#include "Quedra/shortcuts/Shortcut.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "Quedra/menus/Menu.hpp"
#include "Quedra/shortcuts/ShortcutKeys.hpp"

namespace quedra {
namespace {

std::optional<std::uint32_t> unsigned32(const nlohmann::json& value) {
  // Tested before is_number_integer, which holds for unsigned values too.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) return std::nullopt;  // negative
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The range test comes first because converting an out-of-range double is undefined. 49.0
    // gives 49; 49.5 truncates to 49, differs and is refused.
    if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max() &&
        number == static_cast<double>(static_cast<std::uint32_t>(number)))
      return static_cast<std::uint32_t>(number);
  }
  return std::nullopt;
}

struct ModifierName {
  std::uint32_t flag;  // in key events
  std::uint32_t mask;  // stored
  const char* symbol;
  const char* word;
};

// In the order labels name them.
constexpr ModifierName kModifiers[] = {
    {key_modifiers::kControl, Shortcut::kControl, "\u2303", "Ctrl+"},
    {key_modifiers::kOption, Shortcut::kOption, "\u2325", "Alt+"},
    {key_modifiers::kShift, Shortcut::kShift, "\u21E7", "Shift+"},
    {key_modifiers::kCommand, Shortcut::kCommand, "\u2318", "Super+"},
};

}  // namespace

std::optional<Shortcut> Shortcut::from(const ShortcutKeyEvent& event) {
  if (!(event.modifierFlags & (key_modifiers::kControl | key_modifiers::kOption | key_modifiers::kCommand)))
    return std::nullopt;
  const auto key = shortcut_keys::byKeysym(event.keysym);
  if (!key) return std::nullopt;
  Shortcut shortcut{key->code, 0, ""};
  // Ctrl+Alt+D gives key 2, modifiers 0x1000 | 0x800 = 0x1800 and the label "⌃⌥D".
  for (const auto& modifier : kModifiers) {
    if (!(event.modifierFlags & modifier.flag)) continue;
    shortcut.label += modifier.symbol;
    shortcut.modifiers |= modifier.mask;
  }
  shortcut.label += key->name;
  return shortcut;
}

std::string Shortcut::displayLabel() const {
  std::string_view rest(label);
  std::string words;
  // Passes repeat until one finds no symbol, so symbols in another order are replaced too: "⌥⌃D"
  // yields Alt+ in the first pass, Ctrl+ in the second, and reads "Alt+Ctrl+D".
  for (bool found = true; found;) {
    found = false;
    for (const auto& modifier : kModifiers) {
      const std::string_view symbol(modifier.symbol);
      if (rest.substr(0, symbol.size()) != symbol) continue;
      words += modifier.word;
      rest.remove_prefix(symbol.size());
      found = true;
    }
  }
  return words + std::string(rest);
}

std::string Shortcut::json() const {
  // Keeps insertion order; plain nlohmann::json would sort the members by name.
  nlohmann::ordered_json object;
  object["key"] = key;
  object["modifiers"] = modifiers;
  object["label"] = label;
  return object.dump();
}

std::optional<Shortcut> Shortcut::fromJSON(std::string_view text) {
  // Malformed text parses to a discarded value, which is not an object and so ends in nullopt.
  const auto object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  const auto key = object.find("key"), modifiers = object.find("modifiers"), label = object.find("label");
  if (key == object.end() || modifiers == object.end() || label == object.end() || !label->is_string())
    return std::nullopt;
  const auto keyCode = unsigned32(*key), mask = unsigned32(*modifiers);
  if (!keyCode || !mask) return std::nullopt;
  return Shortcut{*keyCode, *mask, label->get<std::string>()};
}

}  // namespace quedra

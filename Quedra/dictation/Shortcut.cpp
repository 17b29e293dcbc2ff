/*
 * Writes a shortcut as JSON and reads it back into an equal value. Reading checks the shape and
 * the number ranges before it builds anything, so a bad member gives nullopt and not a partly
 * filled shortcut.
 */
#include "Quedra/dictation/Shortcut.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace quedra {
namespace {

// 49 and 49.0 both give 49, while 49.5, -1 and 4294967296 give nullopt.
std::optional<std::uint32_t> unsigned32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) return std::nullopt;  // negative
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The range test comes first because casting a double outside the 32-bit range is undefined.
    if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max() &&
        number == static_cast<double>(static_cast<std::uint32_t>(number)))
      return static_cast<std::uint32_t>(number);
  }
  return std::nullopt;
}

}  // namespace

std::string Shortcut::json() const {
  nlohmann::ordered_json object;
  object["key"] = key;
  object["modifiers"] = modifiers;
  object["label"] = label;
  return object.dump();
}

std::optional<Shortcut> Shortcut::fromJSON(std::string_view text) {
  // Malformed text yields a discarded value, which is no object, so the next check catches it.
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

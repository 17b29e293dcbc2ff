/*
 * Renders numbers, sizes, rectangles, lists, stored settings and enum cases as text for check
 * messages. The functions build on one another: sizes, rectangles and settings take their numbers
 * from numberText, and settingText quotes strings through listText and calls itself for nested
 * dictionaries.
 */
#include "Quedra/selftest/harness/ValueText.hpp"

#include <charconv>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace quedra::selftest {

std::string numberText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // Only a plain integer form gets the suffix: 640 becomes "640.0", while 45.5 has a point, 1e+30
  // an exponent, and "inf" and "nan" are caught by their letters i and n.
  if (text.find_first_of(".einn") == std::string::npos) text += ".0";
  return text;
}

std::string sizeText(Size size) {
  return "(" + numberText(size.width) + ", " + numberText(size.height) + ")";
}

std::string rectText(const Rect& rect) {
  return "(" + numberText(rect.x) + ", " + numberText(rect.y) + ", " + numberText(rect.width) + ", " +
         numberText(rect.height) + ")";
}

std::string listText(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    list += i ? ", \"" : "\"";
    for (const char c : texts[i]) {
      // Single quotes are escaped too, so it's is written as "it\'s" with the backslash.
      if (c == '"' || c == '\'' || c == '\\') list += '\\';
      list += c;
    }
    list += '"';
  }
  return list + "]";
}

std::string settingText(const std::optional<platform::DefaultsValue>& value) {
  if (!value) return "nil";
  return std::visit(
      [](const auto& held) -> std::string {
        using T = std::decay_t<decltype(held)>;
        // The branches test the exact held type, so a bool reads as true or false and an integer 1
        // stays "1", without the ".0" that a double gets.
        if constexpr (std::is_same_v<T, bool>) {
          return held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(held);
        } else if constexpr (std::is_same_v<T, double>) {
          return numberText(held);
        } else if constexpr (std::is_same_v<T, std::string>) {
          const auto quoted = listText({held});  // ["..."], quotes escaped
          // Drops the first and last character, the list's brackets, and leaves the quoted text.
          return quoted.substr(1, quoted.size() - 2);
        } else if constexpr (std::is_same_v<T, platform::DefaultsData>) {
          return "<" + std::to_string(held.bytes.size()) + " bytes>";
        } else {
          // The text is longer than its opening brace once an entry is in, which is when a comma
          // is needed.
          std::string text = "{";
          for (const auto& [key, inner] : held)
            text += (text.size() > 1 ? ", " : "") + key + ": " + settingText(inner);
          return text + "}";
        }
      },
      value->storage());
}

std::string pageText(WindowPage page) {
  switch (page) {
    case WindowPage::home:
      return "home";
    case WindowPage::models:
      return "models";
    case WindowPage::history:
      return "history";
    case WindowPage::stats:
      return "stats";
    case WindowPage::vocabulary:
      return "vocabulary";
    case WindowPage::settings:
      return "settings";
  }
  // Reached only by a value that matches no case above.
  return "?";
}

std::string phaseText(ControllerPhase phase) {
  switch (phase) {
    case ControllerPhase::idle:
      return "idle";
    case ControllerPhase::loading:
      return "loading";
    case ControllerPhase::requesting:
      return "requesting";
    case ControllerPhase::recording:
      return "recording";
    case ControllerPhase::transcribing:
      return "transcribing";
  }
  return "?";
}

}  // namespace quedra::selftest

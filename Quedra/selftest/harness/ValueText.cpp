#include "Quedra/selftest/harness/ValueText.hpp"

#include <charconv>

namespace quedra::selftest {

std::string numberText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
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
      if (c == '"' || c == '\'' || c == '\\') list += '\\';
      list += c;
    }
    list += '"';
  }
  return list + "]";
}

}  // namespace quedra::selftest

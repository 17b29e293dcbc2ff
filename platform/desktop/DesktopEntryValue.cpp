#include "platform/desktop/DesktopEntryValue.hpp"

#include <sstream>

namespace platform {

std::optional<std::string> desktopEntryValue(std::string_view contents, std::string_view key) {
  std::istringstream lines{std::string(contents)};
  std::string line;
  bool inEntryGroup = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntryGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
  return std::nullopt;
}

}  // namespace platform

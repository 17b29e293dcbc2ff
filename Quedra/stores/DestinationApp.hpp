// The application that received a delivered transcript. A plain value.
#pragma once

#include <optional>
#include <string>

namespace quedra {

struct DestinationApp {
  std::string bundleIdentifier;
  std::string name;  // display name; may be empty

  // No value when the identifier is absent or empty; an absent name becomes "".
  // Nothing is trimmed.
  static std::optional<DestinationApp> make(const std::optional<std::string>& bundleIdentifier,
                                            const std::optional<std::string>& name) {
    if (!bundleIdentifier || bundleIdentifier->empty()) return std::nullopt;
    return DestinationApp{*bundleIdentifier, name.value_or("")};
  }

  friend bool operator==(const DestinationApp&, const DestinationApp&) = default;
};

}  // namespace quedra

/*
 * Keeps header fields as a flat list in the order they were added and finds them by scanning it,
 * folding ASCII case at each comparison.
 */
#include "platform/net/HttpHeaders.hpp"

#include <algorithm>

namespace platform {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folded by hand, so the result does not depend on the locale, and bytes outside A-Z must
    // match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
  // Runs before the name is moved away. The new field goes to the end of the list, not to the old
  // one's place.
  remove(name);
  add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringCase(field.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
  // Stays nullopt without a match, which callers can tell from a field that is present but empty.
  std::optional<std::string> joined;
  for (const auto& [fieldName, fieldValue] : fields_) {
    if (!equalsIgnoringCase(fieldName, name)) continue;
    if (joined) {
      *joined += ", ";
      *joined += fieldValue;
    } else {
      joined = fieldValue;
    }
  }
  return joined;
}

bool HttpHeaders::contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field& field) { return equalsIgnoringCase(field.first, name); });
}

}  // namespace platform

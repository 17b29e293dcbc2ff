/*
 * Copies the text into a new string, putting `to` in place of each match.
 */
#include "platform/core/TextReplace.hpp"

namespace platform {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match without moving `start` on, and the loop would never end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace platform

/*
 * Walks a path one component at a time and refuses it at the first bad one.
 */
#include "platform/net/RelativePath.hpp"

#include <algorithm>

namespace platform {

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The bound is inclusive to catch a trailing slash: for "a/" the second pass starts at 2, the
  // size, and finds an empty component.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace platform

/*
 * Recognises side files by name alone, case-sensitively and without touching the disk.
 */
#include "platform/net/SideFiles.hpp"

#include <array>

namespace platform {

bool isSideFile(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kExtensions{".json", ".txt", ".yaml",
                                                               ".yml",  ".mvn", ".model"};
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name must be longer than its extension: "a/b.json" matches, but "a/.json" does not.
  for (const std::string_view extension : kExtensions)
    if (name.size() > extension.size() && name.ends_with(extension)) return true;
  return false;
}

}  // namespace platform

/*
 * Tests each whole name against the pattern and keeps those for which fnmatch returns 0, its
 * result for a match.
 */
#include "Tallow/util/Glob.hpp"

#include <fnmatch.h>

namespace tallow {

std::vector<std::string> matching(const std::vector<std::string>& names, const std::string& glob) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (::fnmatch(glob.c_str(), name.c_str(), 0) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace tallow

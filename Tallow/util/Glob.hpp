// Glob filtering of file lists with POSIX fnmatch and no flags: "*" and "?" also match "/"
// and a leading ".", matching is case-sensitive. Pure function; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace tallow {

// The elements, in input order, that match `glob`.
std::vector<std::string> matching(const std::vector<std::string>& names, const std::string& glob);

}  // namespace tallow

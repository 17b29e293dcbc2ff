/*
 * Picks the program path for the start-at-login entry. forThisExecutable() gathers the running
 * path, the build tree and the candidate places, and choose() decides between them by looking at
 * the file system, so the answer can change once Quedra is installed.
 */
#include "Quedra/system/LoginItemProgram.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/core/Paths.hpp"

namespace quedra::login_item_program {
namespace {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

bool isSameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // Compares the files themselves, so symbolic links to one file match; a path that can't be
  // resolved gives false, not an exception.
  return fs::equivalent(a, b, error);
}

std::vector<fs::path> installedPlaces() {
  std::vector<fs::path> places{fs::path(QUEDRA_INSTALL_PREFIX) / "bin" / "quedra"};
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  // Takes one folder per turn: "/usr/bin::bin:/opt/bin" adds /usr/bin/quedra and /opt/bin/quedra,
  // skipping the empty and the relative part.
  while (!folders.empty()) {
    const auto end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // Only absolute folders: a relative one names a different place from every folder.
    if (!folder.empty() && folder.front() == '/') places.push_back(fs::path(folder) / "quedra");
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
  }
  return places;
}

}  // namespace

fs::path choose(const fs::path& running, const fs::path& buildTree, const std::vector<fs::path>& installed) {
  if (!isSameFile(running.parent_path(), buildTree)) return running;
  for (const auto& candidate : installed) {
    // A candidate that links back to the running build-tree executable is passed over, since it
    // would disappear together with the tree.
    if (isExecutableFile(candidate) && !isSameFile(candidate, running)) return candidate;
  }
  return running;
}

fs::path forThisExecutable() {
  return choose(platform::paths::executable(), QUEDRA_BUILD_TREE, installedPlaces());
}

}  // namespace quedra::login_item_program

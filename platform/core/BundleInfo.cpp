#include "platform/core/BundleInfo.hpp"

#include <memory>

#include "BuildInfo.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/Paths.hpp"

namespace platform {
namespace {

// Resources sit beside the executable in the build tree ("resources") and under
// share/quedra in an installed tree.
std::optional<std::filesystem::path> findResourceDirectory() {
  const auto executable = paths::executable();
  if (executable.empty()) return std::nullopt;
  const auto folder = executable.parent_path();
  for (const auto& candidate : {folder / "resources", folder.parent_path() / "share" / "quedra"}) {
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

BundleInfo builtIn() {
  BundleInfo info;
  info.shortVersion = quedra_build::kVersion;
  if (std::string_view(quedra_build::kRevision).size() > 0) info.buildRevision = quedra_build::kRevision;
  info.resourceDirectory = findResourceDirectory();
  return info;
}

Mutex overrideMutex;
std::optional<BundleInfo> overridden QUEDRA_GUARDED_BY(overrideMutex);

}  // namespace

std::optional<std::string> BundleInfo::value(std::string_view key) const {
  if (key == kShortVersionKey) return shortVersion;
  if (key == kBuildRevisionKey) return buildRevision;
  return std::nullopt;
}

BundleInfo BundleInfo::main() {
  {
    MutexLock lock(overrideMutex);
    if (overridden) return *overridden;
  }
  static const BundleInfo info = builtIn();
  return info;
}

void BundleInfo::overrideMain(std::optional<BundleInfo> info) {
  MutexLock lock(overrideMutex);
  overridden = std::move(info);
}

}  // namespace platform

/*
 * Compares a local model copy with the sizes the hub publishes and logs which of two explanations
 * fits the failed load. log turns the required names into patterns, lists the matching hub files
 * through HFTreeLister, and gives that list to ModelCache for the size check. It changes nothing
 * on disk, and its result is only a log entry.
 */
#include "Rivulet/hub/LoadFailureDiagnosis.hpp"

#include <optional>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"

namespace rivulet {
namespace {

std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ", ";
    out += entries[i];
  }
  return out;
}

// Takes the required entries whole, and the folders that lead to them.
HFTreeLister::IncludePredicate requiredEntries(std::vector<std::string> patterns) {
  return [patterns = std::move(patterns)](const std::string& path, bool isFolder) {
    for (const auto& pattern : patterns) {
      // With the pattern "v2/enc", this takes "v2/enc" and "v2/enc/data"; the added slash keeps
      // "v2/enc2" out.
      if (path == pattern || path.rfind(pattern + "/", 0) == 0) return true;
      // Accepts the folder "v2" for that same pattern, since the lister never descends into a
      // refused folder and would miss what lies below.
      if (isFolder && pattern.rfind(path + "/", 0) == 0) return true;
    }
    return false;
  };
}

}  // namespace

void LoadFailureDiagnosis::log(Repo repo, const std::filesystem::path& modelsDirectory,
                               const ModelNameSet& requiredFiles) {
  if (HFClient::offlineMode()) return;
  const std::string folderName = repo.folderName();
  const std::optional<std::string> subPath = repo.subPath();
  std::vector<std::string> patterns;
  // The lister reports paths from the repository root, so names must carry the subpath to match:
  // "enc" under "v2" becomes "v2/enc".
  for (const auto& name : requiredFiles) patterns.push_back(subPath ? *subPath + "/" + name : name);

  std::vector<RemoteFile> listed;
  try {
    listed = HFTreeLister::listTree(repo.remotePath(), subPath.value_or(""), requiredEntries(patterns),
                                    HFTreeLister::fetch(HFClient::session()));
  } catch (...) {
    // A listing failure ends here, because an exception escaping from the diagnosis would replace
    // the load error its caller is about to rethrow.
    downloadLogger().warning("Load-failure size diagnosis unavailable: " +
                             describe(std::current_exception()));
    return;
  }
  const auto undersized = ModelCache::undersizedFiles(listed, modelsDirectory / folderName, subPath);
  if (!undersized.empty()) {
    downloadLogger().error(
        "Load still failing and " + std::to_string(undersized.size()) + " " + folderName +
        " file(s) are smaller than their published HuggingFace size \u2014 the cache is truncated; "
        "clear it (ModelHub.clearCache) and re-download: " +
        joined(undersized));
  } else {
    downloadLogger().error(
        "Load still failing but all " + std::to_string(listed.size()) + " required " + folderName +
        " files match their published HuggingFace sizes \u2014 the download is intact and "
        "re-downloading cannot fix this. The model likely cannot run on this hardware/OS; try a "
        "different precision or variant.");
  }
}

}  // namespace rivulet

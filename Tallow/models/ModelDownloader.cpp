/*
 * Locates model files by trying local sources before the network. resolveModel finds one named
 * model and reports state changes, while resolveRepo settles a set of patterns and returns the
 * repository folder. Both make an offline attempt whose failure only moves them on, and both
 * download only when the caller permits it. Hub objects come from makeHub, so the same rule for
 * choosing the base folder applies to each.
 */
#include "Tallow/models/ModelDownloader.hpp"

#include "Tallow/core/Logging.hpp"
#include "Tallow/ml/ComputeUnitNames.hpp"
#include "Tallow/ml/ModelUtilities.hpp"
#include "Tallow/util/Glob.hpp"

namespace tallow {
namespace fs = std::filesystem;

std::string ModelInfo::downloadPattern() const {
  return name + "/" + version.value_or("*") + "/" + variant.value_or("*") + "/*";
}

std::string ModelInfo::description() const {
  std::string out = name;
  if (version) out += "/" + *version;
  if (variant) out += "/" + *variant;
  return out;
}

std::string ModelInfo::debugDescription() const {
  return "ModelInfo(name: " + name + ", version: " + version.value_or("nil") +
         ", variant: " + variant.value_or("nil") + ", computeUnits: " + tallow::description(computeUnits) +
         ")";
}

// Name "a", version "v1" and variant "x" under /m give /m/a/v1/x, the folder that the matching
// download pattern fills.
fs::path ModelInfo::modelURL(const fs::path& baseURL) const {
  fs::path url = baseURL / name;
  if (version) url /= *version;
  if (variant) url /= *variant;
  return url;
}

std::optional<fs::path> ModelInfo::findBaseFolder(const fs::path& url) const {
  fs::path current = url;
  for (;;) {
    // The loop's only exit without a match. A root path is its own parent, so without this test
    // the walk would never end; a path of one component yields nullopt even when it equals the
    // name.
    if (std::distance(current.begin(), current.end()) < 2) return std::nullopt;
    // With name "a", /m/a/v1 fails on "v1", moves up to /m/a and returns /m.
    if (current.filename() == name) return current.parent_path();
    current = current.parent_path();
  }
}

ModelDownloader::ModelDownloader(ModelDownloadConfig config) : config_(std::move(config)) {}

// The values are matched to ModelDownloadConfig by position, so reordering its fields means
// reordering this list. The download base and model folder stay unset.
ModelDownloader::ModelDownloader(const std::string& endpoint, const std::string& repoName,
                                 std::optional<std::string> modelToken, const std::string& revision,
                                 bool useBackgroundSession)
    : ModelDownloader(ModelDownloadConfig{std::nullopt, repoName, std::move(modelToken), std::nullopt,
                                          useBackgroundSession, endpoint, revision}) {}

// The caller's base wins over the configured one. Applying this twice is harmless, because a base
// already chosen is returned unchanged.
std::optional<fs::path> ModelDownloader::effectiveDownloadBase(const std::optional<fs::path>& given) const {
  if (given) return given;
  if (config_.downloadBase) return fs::path(*config_.downloadBase);
  return std::nullopt;
}

// An empty offline value is handed on as empty, which leaves the choice of mode to HubApi.
HubApi ModelDownloader::makeHub(const std::optional<fs::path>& downloadBase,
                                std::optional<bool> offline) const {
  return HubApi(HubApi::Options{effectiveDownloadBase(downloadBase), config_.modelToken, config_.endpoint,
                                config_.useBackgroundSession, offline});
}

fs::path ModelDownloader::localRepoLocation(const std::optional<fs::path>& downloadBase) const {
  return makeHub(downloadBase, std::nullopt).localRepoLocation(repo());
}

fs::path ModelDownloader::downloadModel(const ModelInfo& modelInfo,
                                        const std::optional<fs::path>& downloadBase,
                                        std::optional<bool> useOfflineMode, std::stop_token stop) const {
  const std::string pattern = modelInfo.downloadPattern();
  const HubApi hub = makeHub(downloadBase, useOfflineMode);
  // An unset mode counts as online here, so the local match test below is skipped, while the hub
  // still receives the unset value.
  const bool offline = useOfflineMode.value_or(false);
  if (offline) {
    // The cache lookup is purely local: the cached folder is matched against the pattern
    // without listing the remote repository first.
    Logging::debug("[ModelDownloader] Searching for models matching \"" + pattern +
                   "\" in Repo(id: " + config_.modelRepo + ", type: models)");
    const fs::path folder = hub.localRepoLocation(repo());
    std::vector<std::string> names;
    // Patterns start at the repository root, so each file must be made relative to the folder
    // before it can match.
    for (const auto& file : HubApi::getFileUrls(folder)) names.push_back(fs::relative(file, folder).string());
    // No match ends the lookup with modelUnavailable before a snapshot is attempted; resolveModel
    // relies on that error to move on to its download step.
    if (matching(names, pattern).empty()) {
      throw ModelDownloaderError::modelUnavailable("No models found matching \"" + pattern + "\" in " +
                                                   config_.modelRepo);
    }
  }
  Logging::debug("[ModelDownloader] Downloading model " + pattern +
                 " with offline mode: " + (offline ? "true" : "false"));
  return hub.snapshot(repo(), config_.revision, {pattern}, {}, stop);
}

std::optional<fs::path> ModelDownloader::modelURLIfExists(const fs::path& folder, const std::string& name) {
  const fs::path url = ModelUtilities::detectModelURL(folder, name);
  // With an error code, a path that can't be examined counts as absent instead of throwing.
  std::error_code error;
  if (fs::exists(url, error)) return url;
  return std::nullopt;
}

fs::path ModelDownloader::resolveModel(const std::string& name, const ModelInfo& modelInfo,
                                       const std::optional<fs::path>& modelFolder,
                                       const std::optional<fs::path>& downloadBase, bool download,
                                       const StateCallback& modelStateCallback, std::stop_token stop) const {
  // The argument replaces the configured folder rather than adding to it: when both are set, only
  // the argument is searched.
  const std::optional<fs::path> folder =
      modelFolder ? modelFolder
                  : (config_.modelFolder ? std::optional<fs::path>(*config_.modelFolder) : std::nullopt);
  if (folder) {
    // A miss here isn't an error; the search goes on to the cache. A hit returns without calling
    // the state callback.
    if (auto hit = modelURLIfExists(modelInfo.modelURL(*folder), name)) {
      Logging::debug("[ModelDownloader] Found " + name + " in model folder");
      return *hit;
    }
  }
  const auto base = effectiveDownloadBase(downloadBase);
  try {
    // True forces the offline branch of downloadModel. The returned folder is the repository's, so
    // modelURL must add name, version and variant before the file is looked up.
    const fs::path cached = downloadModel(modelInfo, base, true, stop);
    if (auto hit = modelURLIfExists(modelInfo.modelURL(cached), name)) {
      Logging::debug("[ModelDownloader] Found existing " + name + " in cache");
      // A cache hit reports downloaded alone, with no downloading before it.
      if (modelStateCallback) modelStateCallback(ModelState::downloaded);
      return *hit;
    }
  } catch (const std::exception&) {
    // A cache miss of any kind goes on to the download.
  }
  // Reached only after both the folder and the cache have missed, so disabling downloads still
  // permits local hits.
  if (!download)
    throw ModelDownloaderError::modelUnavailable("No model found for " + name + " (download disabled)");
  if (modelStateCallback) modelStateCallback(ModelState::downloading);
  // Outside the try block, so a download error reaches the caller, unlike a failure of the cache
  // lookup.
  const fs::path repoFolder = downloadModel(modelInfo, base, std::nullopt, stop);
  if (auto hit = modelURLIfExists(modelInfo.modelURL(repoFolder), name)) {
    Logging::debug("[ModelDownloader] Downloaded " + name);
    if (modelStateCallback) modelStateCallback(ModelState::downloaded);
    return *hit;
  }
  // The snapshot succeeded but holds no file for this name, for example when the name doesn't
  // belong to the model described by modelInfo.
  throw ModelDownloaderError::modelUnavailable("No model found for " + name);
}

std::string ModelDownloader::resolveModelPath(const std::string& name, const ModelInfo& modelInfo,
                                              const std::optional<fs::path>& modelFolder,
                                              const std::optional<fs::path>& downloadBase, bool download,
                                              const StateCallback& modelStateCallback,
                                              std::stop_token stop) const {
  return resolveModel(name, modelInfo, modelFolder, downloadBase, download, modelStateCallback, stop)
      .string();
}

bool ModelDownloader::patternsExistLocally(const std::vector<std::string>& patterns, const fs::path& folder) {
  for (const auto& pattern : patterns) {
    std::vector<std::string> prefix;
    std::size_t start = 0;
    bool wildcard = false;
    // The <= lets a trailing slash produce one last empty piece, which is skipped below, as are
    // the empty pieces from doubled slashes.
    while (start <= pattern.size() && !wildcard) {
      const std::size_t slash = pattern.find('/', start);
      const std::string piece =
          pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!piece.empty()) {
        if (piece.find('*') != std::string::npos) {
          // Pieces after the first wildcard can't name a definite folder, so splitting stops here.
          wildcard = true;
        } else {
          prefix.push_back(piece);
        }
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // A pattern that opens with a wildcard gives no folder to test, so it is reported as not
    // present.
    if (prefix.empty()) return false;
    fs::path directory = folder;
    for (const auto& piece : prefix) directory /= piece;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    // A missing or unreadable folder sets the error, and an empty one starts at the end iterator;
    // either fails the whole list.
    if (error || it == fs::directory_iterator()) return false;
  }
  return true;
}

fs::path ModelDownloader::resolveRepo(const std::vector<std::string>& patterns,
                                      const std::optional<fs::path>& downloadBase, bool download,
                                      const HubApi::ProgressHandler& progressCallback,
                                      std::stop_token stop) const {
  const auto base = effectiveDownloadBase(downloadBase);
  // Filters out the obvious misses before the offline snapshot, which makes the real decision on
  // whether the cache can be used.
  if (patternsExistLocally(patterns, localRepoLocation(base))) {
    try {
      // Progress isn't reported for this offline attempt; an empty handler is passed.
      const fs::path folder = makeHub(base, true).snapshot(repo(), config_.revision, patterns, {}, stop);
      Logging::debug("[ModelDownloader] Found valid local cache at " + folder.string());
      return folder;
    } catch (const std::exception& error) {
      Logging::debug("[ModelDownloader] Local cache for '" + config_.modelRepo + "' didn't validate (" +
                     error.what() + "); re-resolving.");
    }
  }
  if (!download) {
    throw ModelDownloaderError::modelUnavailable("No valid local models found for repo '" +
                                                 config_.modelRepo + "' and download is disabled.");
  }
  // A new hub is needed because the offline setting is fixed when a hub is built.
  const HubApi hub = makeHub(base, std::nullopt);
  Logging::info("[ModelDownloader] Downloading " + std::to_string(patterns.size()) + " model(s) from " +
                config_.modelRepo + "...");
  const fs::path folder = hub.snapshot(repo(), config_.revision, patterns, progressCallback, stop);
  Logging::info("[ModelDownloader] Download complete: " + folder.string());
  return folder;
}

// Uses a hub with the mode unset and returns names only; nothing here resolves them to local
// files.
std::vector<std::string> ModelDownloader::fetchFilenames(const std::vector<std::string>& patterns,
                                                         const std::optional<fs::path>& downloadBase,
                                                         std::stop_token stop) const {
  return makeHub(downloadBase, std::nullopt).getFilenames(repo(), config_.revision, patterns, stop);
}

}  // namespace tallow

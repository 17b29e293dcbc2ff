/*
 * Finds out which models suit the device and downloads them from a model hub. The support table
 * comes either from the built-in fallback or from a config file in the hub repository, and is then
 * looked up by device name. Recommendations and the list of available models derive from that
 * table, while download() searches the repository's file listing itself. Functions that contact
 * the hub build their client from the given HubAccess.
 */
#include "Susurra/main/ModelCatalog.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/models/ModelUtilities.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/hub/HubApiWrapper.hpp"
#include "Tallow/util/Glob.hpp"
#include "Tallow/util/SystemInfo.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"

namespace susurra::ModelCatalog {
namespace {

using tallow::Logging;

constexpr const char* kRevision = "main";

tallow::Repo modelRepo(const std::string& id) { return tallow::Repo{id, tallow::RepoType::models}; }

std::string describe(const tallow::Repo& repo) {
  return "Repo(id: \"" + repo.id + "\", type: " + tallow::rawValue(repo.type) + ")";
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string listed(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + inQuotes(names[i]);
  return text + "]";
}

// The distinct top-level folders of the listed paths, in listing order.
std::vector<std::string> topFolders(const std::vector<std::string>& paths) {
  // The set tells whether a folder was seen, the vector keeps the order: `x/a`, `y/b`, `x/c` give
  // `x`, `y`. A path without a slash counts as its own name.
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const auto& path : paths) {
    const auto slash = path.find('/');
    std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
    if (seen.insert(folder).second) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

const std::string& deviceName() { return tallow::SystemInfo::hwModel(); }

ModelSupport recommendedModels() {
  Logging::debug("Running on", deviceName());
  return Constants::fallbackModelSupportConfig().modelSupport(deviceName());
}

// A standard exception inside the try ends in the fallback table, so an unreachable hub or a
// broken config does not fail the caller. Building the client lies outside the try, so its errors
// do get out.
ModelSupportConfig fetchModelSupportConfig(const HubAccess& hub) {
  const tallow::HubApiWrapper client(hub.downloadBase, hub.token, hub.endpoint, false);
  const auto repo = modelRepo(hub.repo);
  Logging::debug("Searching for config file matching", inQuotes(hub.remoteConfigName), "in", hub.repo);
  try {
    const auto files = client.getFilenames(repo, kRevision, {hub.remoteConfigName});
    if (files.empty()) {
      Logging::info("No config files found matching", inQuotes(hub.remoteConfigName), "in",
                    hub.repo + ", using fallback");
      return Constants::fallbackModelSupportConfig();
    }
    if (files.size() > 1) {
      Logging::info("Multiple config files found (" + std::to_string(files.size()) + "):",
                    listed(files) + ". Using first matching file:", files.front());
    }
    const auto folder = client.snapshot(repo, kRevision, {files.front()});
    const auto text = platform::files::read(folder / files.front());
    // Thrown to the handler just below, so it is logged and also ends in the fallback.
    if (!text) throw WhisperError::modelsUnavailable("Model support config missing from " + folder.string());
    return ModelSupportConfig::fromJson(platform::parseBoundedJson(*text));
  } catch (const std::exception& error) {
    Logging::error("Fetch model support config failed with error:", error.what());
    return Constants::fallbackModelSupportConfig();
  }
}

ModelSupport recommendedRemoteModels(const HubAccess& hub) {
  return fetchModelSupportConfig(hub).modelSupport(deviceName());
}

std::vector<std::string> fetchAvailableModels(const HubAccess& hub, const std::vector<std::string>& globs) {
  const auto supported = fetchModelSupportConfig(hub).modelSupport(deviceName()).supported;
  // A set, because a name may match several globs; it is kept once, and in sorted order. An empty
  // glob list selects nothing.
  std::set<std::string> names;
  for (const auto& glob : globs) {
    for (auto& name : tallow::matching(supported, glob)) names.insert(std::move(name));
  }
  return ModelUtilities::formatModelFiles({names.begin(), names.end()});
}

std::filesystem::path download(const std::string& variant, const HubAccess& hub, bool useBackgroundSession,
                               const DownloadProgressCallback& progressCallback, std::stop_token stop) {
  const tallow::HubApiWrapper client(hub.downloadBase, hub.token, hub.endpoint, useBackgroundSession);
  const auto repo = modelRepo(hub.repo);
  try {
    std::string pattern = "*" + variant + "/*";
    // `pattern` is captured by reference, so the second call searches with the narrowed pattern.
    auto search = [&] {
      Logging::debug("Searching for models matching", inQuotes(pattern), "in", describe(repo));
      return topFolders(client.getFilenames(repo, kRevision, {pattern}, stop));
    };
    auto folders = search();
    if (folders.size() != 1) {
      Logging::debug(folders.empty() ? "No" : "Multiple", "models found matching", inQuotes(pattern));
      // The retry also demands `openai` ahead of the variant: if `a-tiny` and `openai-tiny` both
      // matched, just the latter remains.
      pattern = "*openai*" + variant + "/*";
      folders = search();
      if (folders.size() != 1) {
        throw WhisperError::modelsUnavailable(std::string(folders.size() < 2 ? "No" : "Multiple") +
                                              " models found matching " + inQuotes(pattern) + " in " +
                                              describe(repo));
      }
    }
    Logging::debug("Downloading model", folders.front() + "...");
    // `pattern` is by now the one that gave exactly one folder, so the snapshot is limited to that
    // folder's files.
    const auto folder = client.snapshot(
        repo, kRevision, {pattern},
        [&](const tallow::SnapshotProgress& progress) {
          Logging::debug("Download progress:", progress.fractionCompleted());
          if (progressCallback) progressCallback(progress);
        },
        stop);
    return folder / folders.front();
  } catch (const std::exception& error) {
    // Unlike the config fetch, there is no substitute here: the error is logged and passed on with
    // its type intact.
    Logging::debug(error.what());
    throw;
  }
}

}  // namespace susurra::ModelCatalog

// Turns a description of a model kept in a hub model repository (name / version / variant)
// into a local file: a local model folder first, then the cache (purely local, no network),
// then a download of the model's folder, each where the caller allows it. Builds a fresh
// HubApi for each operation from its fixed configuration. Thread-safe: no state but the
// configuration.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Tallow/core/Error.hpp"
#include "Tallow/hub/HubApi.hpp"
#include "Tallow/models/ModelState.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace tallow {

// The inherited constructors are private, so outside code creates this error through the factory,
// which keeps message and code together.
class ModelDownloaderError : public Error {
 public:
  enum class Code { modelUnavailable };
  static ModelDownloaderError modelUnavailable(const std::string& message) {
    return ModelDownloaderError(message);
  }
  // With a single code there is nothing to store; adding a second one means keeping the value in
  // the object.
  Code code() const noexcept { return Code::modelUnavailable; }

 private:
  using Error::Error;
};

// Fixed settings for one repository. The field order matters, because the longer ModelDownloader
// constructor fills them by position.
struct ModelDownloadConfig {
  // Used when a call gives no base of its own; when both are empty, HubApi receives no base.
  std::optional<std::string> downloadBase;
  std::string modelRepo;
  std::optional<std::string> modelToken;
  // Searched by resolveModel when its caller passes no folder. resolveRepo doesn't consult it.
  std::optional<std::string> modelFolder;
  bool useBackgroundSession = false;
  std::string endpoint;
  // Passed with each snapshot and file listing, so one downloader stays on one revision setting.
  std::string revision;
};

// Identifies a model by its place in the repository. Name is the first path component, followed by
// version and variant.
struct ModelInfo {
  // Empty means any version in the download pattern, but adds no component to modelURL.
  std::optional<std::string> version;
  std::optional<std::string> variant;
  std::string name;
  // Appears in debugDescription but has no part in building paths or patterns.
  platform::ComputeUnits computeUnits = platform::ComputeUnits::all;

  // name/<version or *>/<variant or *>/*
  std::string downloadPattern() const;
  // Joins the parts that are set with slashes, such as "a/v1"; debugDescription instead writes
  // "nil" for those that aren't.
  std::string description() const;
  std::string debugDescription() const;
  std::filesystem::path modelURL(const std::filesystem::path& baseURL) const;
  // The nearest folder above a component equal to `name`, walking upward from `url`.
  std::optional<std::filesystem::path> findBaseFolder(const std::filesystem::path& url) const;
};

// The lookup operations are const and virtual, so a subclass can replace single steps.
// resolveModel calls downloadModel virtually and therefore picks up an override.
class ModelDownloader {
 public:
  using StateCallback = std::function<void(ModelState)>;

  explicit ModelDownloader(ModelDownloadConfig config);
  ModelDownloader(const std::string& endpoint, const std::string& repoName,
                  std::optional<std::string> modelToken, const std::string& revision,
                  bool useBackgroundSession);
  virtual ~ModelDownloader() = default;

  const ModelDownloadConfig& config() const { return config_; }

  // Returns the repository's local folder, not the model's; apply ModelInfo::modelURL to reach the
  // model. Offline mode throws modelUnavailable when no cached file matches.
  virtual std::filesystem::path downloadModel(const ModelInfo& modelInfo,
                                              const std::optional<std::filesystem::path>& downloadBase,
                                              std::optional<bool> useOfflineMode,
                                              std::stop_token stop = {}) const;
  virtual std::filesystem::path localRepoLocation(
      const std::optional<std::filesystem::path>& downloadBase) const;
  // Returns an existing path or throws; it never returns an empty result. The state callback may
  // be empty.
  virtual std::filesystem::path resolveModel(const std::string& name, const ModelInfo& modelInfo,
                                             const std::optional<std::filesystem::path>& modelFolder,
                                             const std::optional<std::filesystem::path>& downloadBase,
                                             bool download, const StateCallback& modelStateCallback,
                                             std::stop_token stop = {}) const;
  // Not virtual: it turns the result of resolveModel into a string, so overriding resolveModel
  // changes both.
  std::string resolveModelPath(const std::string& name, const ModelInfo& modelInfo,
                               const std::optional<std::filesystem::path>& modelFolder,
                               const std::optional<std::filesystem::path>& downloadBase, bool download,
                               const StateCallback& modelStateCallback, std::stop_token stop = {}) const;
  // Gives the folder for all patterns together. With download false, it throws modelUnavailable
  // unless the local copy passes the offline snapshot.
  virtual std::filesystem::path resolveRepo(const std::vector<std::string>& patterns,
                                            const std::optional<std::filesystem::path>& downloadBase,
                                            bool download, const HubApi::ProgressHandler& progressCallback,
                                            std::stop_token stop = {}) const;
  virtual std::vector<std::string> fetchFilenames(const std::vector<std::string>& patterns,
                                                  const std::optional<std::filesystem::path>& downloadBase,
                                                  std::stop_token stop = {}) const;
  static std::optional<std::filesystem::path> modelURLIfExists(const std::filesystem::path& folder,
                                                               const std::string& name);
  // Static and purely local, so it can be called without a configuration.
  static bool patternsExistLocally(const std::vector<std::string>& patterns,
                                   const std::filesystem::path& folder);

 private:
  HubApi makeHub(const std::optional<std::filesystem::path>& downloadBase, std::optional<bool> offline) const;
  // Picks the given base, then the configured one, then none.
  std::optional<std::filesystem::path> effectiveDownloadBase(
      const std::optional<std::filesystem::path>& given) const;
  Repo repo() const { return Repo{config_.modelRepo, RepoType::models}; }

  // Set in the constructor and not changed by any method, which is what lets const operations run
  // concurrently without a lock.
  ModelDownloadConfig config_;
};

}  // namespace tallow

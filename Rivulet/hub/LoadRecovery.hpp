// Loads a repository's models from the local cache with one round of recovery. The decision
// table after a first failed load: offline, a cancellation or a transient network error keep
// the cache and rethrow; any other failure deletes the repository folder and tries once more
// (downloading again); a second failure is diagnosed unless it is a cancellation, and thrown.
// Static members only; thread-safe: the folder is never deleted while a download writes it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class LoadRecovery {
 public:
  // What to load from; `repo` and `modelsDirectory` have no default.
  struct Options {
    Repo repo;
    // The repository's folder is modelsDirectory/repo.folderName().
    std::filesystem::path modelsDirectory{};
    // The entries the folder must hold (complete) before a load.
    ModelNameSet requiredFiles{};
    // Chooses the repository's required model names for a download.
    std::optional<std::string> variant{};
    DownloadConfig config{};
    // Receives the download's reports, never going down across the round; may be empty.
    ProgressHandler progress{};
  };

  // Makes the folder hold `requiredFiles` (downloading when needed), then runs `load` under
  // the decision table. Throws DownloadError::modelMissing when offline with files missing,
  // the download's errors, and the last failure of `load`.
  static void run(const Options& options, const std::function<void()>& load, std::stop_token stop = {});
  // `run` for a loader with a result: returns what the successful `loader()` returned.
  template <class Loader>
  static std::invoke_result_t<Loader&> load(const Options& options, Loader&& loader,
                                            std::stop_token stop = {});

  // What a check of the folder found absent, and how the log words it.
  struct Absent {
    std::vector<std::string> names;
    // "missing" or "missing or incomplete", as the offline error says it.
    std::string absence;
    // Logged before the download.
    std::string note;
  };
  // Brings the absent entries: downloads the repository's required names and `requiredFiles`
  // into its folder. Offline it downloads nothing, logs "Offline mode: required models
  // <absence> at <folder>: <names>" and throws DownloadError::modelMissing.
  static void fetchAbsent(const Options& options, const Absent& absent, const ProgressHandler& progress,
                          const std::stop_token& stop);

  // One round of the decision table around `attempt`.
  struct Round {
    // Deleted between the two attempts.
    std::filesystem::path repoFolder{};
    // Runs before each attempt; its errors pass through without recovery. May be empty.
    std::function<void()> prepare{};
    std::function<void()> attempt{};
    // Runs after a second failure that is no cancellation; must not throw.
    std::function<void()> diagnose{};
  };
  // Returns after the first attempt that succeeds; throws the failure the table keeps.
  static void runRound(const Round& round);
};

template <class Loader>
std::invoke_result_t<Loader&> LoadRecovery::load(const Options& options, Loader&& loader,
                                                 std::stop_token stop) {
  using Result = std::invoke_result_t<Loader&>;
  if constexpr (std::is_void_v<Result>) {
    run(
        options, [&] { loader(); }, std::move(stop));
  } else {
    std::optional<Result> result;
    run(
        options, [&] { result.emplace(loader()); }, std::move(stop));
    return std::move(*result);
  }
}

}  // namespace rivulet

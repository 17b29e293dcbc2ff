// Brings every file under one sub-directory of a model repository to a local folder, several
// transfers at a time (at most the configured bound), with one progress figure over all of
// them that never goes down. Static members only; thread-safe: two downloads into one folder
// run one after the other. The caller's stop token cancels every transfer; whatever was
// downloaded stays, and partial files stay for a later resume.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/net/HttpClient.hpp"

namespace rivulet {

class SubdirectoryDownloader {
 public:
  // (path from the repository root) -> leave it out (a folder is then not listed).
  using SkipPredicate = std::function<bool(const std::string& path)>;

  // What to download and how; `repo`, `subdirectory` and `destination` have no default.
  struct Options {
    Repo repo;
    // The folder of the repository to bring, from its root.
    std::string subdirectory{};
    // Each file lands at destination/<its repository path>.
    std::filesystem::path destination{};
    // Its maxConcurrentFiles bounds the transfers at once; below 1 counts as 1.
    DownloadConfig config{};
    // Receives listing at 0.0, then downloading from 0.0 to 1.0; may be empty.
    ProgressHandler progress{};
    // Empty: nothing is left out.
    SkipPredicate shouldSkip{};
    // A client of its own; the shared hub client when absent.
    std::optional<platform::HttpClientConfiguration> configuration{};
  };

  // Throws DownloadError::networkDisabled when offline (before anything else) and the
  // listing's errors. On the first failed transfer the others are cancelled and awaited,
  // then that error is thrown; CancellationError when `stop` ended the download first.
  static void download(const Options& options, std::stop_token stop = {});
};

}  // namespace rivulet

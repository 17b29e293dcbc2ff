/*
 * Lists the repository files that belong to the wanted model names, then fetches the absent ones
 * in listing order. download() builds a Download for the call, and run() drives it: the offline
 * check, the folder lock, the name set, the listing, the transfers and a final look for missing
 * models. The names must be complete before listing, because they become the patterns that
 * includeRule() filters by. With a sub-path, a second listing may add loose files from the root.
 * Reports from the loop and from running transfers go through one monotonic handler.
 */
#include "Rivulet/hub/RepositoryDownloader.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/ProgressReporter.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Files.hpp"
#include "platform/net/PathLock.hpp"
#include "platform/net/RelativePath.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// substr clamps the length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// True for a bundle folder itself and for what lies inside one: “a/M.mlmodelc” and
// “a/M.mlmodelc/x/w.bin” both match.
bool isBundle(std::string_view path) {
  return endsWith(path, ".mlmodelc") || endsWith(path, ".mlpackage") ||
         path.find(".mlmodelc/") != std::string_view::npos ||
         path.find(".mlpackage/") != std::string_view::npos;
}

std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// One download: lists the wanted files, then brings them one by one into the folder.
class Download {
 public:
  Download(const RepositoryDownloader::Options& options, std::stop_token stop)
      : options_(options),
        repo_(options.repo),
        folderName_(repo_.folderName()),
        repoFolder_(options.modelsDirectory / folderName_),
        subPath_(repo_.subPath()),
        stop_(std::move(stop)) {}

  void run() {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled("download(" + folderName_ + ")");
    downloadLogger().info("Downloading " + folderName_ + " from HuggingFace...");
    report_ = monotonicProgress(options_.progress);
    fetch_ = HFTreeLister::fetch(detail::sessionFor(options_.configuration));

    platform::files::createDirectories(repoFolder_, 0755);
    // Two downloads of one folder would write the same partial files: one at a time.
    platform::PathLock folderLock(repoFolder_);

    names_ = ModelNames::getRequiredModelNames(repo_, options_.variant);
    names_.insert(options_.additionalModelNames.begin(), options_.additionalModelNames.end());
    if (report_) report_(DownloadProgress{0.0, DownloadPhase::listing()});
    const std::vector<RemoteFile> files = listFiles();
    downloadAll(files);

    // A listing may simply lack a wanted name, and then nothing above fails; this check turns that
    // into an error. names_ includes the additional names, so they count as required too.
    const auto stillMissing = ModelCache::missingModels(repoFolder_, names_);
    if (!stillMissing.empty()) throw DownloadError::modelNotFound(stillMissing.front());
    downloadLogger().info("Downloaded all required models for " + folderName_);
  }

 private:
  std::vector<RemoteFile> listFiles() const {
    std::vector<std::string> patterns;
    // The trailing “/” limits a match to the inside of that folder: “v2/Enc.mlmodelc/” does not
    // match “v2/Enc.mlmodelc2/x”. A loose file such as “vocab.json” cannot match its own pattern
    // and comes in through the extension rules of includeRule().
    for (const auto& name : names_) patterns.push_back(subPath_ ? *subPath_ + "/" + name + "/" : name + "/");
    std::vector<RemoteFile> files =
        HFTreeLister::listTree(repo_.remotePath(), subPath_.value_or(""),
                               RepositoryDownloader::includeRule(subPath_, patterns), fetch_, stop_);
    if (subPath_) addLooseRootFiles(files);
    return files;
  }

  // Loose files the sub-path lacks may lie at the repository root.
  void addLooseRootFiles(std::vector<RemoteFile>& files) const {
    // Names are compared by last component, so a “vocab.json” listed anywhere under the sub-path
    // counts as found and is not sought at the root.
    std::set<std::string> listedNames;
    for (const auto& file : files) listedNames.insert(lastComponent(file.path));
    std::set<std::string> missing;
    for (const auto& name : names_) {
      if (!endsWith(name, ".mlmodelc") && !endsWith(name, ".mlpackage") &&
          !listedNames.count(lastComponent(name)))
        missing.insert(name);
    }
    if (missing.empty()) return;
    auto loose = HFTreeLister::listTree(
        repo_.remotePath(), "",
        [&missing](const std::string& path, bool isFolder) {
          return !isFolder && missing.count(lastComponent(path));
        },
        fetch_, stop_);
    files.insert(files.end(), loose.begin(), loose.end());
  }

  void downloadAll(const std::vector<RemoteFile>& files) {
    const int count = static_cast<int>(files.size());
    downloadLogger().info("Found " + std::to_string(count) + " files to download");
    const std::int64_t total = detail::totalBytes(files);
    std::int64_t doneBytes = 0;
    // The weight has to equal the 0.5 in the report after each file, or live and per-file
    // fractions would run on different scales.
    const ProgressReporter reporter{report_, 0.5};

    for (int i = 0; i < count; ++i) {
      const RemoteFile& file = files[i];
      const fs::path destination = destinationOf(file);
      const ByteProgressCallback onBytes = reporter.liveBytesCallback(doneBytes, total, i, count);

      // This test alone decides; size and checksum are not compared here. A skipped file sends no
      // report, but its bytes count in the next one. An unknown size of -1 counts as 0.
      if (detail::existsAt(destination)) {
        doneBytes += std::max<std::int64_t>(file.size, 0);
        continue;
      }
      ModelCache::createDirectoryRobustly(destination.parent_path(), options_.modelsDirectory);
      // Created locally without a request. It adds no bytes, so passing over the count below
      // leaves doneBytes right.
      if (file.size == 0) {
        detail::createEmptyFile(destination);
        continue;
      }
      transfer(file, destination, onBytes);

      doneBytes += std::max<std::int64_t>(file.size, 0);
      if ((i + 1) % 10 == 0 || i == count - 1)
        downloadLogger().info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) + " files");
      if (report_) {
        // With 50 of 200 bytes done this is 0.5 × 0.25 = 0.125. Without sizes, the second of 4
        // files gives 0.5 × 0.5 = 0.25.
        report_(DownloadProgress{0.5 * completionRatio(i + 1, doneBytes, total, count),
                                 DownloadPhase::downloading(i + 1, count)});
      }
    }
  }

  // The file's place in the repository folder, the sub-path left out.
  fs::path destinationOf(const RemoteFile& file) const {
    std::string relative = file.path;
    if (subPath_ && startsWith(relative, *subPath_ + "/")) relative.erase(0, subPath_->size() + 1);
    // The path comes from the listing and is checked before the join, since the “/” of fs::path
    // drops repoFolder_ when the right side is absolute. One refused path ends the whole download.
    if (!platform::isSafeRelativePath(relative)) throw DownloadError::invalidResponse();
    return repoFolder_ / relative;
  }

  void transfer(const RemoteFile& file, const fs::path& destination, const ByteProgressCallback& onBytes) {
    platform::HttpRequest request;
    // The URL needs the full repository path, sub-path included, although the destination leaves
    // it out.
    request.url =
        ModelRegistry::resolveModel(repo_.remotePath(), platform::percentEncodePath(file.path)).string();
    request.timeout = std::chrono::duration<double>(options_.config.timeout);
    HFClient::authorize(request);
    // Held over the transfer and the move, because both work on the one “.partial” file derived
    // from this destination.
    platform::PathLock fileLock(destination);
    FileDownloader::Transfer transfer;
    transfer.request = std::move(request);
    transfer.path = file.path;
    transfer.expectedSize = file.size;
    transfer.expectedSha256 = file.sha256;
    transfer.partialFile = fs::path(destination.string() + ".partial");
    transfer.onProgress = onBytes;
    // The 0.0 does not pull the progress back: report_ raises it to the highest fraction already
    // sent. What this report conveys is the last field, serverSilent.
    transfer.onSilence = [this] {
      if (report_) report_(DownloadProgress{0.0, DownloadPhase::downloading(0, 1), true});
    };
    transfer.config = options_.config;
    transfer.configuration = options_.configuration;
    const fs::path downloaded = FileDownloader::download(transfer, stop_);
    // The final name appears only once the download has returned. downloadAll() skips destinations
    // that exist, so a half-written file under that name would pass as complete on the next run.
    detail::moveIntoPlace(downloaded, destination);
  }

  const RepositoryDownloader::Options& options_;
  // Declaration order matters: folderName_ and subPath_ are initialised from repo_, and
  // repoFolder_ from folderName_.
  const Repo repo_;
  const std::string folderName_;
  const fs::path repoFolder_;
  const std::optional<std::string> subPath_;
  const std::stop_token stop_;
  ProgressHandler report_;
  HFTreeLister::Fetch fetch_;
  ModelNameSet names_;
};

}  // namespace

void RepositoryDownloader::download(const Options& options, std::stop_token stop) {
  Download(options, std::move(stop)).run();
}

HFTreeLister::IncludePredicate RepositoryDownloader::includeRule(const std::optional<std::string>& subPath,
                                                                 const std::vector<std::string>& patterns) {
  // Captures copies, so the predicate does not depend on the lifetime of the arguments.
  return [subPath, patterns](const std::string& path, bool isFolder) {
    auto startsPattern = [&](std::string_view candidate) {
      for (const auto& pattern : patterns) {
        if (startsWith(candidate, pattern)) return true;
      }
      return false;
    };
    auto leadsToPattern = [&] {
      for (const auto& pattern : patterns) {
        // Admits the parents of a wanted folder: “a” leads to “a/Enc.mlmodelc/”. It also admits
        // the bundle folder itself, whose path lacks the final “/” of the pattern.
        if (startsWith(pattern, path + "/")) return true;
      }
      return false;
    };
    const bool underSubPath = subPath && startsWith(path, *subPath + "/");
    if (isFolder) {
      if (!subPath) return patterns.empty() || startsPattern(path) || leadsToPattern();
      // Bundles are decided before the general rule, which would admit any folder under the
      // sub-path, unwanted bundles included.
      if (isBundle(path) && !patterns.empty()) return startsPattern(path + "/") || leadsToPattern();
      return path == *subPath || underSubPath ||
             (!patterns.empty() && (startsPattern(path) || leadsToPattern()));
    }
    if (!subPath)
      return patterns.empty() || startsPattern(path) || endsWith(path, ".json") || endsWith(path, ".txt");
    // Bundle contents get no extension rule, or the “.json” and “.bin” files of unwanted bundles
    // would pass. With the pattern “v2/Enc.mlmodelc/”, “v2/Dec.mlmodelc/w.bin” is refused while
    // the loose “v2/vocab.bin” is taken.
    if (isBundle(path)) return underSubPath && (patterns.empty() || startsPattern(path));
    return underSubPath && (patterns.empty() || startsPattern(path) || endsWith(path, ".json") ||
                            endsWith(path, ".model") || endsWith(path, ".bin"));
  };
}

}  // namespace rivulet

// ModelHub: the two forms of the repository download and the include rule.
#include <atomic>
#include <set>
#include <thread>

#include "Rivulet/hub/ConcurrentProgress.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/net/PathLock.hpp"
#include "platform/net/RelativePath.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using detail::createEmptyFile;
using detail::existsAt;
using detail::moveIntoPlace;

// A text shorter than the prefix is simply unequal, since substr clamps the length. An empty
// prefix matches everything.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
// The size test must come first: with a longer suffix the unsigned subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// True for the bundle folder itself and for whatever lies inside it, so both "v2/Enc.mlmodelc" and
// "v2/Enc.mlmodelc/weights/w.bin" count.
bool isBundle(std::string_view path) {
  return endsWith(path, ".mlmodelc") || endsWith(path, ".mlpackage") ||
         path.find(".mlmodelc/") != std::string_view::npos ||
         path.find(".mlpackage/") != std::string_view::npos;
}

std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Negative sizes count as zero, the same clamp that download applies to doneBytes, so the running
// sum and the total stay comparable.
std::int64_t totalBytes(const std::vector<RemoteFile>& files) {
  std::int64_t total = 0;
  for (const auto& file : files) total += std::max<std::int64_t>(file.size, 0);
  return total;
}

}  // namespace

// The returned predicate owns copies of both arguments and may outlive them. Folders and files
// follow different rules: a folder must also pass when it merely leads to a wanted one, while a
// file has to be wanted itself.
HFTreeLister::IncludePredicate ModelHub::repoIncludeRule(const std::optional<std::string>& subPath,
                                                         const std::vector<std::string>& patterns) {
  return [subPath, patterns](const std::string& path, bool isFolder) {
    auto startsPattern = [&](std::string_view candidate) {
      for (const auto& pattern : patterns) {
        if (startsWith(candidate, pattern)) return true;
      }
      return false;
    };
    // Accepts the ancestors of a pattern: for "v2/Enc.mlmodelc/" the folder "v2" passes. The
    // bundle folder passes here too, because its path plus "/" equals the pattern.
    auto leadsToPattern = [&] {
      for (const auto& pattern : patterns) {
        if (startsWith(pattern, path + "/")) return true;
      }
      return false;
    };
    const bool underSubPath = subPath && startsWith(path, *subPath + "/");
    if (isFolder) {
      if (!subPath) return patterns.empty() || startsPattern(path) || leadsToPattern();
      // Must precede the general rule below, whose underSubPath would let in each bundle of the
      // sub-path. With the pattern "v2/Enc.mlmodelc/", the folder "v2/Dec.mlmodelc" is refused
      // here.
      if (isBundle(path) && !patterns.empty()) return startsPattern(path + "/") || leadsToPattern();
      return path == *subPath || underSubPath ||
             (!patterns.empty() && (startsPattern(path) || leadsToPattern()));
    }
    // Loose .json and .txt files pass whatever the patterns say, which lets in configuration and
    // vocabulary files that match no bundle.
    if (!subPath)
      return patterns.empty() || startsPattern(path) || endsWith(path, ".json") || endsWith(path, ".txt");
    // Files inside a bundle get no exemption by extension: "v2/Dec.mlmodelc/metadata.json" is
    // refused unless that bundle is wanted.
    if (isBundle(path)) return underSubPath && (patterns.empty() || startsPattern(path));
    return underSubPath && (patterns.empty() || startsPattern(path) || endsWith(path, ".json") ||
                            endsWith(path, ".model") || endsWith(path, ".bin"));
  };
}

// Lists the wanted files, fetches the absent ones in turn and finally checks that each required
// model is there. Progress covers only 0.0 to 0.5, because loadModels uses the upper half for
// compiling. A failure leaves the files already moved into place, and the next call skips them.
void ModelHub::download(Repo repo, const fs::path& modelsDirectory, const std::optional<std::string>& variant,
                        const ModelNameSet& additionalModelNames, const DownloadConfig& config,
                        const ProgressHandler& progressHandler,
                        const std::optional<platform::HttpClientConfiguration>& configuration,
                        std::stop_token stop) {
  const std::string folderName = repo.folderName();
  if (HFClient::offlineMode()) throw DownloadError::networkDisabled("download(" + folderName + ")");
  downloadLogger().info("Downloading " + folderName + " from HuggingFace...");
  const ProgressHandler report = monotonicProgress(progressHandler);
  const auto fetch = HFTreeLister::fetch(detail::sessionFor(configuration));

  const fs::path repoFolder = modelsDirectory / folderName;
  platform::files::createDirectories(repoFolder, 0755);
  // Two downloads of one folder would write the same partial files: one at a time.
  platform::PathLock folderLock(repoFolder);

  ModelNameSet names = ModelNames::getRequiredModelNames(repo, variant);
  names.insert(additionalModelNames.begin(), additionalModelNames.end());
  const std::optional<std::string> subPath = repo.subPath();
  std::vector<std::string> patterns;
  // The closing slash makes a name match as a whole folder, so "Enc.mlmodelc" does not also select
  // "Enc.mlmodelc2". A loose file name never matches its own pattern; it comes in by its extension
  // or through the root listing below.
  for (const auto& name : names) patterns.push_back(subPath ? *subPath + "/" + name + "/" : name + "/");

  if (report) report(DownloadProgress{0.0, DownloadPhase::listing()});
  std::vector<RemoteFile> files = HFTreeLister::listTree(repo.remotePath(), subPath.value_or(""),
                                                         repoIncludeRule(subPath, patterns), fetch, stop);

  if (subPath) {
    // Loose files the sub-path lacks may lie at the repository root.
    std::set<std::string> listedNames;
    for (const auto& file : files) listedNames.insert(lastComponent(file.path));
    std::set<std::string> missing;
    for (const auto& name : names) {
      // A bundle is a folder and so never shows up as the last component of a listed file; it
      // would look missing each time.
      if (!endsWith(name, ".mlmodelc") && !endsWith(name, ".mlpackage") &&
          !listedNames.count(lastComponent(name)))
        missing.insert(name);
    }
    if (!missing.empty()) {
      auto loose = HFTreeLister::listTree(
          repo.remotePath(), "",
          [&missing](const std::string& path, bool isFolder) {
            // Refusing every folder limits this second listing to files at the root.
            return !isFolder && missing.count(lastComponent(path));
          },
          fetch, stop);
      files.insert(files.end(), loose.begin(), loose.end());
    }
  }

  const int count = static_cast<int>(files.size());
  downloadLogger().info("Found " + std::to_string(count) + " files to download");
  const std::int64_t total = totalBytes(files);
  std::int64_t doneBytes = 0;
  // The factor is the same 0.5 that scales the report after each finished file, so live and
  // per-file values share one range.
  const ProgressReporter reporter{report, 0.5};

  for (int i = 0; i < count; ++i) {
    const RemoteFile& file = files[i];
    std::string relative = file.path;
    // The local folder has no sub-path level: "v2/Enc.mlmodelc/model.mil" is stored as
    // "Enc.mlmodelc/model.mil". Files from the root listing lack the prefix and stay as they are.
    if (subPath && startsWith(relative, *subPath + "/")) relative.erase(0, subPath->size() + 1);
    // The path comes from the hub's listing, so it is checked in its stripped form before it is
    // joined to repoFolder. One refused path ends the whole download.
    if (!platform::isSafeRelativePath(relative)) throw DownloadError::invalidResponse();
    const fs::path destination = repoFolder / relative;
    const ByteProgressCallback onBytes = reporter.liveBytesCallback(doneBytes, total, i, count);

    // Presence alone decides; the size is not compared. This relies on unfinished data staying
    // under the ".partial" name until the move below. The skipped bytes still count as done.
    if (existsAt(destination)) {
      doneBytes += std::max<std::int64_t>(file.size, 0);
      continue;
    }
    ModelCache::createDirectoryRobustly(destination.parent_path(), modelsDirectory);
    // Nothing needs fetching for an empty file. A negative size does not take this branch and goes
    // through the normal transfer.
    if (file.size == 0) {
      createEmptyFile(destination);
      continue;
    }
    platform::HttpRequest request;
    // The URL needs the full repository path, not the stripped one used on disk.
    request.url =
        ModelRegistry::resolveModel(repo.remotePath(), platform::percentEncodePath(file.path)).string();
    request.timeout = std::chrono::duration<double>(config.timeout);
    HFClient::authorize(request);
    // The suffix is appended rather than replacing the extension, so "a.json" and "a.bin" get
    // separate partial files.
    const fs::path partial = fs::path(destination.string() + ".partial");
    {
      // Held from the transfer through the move, so that no other holder of this lock works on the
      // destination in between.
      platform::PathLock fileLock(destination);
      FileDownloader::Transfer transfer;
      transfer.request = std::move(request);
      transfer.path = file.path;
      transfer.expectedSize = file.size;
      transfer.partialFile = partial;
      transfer.onProgress = onBytes;
      transfer.config = config;
      transfer.configuration = configuration;
      const fs::path downloaded = FileDownloader::download(transfer, stop);
      moveIntoPlace(downloaded, destination);
    }

    // Raised only after the move. The live callback was given the sum without this file, whose
    // bytes must not be counted twice.
    doneBytes += std::max<std::int64_t>(file.size, 0);
    if ((i + 1) % 10 == 0 || i == count - 1)
      downloadLogger().info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) + " files");
    if (report) {
      report(DownloadProgress{0.5 * completionRatio(i + 1, doneBytes, total, count),
                              DownloadPhase::downloading(i + 1, count)});
    }
  }

  // The listing may have lacked a required name without any transfer failing, so the result is
  // checked on disk. The error names only the first gap.
  const auto stillMissing = ModelCache::missingModels(repoFolder, names);
  if (!stillMissing.empty()) throw DownloadError::modelNotFound(stillMissing.front());
  downloadLogger().info("Downloaded all required models for " + folderName);
}

// Fetches a whole subdirectory with several threads. Unlike download, it keeps the full repository
// path below the destination, and its progress runs from 0.0 to 1.0. It returns normally only when
// each listed file was handled.
void ModelHub::downloadSubdirectory(Repo repo, std::string_view subdirectory, const fs::path& destination,
                                    const DownloadConfig& config, const ProgressHandler& progressHandler,
                                    const SkipPredicate& shouldSkip,
                                    const std::optional<platform::HttpClientConfiguration>& configuration,
                                    std::stop_token stop) {
  const std::string folderName = repo.folderName();
  const std::string directory(subdirectory);
  if (HFClient::offlineMode())
    throw DownloadError::networkDisabled("download(" + folderName + "/" + directory + ")");
  if (progressHandler) progressHandler(DownloadProgress{0.0, DownloadPhase::listing()});

  const std::vector<RemoteFile> files = HFTreeLister::listTree(
      repo.remotePath(), directory,
      [&shouldSkip](const std::string& path, bool) { return !(shouldSkip && shouldSkip(path)); },
      HFTreeLister::fetch(detail::sessionFor(configuration)), stop);
  const int count = static_cast<int>(files.size());
  downloadLogger().info("Found " + std::to_string(count) + " files in " + directory);
  // With no files no worker starts, so completion has to be reported here.
  if (progressHandler)
    progressHandler(DownloadProgress{count == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, count)});

  platform::PathLock folderLock(destination);
  ConcurrentProgress progress(ProgressReporter{progressHandler, 1.0}, totalBytes(files), count);
  // A separate stop source lets one failing worker halt the others, which the caller's token
  // cannot do. If the caller has already cancelled, the callback fires during construction and the
  // workers quit at once.
  std::stop_source group;
  std::stop_callback forwardCancellation(stop, [&group] { group.request_stop(); });
  std::atomic<int> next{0};
  std::atomic<int> finished{0};
  platform::Mutex errorMutex;
  std::exception_ptr firstError;  // guarded by errorMutex

  auto worker = [&] {
    while (!group.stop_requested()) {
      // The atomic increment hands each index to exactly one worker. The counter may run past
      // count, which is why it is tested before use.
      const int index = next.fetch_add(1);
      if (index >= count) return;
      const RemoteFile& file = files[index];
      // An exception leaving a thread function would terminate the process, so it is stored and
      // rethrown after the joins.
      try {
        const ByteProgressCallback onBytes =
            file.size >= 1 && progressHandler ? progress.liveBytesCallback(index) : ByteProgressCallback{};
        const auto outcome = FileDownloader::ensure(file, repo.remotePath(), destination / file.path, false,
                                                    config, configuration, onBytes, group.get_token());
        const int done = progress.fileCompleted(index, file.size);
        ++finished;
        if (outcome != FileDownloader::Outcome::alreadyPresent && (done % 5 == 0 || done == count)) {
          downloadLogger().info("Downloaded " + std::to_string(done) + "/" + std::to_string(count) + " " +
                                directory + " files");
        }
      } catch (...) {
        platform::MutexLock lock(errorMutex);
        // Only the first error is kept, since later ones may merely result from the stop requested
        // here.
        if (!firstError) firstError = std::current_exception();
        group.request_stop();
        return;
      }
    }
  };
  // Never more threads than files, and at least one when there are files: 3 files with a limit of
  // 8 give 3, a limit of 0 gives 1.
  const int workers = std::min(count, std::max(1, config.maxConcurrentFiles));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (int w = 0; w < workers; ++w) threads.emplace_back(worker);
  // The workers use this function's locals by reference, so all must end before it returns or
  // throws. After the joins firstError can be read without the mutex.
  for (auto& thread : threads) thread.join();

  if (firstError) std::rethrow_exception(firstError);
  // Without an error, a shortfall such as 7 of 10 means the caller cancelled. A stop that arrives
  // after the last file finished is not treated as cancellation.
  if (finished.load() < count) throw CancellationError();
  downloadLogger().info("Downloaded " + directory + " from " + folderName);
}

}  // namespace rivulet

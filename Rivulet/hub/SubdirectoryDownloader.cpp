/*
 * Lists one repository folder and downloads its files on a small set of threads. download()
 * fetches the list, takes the destination's lock and hands both options and list to a Transfers
 * object that lives for that one run. Its workers share an atomic index to pick files and a stop
 * source that ends the group, set off by the first exception or by the caller's token. run() joins
 * the workers before it judges the result, so none outlives the call.
 */
#include "Rivulet/hub/SubdirectoryDownloader.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "Rivulet/hub/ConcurrentProgress.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/net/PathLock.hpp"

namespace rivulet {
namespace {

// The transfers of one listed folder: workers take the next file until none is left or the
// group is stopped; the first error stops the group and is kept for the caller.
class Transfers {
 public:
  Transfers(const SubdirectoryDownloader::Options& options, const std::vector<RemoteFile>& files,
            const std::stop_token& stop)
      : options_(options),
        files_(files),
        count_(static_cast<int>(files.size())),
        progress_(ProgressReporter{options.progress, 1.0}, detail::totalBytes(files), count_),
        forwardCancellation_(stop, [this] { group_.request_stop(); }) {}

  // Runs the workers to their end; then throws the first error, or CancellationError when
  // some files were never finished.
  void run() {
    // Never more threads than files: 3 files with a bound of 8 give 3 workers, and an empty list
    // gives none.
    const int workers = std::min(count_, std::max(1, options_.config.maxConcurrentFiles));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (int w = 0; w < workers; ++w) threads.emplace_back([this] { work(); });
    for (auto& thread : threads) thread.join();

    if (const std::exception_ptr error = firstError()) std::rethrow_exception(error);
    // With no error kept, a shortfall means a stop made workers leave early; a stop that arrives
    // after the last file finished changes nothing.
    if (finished_.load() < count_) throw CancellationError();
  }

 private:
  void work() {
    while (!group_.stop_requested()) {
      // The atomic increment gives each index to one worker; the counter may run past count_,
      // which just tells the late workers to leave.
      const int index = next_.fetch_add(1);
      if (index >= count_) return;
      try {
        transfer(index);
      } catch (...) {
        platform::MutexLock lock(errorMutex_);
        // Stored before the group is stopped, so an error that the stop causes in another worker
        // finds the slot taken and is dropped.
        if (!firstError_) firstError_ = std::current_exception();
        group_.request_stop();
        return;
      }
    }
  }

  void transfer(int index) {
    const RemoteFile& file = files_[index];
    const ByteProgressCallback onBytes =
        file.size >= 1 && options_.progress ? progress_.liveBytesCallback(index) : ByteProgressCallback{};
    const auto outcome =
        FileDownloader::ensure(file, options_.repo.remotePath(), options_.destination / file.path, false,
                               options_.config, options_.configuration, onBytes, group_.get_token());
    const int done = progress_.fileCompleted(index, file.size);
    ++finished_;
    // With 12 files this logs at 5, 10 and 12, unless the file that reaches such a count was
    // already present.
    if (outcome != FileDownloader::Outcome::alreadyPresent && (done % 5 == 0 || done == count_)) {
      downloadLogger().info("Downloaded " + std::to_string(done) + "/" + std::to_string(count_) + " " +
                            options_.subdirectory + " files");
    }
  }

  std::exception_ptr firstError() {
    platform::MutexLock lock(errorMutex_);
    return firstError_;
  }

  // Both references must stay valid until the workers are joined; download() holds the two objects
  // throughout run().
  const SubdirectoryDownloader::Options& options_;
  const std::vector<RemoteFile>& files_;
  const int count_;
  ConcurrentProgress progress_;
  std::stop_source group_;
  // Must be declared after group_: a token already stopped runs the callback during construction,
  // and on destruction the callback is unregistered before the group_ it uses goes away.
  std::stop_callback<std::function<void()>> forwardCancellation_;
  std::atomic<int> next_{0};
  std::atomic<int> finished_{0};
  platform::Mutex errorMutex_;
  std::exception_ptr firstError_ QUEDRA_GUARDED_BY(errorMutex_);
};

}  // namespace

void SubdirectoryDownloader::download(const Options& options, std::stop_token stop) {
  const std::string folderName = options.repo.folderName();
  const std::string& directory = options.subdirectory;
  if (HFClient::offlineMode())
    throw DownloadError::networkDisabled("download(" + folderName + "/" + directory + ")");
  if (options.progress) options.progress(DownloadProgress{0.0, DownloadPhase::listing()});

  const SkipPredicate& shouldSkip = options.shouldSkip;
  const std::vector<RemoteFile> files = HFTreeLister::listTree(
      options.repo.remotePath(), directory,
      [&shouldSkip](const std::string& path, bool) { return !(shouldSkip && shouldSkip(path)); },
      HFTreeLister::fetch(detail::sessionFor(options.configuration)), stop);
  const int count = static_cast<int>(files.size());
  downloadLogger().info("Found " + std::to_string(count) + " files in " + directory);
  // An empty listing reports 1.0 here, because no transfer will follow to raise the figure.
  if (options.progress)
    options.progress(DownloadProgress{count == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, count)});

  // Taken after the listing and held until the function returns, so only the transfer part waits
  // for another download into the same folder.
  platform::PathLock folderLock(options.destination);
  Transfers(options, files, stop).run();
  downloadLogger().info("Downloaded " + directory + " from " + folderName);
}

}  // namespace rivulet

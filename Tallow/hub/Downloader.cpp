/*
 * Resumes one file's HTTP download on a worker thread and renames the file to its destination once
 * its size is checked. download() measures the bytes on disk and starts transfer(), which opens
 * the incomplete file and gives it to bodyTransfer(); that loops over HTTP attempts whose bytes a
 * ChunkWriter puts on disk. downloadedSize_ carries the resume point from one attempt to the next,
 * and broadcast() takes states to the subscribers. Failures travel as exceptions up to transfer(),
 * which turns them into a failed state.
 */
#include "Tallow/hub/Downloader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "Tallow/hub/DownloadError.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/Error.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/HttpError.hpp"
#include "platform/net/TransferSilence.hpp"

namespace tallow {
namespace fs = std::filesystem;
namespace {

const platform::HttpClient& httpClient() {
  static const platform::HttpClient client;
  return client;
}

// Waits one second unless `stop` is requested first, then throws CancellationError.
void pauseBeforeRetry(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any condition;
  std::unique_lock lock(mutex);
  // Nothing notifies this local condition, so the wait ends by time-out or stop request; the false
  // predicate sends spurious wake-ups back to waiting.
  condition.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
  if (stop.stop_requested()) throw platform::CancellationError();
}

// write may take fewer bytes than asked: if it takes 60 of 100, a second call writes the other 40.
// An error can leave part of the data in the file.
void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw platform::PosixError::fromErrno("write");
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

// A chunk size of zero would leave ChunkWriter no room for a byte and make it loop forever, hence
// the fallback.
Downloader::Downloader(fs::path destination, fs::path incompleteDestination, bool inBackground,
                       std::int64_t chunkSize)
    : destination_(std::move(destination)),
      incompleteDestination_(std::move(incompleteDestination)),
      inBackground_(inBackground),
      chunkSize_(chunkSize > 0 ? chunkSize : kDefaultChunkSize) {}

Downloader::~Downloader() {
  platform::MutexLock lock(taskMutex_);
  if (task_.joinable()) {
    task_.request_stop();
    task_.join();
  }
}

int Downloader::subscribe(Listener listener) {
  int id;
  DownloadState first;
  {
    platform::MutexLock lock(mutex_);
    id = nextListener_++;
    listeners_[id] = listener;
    first = latestState_.value_or(DownloadState::notStarted());
  }
  // The first state is delivered on the caller's thread, before the id is returned; the delivery
  // mutex keeps it from overlapping a broadcast.
  platform::MutexLock delivery(deliveryMutex_);
  listener(first);
  return id;
}

void Downloader::unsubscribe(int id) {
  platform::MutexLock delivery(deliveryMutex_);  // no delivery to it is running once this returns
  // The delivery mutex comes before the state mutex, as in broadcast(); the reverse order could
  // deadlock the two.
  platform::MutexLock lock(mutex_);
  listeners_.erase(id);
}

void Downloader::broadcast(const DownloadState& state) {
  // Held until the last listener returns, so listeners see states in the order latestState_ took
  // them. The listeners are copied so that mutex_ is free while they run.
  platform::MutexLock delivery(deliveryMutex_);
  std::vector<Listener> listeners;
  {
    platform::MutexLock lock(mutex_);
    latestState_ = state;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  for (const auto& listener : listeners) listener(state);
}

std::optional<std::int64_t> Downloader::expectedSize() const {
  platform::MutexLock lock(mutex_);
  return expectedSize_;
}

std::int64_t Downloader::incompleteFileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

void Downloader::moveDownloadedFile(const fs::path& from, const fs::path& to) {
  // symlink_status looks at the link itself, so a dangling link at `to` is removed too.
  if (fs::exists(fs::symlink_status(to))) fs::remove(to);
  if (to.has_parent_path()) fs::create_directories(to.parent_path());
  fs::rename(from, to);
}

void Downloader::download(const std::string& url, const std::optional<std::string>& token,
                          const std::optional<platform::HttpHeaders>& headers,
                          std::optional<std::int64_t> expectedSize, double timeout, int numRetries) {
  platform::MutexLock lock(taskMutex_);
  // The old worker is joined first, so two never write the incomplete file together and the size
  // measured below no longer changes.
  if (task_.joinable()) {
    task_.request_stop();
    task_.join();
  }
  {
    platform::MutexLock state(mutex_);
    expectedSize_ = expectedSize;
  }
  Request request{url, headers.value_or(platform::HttpHeaders{}), timeout, numRetries};
  if (token) request.headers.set("Authorization", "Bearer " + *token);
  const std::int64_t resumeSize = incompleteFileSize(incompleteDestination_);
  task_ = std::jthread(
      [this, request, resumeSize](std::stop_token stop) { transfer(request, resumeSize, stop); });
}

// Requests the stop without joining, so the worker may still be winding down when this returns.
void Downloader::cancel() {
  {
    platform::MutexLock lock(taskMutex_);
    task_.request_stop();
  }
  broadcast(DownloadState::failed(std::make_exception_ptr(
      platform::HttpError(platform::HttpError::Code::cancelled, incompleteDestination_.string()))));
}

void Downloader::transfer(const Request& request, std::int64_t resumeSize, std::stop_token stop) {
  {
    platform::MutexLock lock(mutex_);
    downloadedSize_ = resumeSize;
  }
  const auto expected = expectedSize();
  // Bytes already on disk count at once: 30 of an expected 120 give 0.25. An expected size of 0 is
  // kept out of the division.
  if (resumeSize > 0 && expected && *expected >= 1) {
    broadcast(DownloadState::downloading(static_cast<double>(resumeSize) / static_cast<double>(*expected),
                                         std::nullopt));
  } else {
    broadcast(DownloadState::downloading(0, std::nullopt));
  }
  int fd = -1;
  try {
    // There is no O_CREAT or O_TRUNC: the file must already exist, and the bytes to resume from
    // are kept.
    fd = ::open(incompleteDestination_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw platform::PosixError::fromErrno("open", incompleteDestination_.string());
    if (resumeSize > 0 && ::lseek(fd, 0, SEEK_END) < 0) throw platform::PosixError::fromErrno("lseek");
    bodyTransfer(request, fd, request.numRetries, stop);
    // A stop seen after the last byte still cancels, so the file is not moved into place.
    if (stop.stop_requested()) throw platform::CancellationError();
    ::close(fd);
    // If the move fails, the handler must not close this number again: another thread may have
    // been given it.
    fd = -1;
    moveDownloadedFile(incompleteDestination_, destination_);
    broadcast(DownloadState::completed(destination_));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    broadcast(DownloadState::failed(std::current_exception()));
  }
}

namespace {

// Writes the body through to the file as it arrives and counts it in `chunkSize` chunks:
// progress is reported once per whole chunk, at the chunk's boundary. Writing straight from
// the transfer's cache-warm buffer keeps up with the network; staging whole chunks in memory
// first cost about a third of the throughput. A 200 answer to a ranged request starts the
// file over.
class ChunkWriter final : public platform::HttpTransferDelegate {
 public:
  // `limit`: the most bytes the file may hold (its expected size), or below 0 for no bound.
  ChunkWriter(int fd, std::int64_t chunkSize, std::int64_t startTotal, std::int64_t limit,
              std::function<void(std::int64_t)> onChunk)
      : fd_(fd), chunkSize_(chunkSize), total_(startTotal), limit_(limit), onChunk_(std::move(onChunk)) {}

  bool didReceiveResponse(const platform::HttpResponse& response) override {
    if (response.statusCode < 200 || response.statusCode > 299) {
      badStatus_ = true;
      return false;
    }
    // total_ is above 0 at this point only if a Range was sent, and 206 marks a partial body.
    // Truncating does not move the file offset, so without the seek the new body would start after
    // a hole.
    if (total_ > 0 && response.statusCode != 206) {
      // The server ignored the Range: the body is the whole file.
      if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        writeError_ = std::make_exception_ptr(platform::PosixError::fromErrno("ftruncate"));
        return false;
      }
      restarted_ = true;
      total_ = 0;
    }
    return true;
  }

  bool didReceiveData(const char* data, std::size_t size) override {
    // Comparing with the room left avoids overflowing a sum. With a limit of 100 and 90 bytes
    // held, a block of 10 is taken and one of 11 is refused whole.
    if (limit_ >= 0 && static_cast<std::int64_t>(size) > limit_ - total_) {
      // Bytes past the file's size are no part of it: none is written.
      tooLong_ = true;
      return false;
    }
    while (size > 0) {
      // Blocks are cut at chunk boundaries: with chunks of 10 and 8 bytes counted, a block of 5 is
      // written as 2, which completes and reports a chunk, then 3.
      const auto room = static_cast<std::size_t>(chunkSize_ - inChunk_);
      const std::size_t take = std::min(room, size);
      try {
        writeAll(fd_, data, take);
      } catch (...) {
        // Kept for bodyTransfer() to rethrow, instead of being thrown through the HTTP client.
        writeError_ = std::current_exception();
        return false;
      }
      data += take;
      size -= take;
      total_ += static_cast<std::int64_t>(take);
      inChunk_ += static_cast<std::int64_t>(take);
      if (inChunk_ == chunkSize_) {
        inChunk_ = 0;
        onChunk_(total_);
      }
    }
    return true;
  }

  bool badStatus() const { return badStatus_; }
  bool tooLong() const { return tooLong_; }
  bool restarted() const { return restarted_; }
  std::exception_ptr writeError() const { return writeError_; }
  // Bytes in the file: a retry resumes from here.
  std::int64_t total() const { return total_; }

 private:
  int fd_;
  std::int64_t chunkSize_;
  std::int64_t total_;
  std::int64_t limit_;
  std::int64_t inChunk_ = 0;  // bytes written since the last whole chunk
  std::function<void(std::int64_t)> onChunk_;
  bool badStatus_ = false;
  bool tooLong_ = false;
  bool restarted_ = false;
  std::exception_ptr writeError_;
};

}  // namespace

// `remaining` counts the retries still allowed, so 5 permits six attempts if no chunk completes;
// each completed chunk sets it back to 5, whatever numRetries was. Only HttpErrors are retried,
// and not when the writer refused the response or its data.
void Downloader::bodyTransfer(const Request& request, int fd, int remaining, std::stop_token stop) {
  double silence = 0;  // seconds the attempts since the last byte waited for one
  bool silenceTold = false;
  for (;;) {
    std::int64_t downloaded;
    {
      platform::MutexLock lock(mutex_);
      downloaded = downloadedSize_;
    }
    platform::HttpRequest http;
    http.url = request.url;
    http.headers = request.headers;
    http.timeout = std::chrono::duration<double>(request.timeout);
    // Range offsets count from zero, so 500 bytes on disk ask for "bytes=500-". The file offset is
    // set to the same number, which joins the answer on without a gap.
    if (downloaded > 0) http.headers.set("Range", "bytes=" + std::to_string(downloaded) + "-");
    if (::lseek(fd, downloaded, SEEK_SET) < 0) throw platform::PosixError::fromErrno("lseek");

    const auto expected = expectedSize();
    auto lastReportTime = std::chrono::steady_clock::now();
    std::int64_t lastReportTotal = downloaded;
    ChunkWriter writer(fd, chunkSize_, downloaded, expected.value_or(-1), [&](std::int64_t total) {
      {
        platform::MutexLock lock(mutex_);
        downloadedSize_ = total;
      }
      remaining = 5;
      // Without an expected size there is no fraction to report, so the chunk passes without a
      // broadcast.
      if (!expected) return;
      const double progress =
          *expected == 0 ? 0 : static_cast<double>(total) / static_cast<double>(*expected);
      const auto now = std::chrono::steady_clock::now();
      const double elapsed = std::chrono::duration<double>(now - lastReportTime).count();
      std::optional<double> speed;
      // Covers only the bytes since this attempt's previous report: 10,000,000 in 2 seconds give
      // 5,000,000.
      if (elapsed > 0) speed = static_cast<double>(total - lastReportTotal) / elapsed;
      lastReportTime = now;
      lastReportTotal = total;
      broadcast(DownloadState::downloading(progress, speed));
    });
    try {
      httpClient().perform(http, writer, stop);
      // The writer's refusals are examined here and in the handler, so the outcome does not depend
      // on how perform() ends after a delegate returns false.
      if (writer.tooLong()) discardIncomplete(fd);
      if (writer.badStatus()) throw DownloadError::unexpectedError();
      if (writer.writeError()) std::rethrow_exception(writer.writeError());
      platform::MutexLock lock(mutex_);
      // Adds the bytes after the last whole chunk, which the callback never reported.
      downloadedSize_ = writer.total();
    } catch (const platform::HttpError& error) {
      if (writer.tooLong()) discardIncomplete(fd);
      if (writer.writeError()) std::rethrow_exception(writer.writeError());
      if (writer.badStatus()) throw DownloadError::unexpectedError();
      if (error.code() == platform::HttpError::Code::cancelled || remaining <= 0) throw;
      {
        platform::MutexLock lock(mutex_);
        // A partial chunk is kept too: with 10 MB chunks, a fresh download broken at 14 MB resumes
        // at 14, not 10.
        downloadedSize_ = writer.total();
      }
      // An attempt that timed out without a byte was silent for its whole time-out.
      const bool silentAttempt =
          error.code() == platform::HttpError::Code::timedOut && writer.total() == downloaded;
      // Consecutive silent attempts add up: three with a 10 second time-out make 30. Any other
      // failure resets the sum and allows a new notice later.
      silence = silentAttempt ? silence + std::max(1.0, request.timeout) : 0;
      if (silentAttempt && silence >= platform::kSilenceNoticeSeconds && !silenceTold) {
        silenceTold = true;
        broadcast(DownloadState::silent(expected && *expected > 0 ? static_cast<double>(writer.total()) /
                                                                        static_cast<double>(*expected)
                                                                  : 0));
      }
      if (!silentAttempt) silenceTold = false;
      // A stop during the pause throws out of the loop, so no further request is made.
      pauseBeforeRetry(stop);
      --remaining;
      continue;
    }
    break;
  }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) throw platform::PosixError::fromErrno("lseek");
  const auto expected = expectedSize();
  // Catches a body that ended early without an error: 90 bytes of an expected 100 are discarded,
  // not resumed.
  if (expected && *expected != size) discardIncomplete(fd);
}

void Downloader::discardIncomplete(int fd) {
  // Neither resumed nor moved into place: a later download starts from nothing.
  if (::ftruncate(fd, 0) != 0) throw platform::PosixError::fromErrno("ftruncate");
  std::error_code ignored;
  // A failed removal can be ignored because the file is already empty and would resume from 0.
  fs::remove(incompleteDestination_, ignored);
  throw DownloadError::unexpectedError();
}

}  // namespace tallow

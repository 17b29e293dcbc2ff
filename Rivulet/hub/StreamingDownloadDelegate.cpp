/*
 * Writes the body of one HTTP transfer to a file, continuing or restarting it as the response
 * status tells, and stops the transfer when too few bytes arrive within a time window. attach()
 * stores the stop source and starts the watchdog; the response opens the file, data is written to
 * it, and complete() closes it and turns the recorded state into a response or a single error. The
 * mutex guards the state these steps share with cancel() and checkStall(), while callbacks, stop
 * requests and timer cancellation run outside it.
 */
#include "Rivulet/hub/StreamingDownloadDelegate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/Error.hpp"

namespace rivulet {
namespace {

// The total after "/" in "bytes 400-899/900"; nullopt for "*" or anything unreadable.
std::optional<std::int64_t> contentRangeTotal(const std::string& value) {
  const std::size_t slash = value.find_last_of('/');
  std::string_view last = slash == std::string::npos ? std::string_view(value) : std::string_view(value).substr(slash + 1);
  if (last.empty()) {
    // Empty pieces are dropped: take the piece before a trailing "/".
    const std::string_view before = std::string_view(value).substr(0, slash);
    const std::size_t previous = before.find_last_of('/');
    last = previous == std::string_view::npos ? before : before.substr(previous + 1);
  }
  std::int64_t total = 0;
  const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), total);
  if (error != std::errc{} || end != last.data() + last.size()) return std::nullopt;
  return total;
}

void writeAll(int fd, const char* data, std::size_t size, const std::filesystem::path& file) {
  // write() may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw platform::PosixError::fromErrno("write", file.string());
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

StreamingDownloadDelegate::StreamingDownloadDelegate(std::filesystem::path destination, std::int64_t resumeOffset,
                                                     std::string path, std::int64_t minStallBytes,
                                                     double stallWindow, ByteProgressCallback onProgress,
                                                     ResponseCallback onResponse)
    : destination_(std::move(destination)),
      resumeOffset_(resumeOffset),
      path_(std::move(path)),
      minStallBytes_(minStallBytes),
      stallWindow_(stallWindow),
      onProgress_(std::move(onProgress)),
      onResponse_(std::move(onResponse)) {}

StreamingDownloadDelegate::~StreamingDownloadDelegate() {
  std::optional<StallWatchdogQueue::TimerId> watchdog;
  {
    std::lock_guard lock(mutex_);
    closeFile();
    watchdog = std::exchange(watchdog_, std::nullopt);
  }
  // Called without mutex_, because it waits for a running tick and checkStall() needs that mutex.
  // If the tick itself held the last reference, this runs on the watchdog thread and returns
  // without waiting.
  if (watchdog) StallWatchdogQueue::shared().cancel(*watchdog);
}

void StreamingDownloadDelegate::attach(std::stop_source task) {
  {
    std::lock_guard lock(mutex_);
    // A cancel() that came before attach() had no task to stop, so it takes effect here.
    if (cancelled_) {
      finished_ = true;
      throw CancellationError();
    }
    task_ = std::move(task);
  }
  if (minStallBytes_ < 1 || !(stallWindow_ > 0)) return;  // no watchdog for this transfer

  // Weak, so that the timer does not keep the delegate alive.
  std::weak_ptr<StreamingDownloadDelegate> weak = weak_from_this();
  // The cap of 1e9 seconds gives 1e18 nanoseconds, which still fits a signed 64-bit integer; a 30
  // s window gives 30,000,000,000.
  const auto interval = std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(stallWindow_, 1e9) * 1e9));
  const auto id = StallWatchdogQueue::shared().scheduleRepeating(interval, [weak] {
    if (auto delegate = weak.lock()) delegate->checkStall();
  });
  // complete() may have run since the first locked block and found no timer id to cancel. In that
  // case the new timer is cancelled here.
  bool alreadyFinished = false;
  {
    std::lock_guard lock(mutex_);
    alreadyFinished = finished_;
    if (!alreadyFinished) watchdog_ = id;
  }
  if (alreadyFinished) StallWatchdogQueue::shared().cancel(id);
}

void StreamingDownloadDelegate::cancel() {
  std::optional<std::stop_source> task;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    task = task_;
  }
  // Done after unlocking, since request_stop() runs registered stop callbacks on this thread, and
  // one that came back into this object would block on mutex_.
  if (task) task->request_stop();
}

void StreamingDownloadDelegate::checkStall() {
  std::optional<std::stop_source> task;
  {
    std::lock_guard lock(mutex_);
    if (finished_ || stalled_ || !task_) return;
    // With a minimum of 1000, going from 5000 to 5400 bytes in one window is a stall; reaching
    // 6200 is not, and the next window counts from 6200.
    const std::int64_t progress = bytesWritten_ - bytesAtWindowStart_;
    bytesAtWindowStart_ = bytesWritten_;
    if (progress >= minStallBytes_) return;
    // Set before the stop request, so that complete() reports a stall rather than the cancellation
    // it causes.
    stalled_ = true;
    task = task_;
  }
  downloadLogger().warning("Download of " + path_ + " stalled (<" + std::to_string(minStallBytes_) +
                                   " bytes in " + std::to_string(static_cast<std::int64_t>(std::trunc(stallWindow_))) +
                                   "s); cancelling for retry.");
  task->request_stop();
}

bool StreamingDownloadDelegate::didReceiveResponse(const platform::HttpResponse& response) {
  if (onResponse_) onResponse_(response);
  // No file is opened for such an answer, so bytes already on disk stay as they are.
  if (response.statusCode < 200 || response.statusCode > 299) return true;  // the body is dropped

  std::int64_t offset = 0;
  int fd = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  try {
    if (fd < 0) throw platform::PosixError::fromErrno("open", destination_.string());
    if (response.statusCode == 206) {
      // New bytes go to the end of the file while counting starts at resumeOffset_, so the two
      // agree only if the file is exactly that long.
      if (::lseek(fd, 0, SEEK_END) < 0) throw platform::PosixError::fromErrno("lseek", destination_.string());
      offset = resumeOffset_;
    } else {
      // A server that ignores the range sends the whole file: start it again from zero.
      // An empty file is left alone: truncating one makes some file systems flush the
      // whole rewritten file when it is closed.
      struct stat status {};
      if (::fstat(fd, &status) != 0) throw platform::PosixError::fromErrno("fstat", destination_.string());
      if (status.st_size > 0 && ::ftruncate(fd, 0) != 0)
        throw platform::PosixError::fromErrno("ftruncate", destination_.string());
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::lock_guard lock(mutex_);
    // Kept for complete() to rethrow; the false result is what the caller sees now.
    writeError_ = std::current_exception();
    return false;
  }

  std::int64_t total = -1;
  const auto range = response.headers.value("Content-Range");
  // Content-Range states the full size, while the content length covers this body only. Resuming
  // at 400 with 500 bytes to come gives 900 either way; with neither, the total stays -1.
  if (const auto fromRange = range ? contentRangeTotal(*range) : std::nullopt) {
    total = *fromRange;
  } else if (response.expectedContentLength >= 0) {
    total = offset + response.expectedContentLength;
  }
  std::lock_guard lock(mutex_);
  fd_ = fd;
  bytesWritten_ = offset;
  expectedTotal_ = total;
  return true;
}

bool StreamingDownloadDelegate::didReceiveData(const char* data, std::size_t size) {
  std::optional<std::pair<std::int64_t, std::int64_t>> progress;
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 && !writeError_) return true;  // an error answer's body
    if (!writeError_) {
      try {
        writeAll(fd_, data, size, destination_);
        bytesWritten_ += static_cast<std::int64_t>(size);
        // Both numbers are copied under the lock, so the callback gets a matching pair after it is
        // released.
        progress.emplace(bytesWritten_, expectedTotal_);
      } catch (...) {
        writeError_ = std::current_exception();
      }
    }
    // Empty after a failed write, whether in this call or an earlier one; the first error is kept
    // and nothing more is written.
    if (!progress) cancelled_ = true;
  }
  if (!progress) return false;  // a write failed: abandon the transfer
  if (onProgress_) onProgress_(progress->first, progress->second);
  return true;
}

platform::HttpResponse StreamingDownloadDelegate::complete(const std::optional<platform::HttpResponse>& response,
                                                           const std::exception_ptr& taskError) {
  std::optional<StallWatchdogQueue::TimerId> watchdog;
  bool stalled = false;
  std::exception_ptr writeError;
  {
    std::lock_guard lock(mutex_);
    // Set before the timer is cancelled, so a tick that still gets in returns at once.
    finished_ = true;
    watchdog = std::exchange(watchdog_, std::nullopt);
    task_.reset();
    closeFile();
    stalled = stalled_;
    writeError = writeError_;
  }
  if (watchdog) StallWatchdogQueue::shared().cancel(*watchdog);
  // The order picks the root cause: after a stall or a failed write, taskError may show only that
  // the transfer was stopped.
  if (stalled) throw DownloadError::stalled(path_, stallWindow_);
  if (writeError) std::rethrow_exception(writeError);
  if (taskError) std::rethrow_exception(taskError);
  if (response) return *response;
  throw DownloadError::invalidResponse();
}

void StreamingDownloadDelegate::closeFile() {
  // Needs mutex_ held. The reset to -1 lets the destructor call this again after complete()
  // without closing a reused descriptor.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace rivulet

#include "platform/net/StreamingDownloadDelegate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/core/CancellationError.hpp"
#include "platform/core/Error.hpp"
#include "platform/net/TransferError.hpp"

namespace platform {
namespace {

// The total after "/" in "bytes 400-899/900"; nullopt for "*" or anything unreadable.
std::optional<std::int64_t> contentRangeTotal(const std::string& value) {
  const std::size_t slash = value.find_last_of('/');
  std::string_view last =
      slash == std::string::npos ? std::string_view(value) : std::string_view(value).substr(slash + 1);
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
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw PosixError::fromErrno("write", file.string());
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

StreamingDownloadDelegate::StreamingDownloadDelegate(StreamingDownloadOptions options)
    : options_(std::move(options)) {}

std::chrono::steady_clock::time_point StreamingDownloadDelegate::now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

// Ticks and windows of the same length in whole nanoseconds: a tick never comes just short
// of its window's end.
std::chrono::nanoseconds StreamingDownloadDelegate::window() const {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(options_.stallWindow, 1e9) * 1e9));
}

bool StreamingDownloadDelegate::watchesWindow() const {
  return options_.minStallBytes >= 1 && options_.stallWindow > 0;
}

bool StreamingDownloadDelegate::watchesSilence() const {
  return options_.silenceNotice > 0 || options_.silenceLimit > 0;
}

StreamingDownloadDelegate::~StreamingDownloadDelegate() {
  std::optional<StallWatchdogQueue::TimerId> watchdog;
  {
    MutexLock lock(mutex_);
    closeFile();
    watchdog = std::exchange(watchdog_, std::nullopt);
  }
  if (watchdog) options_.watchdogQueue->cancel(*watchdog);
}

void StreamingDownloadDelegate::attach(std::stop_source task) {
  {
    MutexLock lock(mutex_);
    if (cancelled_) {
      finished_ = true;
      throw CancellationError();
    }
    task_ = std::move(task);
    windowStart_ = lastByte_ = now();
  }
  if (!(watchesWindow() || watchesSilence()) || !options_.watchdogQueue) return;  // no watchdog

  std::weak_ptr<StreamingDownloadDelegate> weak = weak_from_this();
  // Silence is told apart to the second; a window alone is looked at once per window.
  auto interval = watchesWindow() ? window() : std::chrono::nanoseconds(std::chrono::seconds(1));
  for (const double seconds : {options_.silenceNotice, options_.silenceLimit}) {
    if (seconds > 0)
      interval = std::min(
          interval, std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(seconds / 4, 1.0) * 1e9)));
  }
  const auto id = options_.watchdogQueue->scheduleRepeating(interval, [weak] {
    if (auto delegate = weak.lock()) delegate->checkStall();
  });
  bool alreadyFinished = false;
  {
    MutexLock lock(mutex_);
    alreadyFinished = finished_;
    if (!alreadyFinished) watchdog_ = id;
  }
  if (alreadyFinished) options_.watchdogQueue->cancel(id);
}

void StreamingDownloadDelegate::cancel() {
  std::optional<std::stop_source> task;
  {
    MutexLock lock(mutex_);
    cancelled_ = true;
    task = task_;
  }
  if (task) task->request_stop();
}

void StreamingDownloadDelegate::checkStall() {
  std::optional<std::stop_source> task;
  bool notice = false;
  {
    MutexLock lock(mutex_);
    if (finished_ || stalled_ || !task_) return;
    const auto at = now();
    const double silence = std::chrono::duration<double>(at - lastByte_).count();
    if (options_.silenceLimit > 0 && silence >= options_.silenceLimit) {
      silent_ = stalled_ = true;
    } else if (watchesWindow() && at - windowStart_ >= window()) {
      const std::int64_t progress = bytesWritten_ - bytesAtWindowStart_;
      bytesAtWindowStart_ = bytesWritten_;
      windowStart_ += window();
      stalled_ = progress < options_.minStallBytes;
    }
    // Told even when the same tick ends the attempt: the user learns why it starts again.
    if (options_.silenceNotice > 0 && silence >= options_.silenceNotice && !silenceNoticed_)
      notice = silenceNoticed_ = true;
    if (stalled_) task = task_;
  }
  if (notice && options_.onSilence) options_.onSilence();
  if (!task) return;
  if (options_.onStall) options_.onStall();
  task->request_stop();
}

bool StreamingDownloadDelegate::didReceiveResponse(const HttpResponse& response) {
  if (response.statusCode < 200 || response.statusCode > 299) {
    if (options_.onResponse) options_.onResponse(response);
    return true;  // the body is dropped
  }

  const std::int64_t offset = response.statusCode == 206 ? options_.resumeOffset : 0;
  std::int64_t total = -1;
  const auto range = response.headers.value("Content-Range");
  if (const auto fromRange = range ? contentRangeTotal(*range) : std::nullopt) {
    total = *fromRange;
  } else if (response.expectedContentLength >= 0) {
    total = offset + response.expectedContentLength;
  }
  if (options_.maxBytes >= 0 && total > options_.maxBytes) {
    // Refused before the file is touched.
    MutexLock lock(mutex_);
    tooLong_ = true;
    cancelled_ = true;
    return false;
  }

  int fd = ::open(options_.destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  try {
    if (fd < 0) throw PosixError::fromErrno("open", options_.destination.string());
    if (response.statusCode == 206) {
      if (::lseek(fd, 0, SEEK_END) < 0) throw PosixError::fromErrno("lseek", options_.destination.string());
    } else {
      // A server that ignores the range sends the whole file: start it again from zero.
      // An empty file is left alone: truncating one makes some file systems flush the
      // whole rewritten file when it is closed.
      struct stat status {};
      if (::fstat(fd, &status) != 0) throw PosixError::fromErrno("fstat", options_.destination.string());
      if (status.st_size > 0 && ::ftruncate(fd, 0) != 0)
        throw PosixError::fromErrno("ftruncate", options_.destination.string());
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    MutexLock lock(mutex_);
    writeError_ = std::current_exception();
    return false;
  }

  // Handed on only once the bytes of an earlier body are gone: a caller records the new
  // body's validator here, and a process killed between the two would otherwise leave the
  // old bytes vouched for by the new validator, to be resumed into a torn file.
  if (options_.onResponse) {
    try {
      options_.onResponse(response);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }

  MutexLock lock(mutex_);
  fd_ = fd;
  bytesWritten_ = offset;
  expectedTotal_ = total;
  return true;
}

bool StreamingDownloadDelegate::didReceiveData(const char* data, std::size_t size) {
  std::optional<std::pair<std::int64_t, std::int64_t>> progress;
  {
    MutexLock lock(mutex_);
    if (fd_ < 0 && !writeError_) return true;  // an error answer's body
    if (options_.maxBytes >= 0 && static_cast<std::int64_t>(size) > options_.maxBytes - bytesWritten_) {
      tooLong_ = true;
    } else if (!writeError_) {
      try {
        writeAll(fd_, data, size, options_.destination);
        bytesWritten_ += static_cast<std::int64_t>(size);
        if (watchesSilence()) {
          lastByte_ = now();
          silenceNoticed_ = false;
        }
        progress.emplace(bytesWritten_, expectedTotal_);
      } catch (...) {
        writeError_ = std::current_exception();
      }
    }
    if (!progress) cancelled_ = true;
  }
  if (!progress) return false;  // a write failed or the bound is reached: abandon the transfer
  if (options_.onProgress) options_.onProgress(progress->first, progress->second);
  return true;
}

HttpResponse StreamingDownloadDelegate::complete(const std::optional<HttpResponse>& response,
                                                 const std::exception_ptr& taskError) {
  std::optional<StallWatchdogQueue::TimerId> watchdog;
  bool stalled = false;
  bool silent = false;
  bool tooLong = false;
  std::exception_ptr writeError;
  {
    MutexLock lock(mutex_);
    finished_ = true;
    watchdog = std::exchange(watchdog_, std::nullopt);
    task_.reset();
    closeFile();
    stalled = stalled_;
    silent = silent_;
    tooLong = tooLong_;
    writeError = writeError_;
  }
  if (watchdog) options_.watchdogQueue->cancel(*watchdog);
  if (stalled) throw TransferError::stalled(silent ? options_.silenceLimit : options_.stallWindow);
  if (tooLong) throw TransferError::tooLong(options_.maxBytes);
  if (writeError) std::rethrow_exception(writeError);
  if (taskError) std::rethrow_exception(taskError);
  if (response) return *response;
  throw TransferError::noResponse();
}

void StreamingDownloadDelegate::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

HttpResponse streamDownload(const HttpClient& client, const HttpRequest& request,
                            StreamingDownloadOptions options, std::stop_token stop) {
  auto delegate = std::make_shared<StreamingDownloadDelegate>(std::move(options));
  std::stop_source task;
  std::stop_callback onCancel(stop, [&delegate] { delegate->cancel(); });
  delegate->attach(task);

  std::optional<HttpResponse> response;
  std::exception_ptr error;
  try {
    response = client.perform(request, *delegate, task.get_token());
  } catch (...) {
    error = std::current_exception();
  }
  return delegate->complete(response, error);
}

}  // namespace platform

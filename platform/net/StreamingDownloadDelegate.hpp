// The receiving side of one streaming transfer into a partial file: writes a 2xx body
// (appending after a 206 answer, from zero after any other 2xx), reports bytes written,
// hands the response head on, stops a body that would make the file longer than its bound
// before writing a byte past it, and runs the stall watchdog that cancels a transfer moving
// fewer than `minStallBytes` in a `stallWindow`, says when nothing has arrived for
// `silenceNotice` and cancels a transfer silent for `silenceLimit`.
//
// Thread-safe: the transfer's thread, the caller's cancellation and the watchdog queue all
// reach it; its state lives under one mutex. Progress and response callbacks run outside
// the mutex on the transfer's thread; the stall callback on the watchdog queue's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/StallWatchdogQueue.hpp"

namespace platform {

// What one streaming transfer writes where, and how it is watched.
struct StreamingDownloadOptions {
  // The partial file; created when missing.
  std::filesystem::path destination;
  // Bytes already in `destination` that a 206 answer continues.
  std::int64_t resumeOffset = 0;
  // Fewer bytes than this in one stall window means the transfer is stalled. Below 1, or a
  // window that is not positive, turns the watchdog off.
  std::int64_t minStallBytes = 0;
  // Length of one stall window, in seconds.
  double stallWindow = 0;
  // The most bytes `destination` may hold, those a resumed body continues included; below 0
  // for no bound. A head announcing more is refused before anything is written, and a body
  // piece that would pass it is not written: the transfer stops with TransferError::tooLong.
  std::int64_t maxBytes = -1;
  // The queue whose thread runs the watchdog; required when the watchdog is on, and must
  // outlive the transfer.
  StallWatchdogQueue* watchdogQueue = nullptr;
  // (bytes written so far, expected total or -1), after each write.
  std::function<void(std::int64_t written, std::int64_t expected)> onProgress;
  // Every response head, before its body; for a body written from byte zero, after the
  // bytes the partial file held before are gone.
  std::function<void(const HttpResponse&)> onResponse;
  // Once, when the watchdog cancels a stalled transfer.
  std::function<void()> onStall;
  // Seconds without a single byte (from the start, or since the last byte) after which
  // `onSilence` is called, once per silence; not positive for never.
  double silenceNotice = 0;
  // Seconds without a single byte after which the transfer is stalled, however long its
  // window; not positive for never.
  double silenceLimit = 0;
  // On the watchdog queue's thread.
  std::function<void()> onSilence;
  // The monotonic clock the watchdog measures by; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

class StreamingDownloadDelegate final : public HttpTransferDelegate,
                                        public std::enable_shared_from_this<StreamingDownloadDelegate> {
 public:
  explicit StreamingDownloadDelegate(StreamingDownloadOptions options);
  ~StreamingDownloadDelegate() override;

  // Registers the transfer (cancelled through `task`) and starts the watchdog when enabled.
  // Throws CancellationError, sending nothing, when the caller cancelled before.
  void attach(std::stop_source task) QUEDRA_EXCLUDES(mutex_);
  // The caller's cancellation: marks the transfer abandoned and stops it if attached.
  void cancel() QUEDRA_EXCLUDES(mutex_);
  // One watchdog tick, reading the options' clock.
  void checkStall() QUEDRA_EXCLUDES(mutex_);

  bool didReceiveResponse(const HttpResponse& response) override QUEDRA_EXCLUDES(mutex_);
  bool didReceiveData(const char* data, std::size_t size) override QUEDRA_EXCLUDES(mutex_);

  // The transfer ended with `response`, or with `taskError`. Returns the response whatever
  // its status, or throws, first that applies: TransferError::stalled, TransferError::tooLong,
  // the write error, the transfer's error, TransferError::noResponse.
  HttpResponse complete(const std::optional<HttpResponse>& response, const std::exception_ptr& taskError)
      QUEDRA_EXCLUDES(mutex_);

 private:
  void closeFile() QUEDRA_REQUIRES(mutex_);
  std::chrono::steady_clock::time_point now() const;
  std::chrono::nanoseconds window() const;
  bool watchesWindow() const;
  bool watchesSilence() const;

  const StreamingDownloadOptions options_;

  Mutex mutex_;
  std::optional<std::stop_source> task_ QUEDRA_GUARDED_BY(mutex_);
  int fd_ QUEDRA_GUARDED_BY(mutex_) = -1;
  std::int64_t bytesWritten_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::int64_t expectedTotal_ QUEDRA_GUARDED_BY(mutex_) = -1;
  std::exception_ptr writeError_ QUEDRA_GUARDED_BY(mutex_);
  bool finished_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::optional<StallWatchdogQueue::TimerId> watchdog_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t bytesAtWindowStart_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::chrono::steady_clock::time_point windowStart_ QUEDRA_GUARDED_BY(mutex_);
  std::chrono::steady_clock::time_point lastByte_ QUEDRA_GUARDED_BY(mutex_);
  bool silenceNoticed_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool silent_ QUEDRA_GUARDED_BY(mutex_) = false;  // stalled by silence
  bool stalled_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool tooLong_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool cancelled_ QUEDRA_GUARDED_BY(mutex_) = false;
};

// Runs one transfer of `request` through `client` into `options.destination` and returns
// the response whatever its status. Throws TransferError::stalled, TransferError::tooLong, a
// file error, the transport's error, or CancellationError when `stop` was requested before the request
// went out.
HttpResponse streamDownload(const HttpClient& client, const HttpRequest& request,
                            StreamingDownloadOptions options, std::stop_token stop = {});

}  // namespace platform

// The receiving side of one streaming transfer: writes a 2xx body into the partial file
// (appending after a 206 answer, from zero after any other 2xx), reports bytes written,
// hands the response head on, and runs the stall watchdog that cancels a transfer moving
// fewer than `minStallBytes` in a `stallWindow`.
//
// Thread-safe: the transfer's thread, the caller's cancellation and the watchdog queue all
// reach it; its state lives under one mutex. Progress and response callbacks run outside
// the mutex on the transfer's thread.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/ProgressReporter.hpp"
#include "Rivulet/hub/StallWatchdogQueue.hpp"
#include "platform/net/HttpClient.hpp"

namespace rivulet {

class StreamingDownloadDelegate final : public platform::HttpTransferDelegate,
                                        public std::enable_shared_from_this<StreamingDownloadDelegate> {
 public:
  using ResponseCallback = std::function<void(const platform::HttpResponse&)>;

  StreamingDownloadDelegate(std::filesystem::path destination, std::int64_t resumeOffset, std::string path,
                            std::int64_t minStallBytes, double stallWindow, ByteProgressCallback onProgress,
                            ResponseCallback onResponse);
  ~StreamingDownloadDelegate() override;

  // Registers the transfer (cancelled through `task`) and starts the watchdog when enabled.
  // Throws CancellationError, sending nothing, when the caller cancelled before.
  void attach(std::stop_source task);
  // The caller's cancellation: marks the transfer abandoned and stops it if attached.
  void cancel();
  // One watchdog tick.
  void checkStall();

  bool didReceiveResponse(const platform::HttpResponse& response) override;
  bool didReceiveData(const char* data, std::size_t size) override;

  // The transfer ended with `response`, or with `taskError`. Returns the response whatever
  // its status, or throws, first that applies: DownloadError::stalled, the write error,
  // the transfer's error, DownloadError::invalidResponse.
  platform::HttpResponse complete(const std::optional<platform::HttpResponse>& response,
                                  const std::exception_ptr& taskError);

 private:
  void closeFile();  // REQUIRES: mutex_ held

  const std::filesystem::path destination_;
  const std::int64_t resumeOffset_;
  const std::string path_;
  const std::int64_t minStallBytes_;
  const double stallWindow_;
  const ByteProgressCallback onProgress_;
  const ResponseCallback onResponse_;

  std::mutex mutex_;
  std::optional<std::stop_source> task_;
  int fd_ = -1;
  std::int64_t bytesWritten_ = 0;
  std::int64_t expectedTotal_ = -1;
  std::exception_ptr writeError_;
  bool finished_ = false;
  std::optional<StallWatchdogQueue::TimerId> watchdog_;
  std::int64_t bytesAtWindowStart_ = 0;
  bool stalled_ = false;
  bool cancelled_ = false;
};

}  // namespace rivulet

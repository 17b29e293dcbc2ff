// One file's chunked, resumable transfer over HTTP into an "incomplete" file: resumes from
// the bytes already there with an open-ended Range request (starting over when a server
// ignores the Range), writes the body to disk as it arrives, reports progress and speed
// once per `chunkSize` chunk, retries broken bodies after a one-second pause, checks the final size
// and moves the file into place. A body that would make the file longer than the expected size,
// or a file of another size at the end, fails the download and removes the incomplete file. States go to any
// number of subscribers; each new subscriber first receives the latest state (or notStarted). The transfer
// runs on a thread of its own; `cancel` stops it and announces a cancelled failure. Thread-safe: subscribers,
// counters and the transfer handle live under mutexes; listeners are called one at a time, outside the state
// mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Tallow/hub/DownloadState.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/net/HttpHeaders.hpp"

namespace tallow {

class Downloader {
 public:
  using Listener = std::function<void(const DownloadState&)>;
  static constexpr std::int64_t kDefaultChunkSize = 10 * 1024 * 1024;

  // `inBackground` is recorded; Linux has no background transfer service, so transfers
  // always run in this process.
  Downloader(std::filesystem::path destination, std::filesystem::path incompleteDestination,
             bool inBackground, std::int64_t chunkSize = kDefaultChunkSize);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  int subscribe(Listener listener);
  // Once this returns the listener is not running and is never called again. Must not be
  // called from inside a listener.
  void unsubscribe(int id);

  // Starts the transfer (cancelling an earlier one) and returns at once.
  void download(const std::string& url, const std::optional<std::string>& token,
                const std::optional<platform::HttpHeaders>& headers, std::optional<std::int64_t> expectedSize,
                double timeout, int numRetries);
  void cancel();

  static std::int64_t incompleteFileSize(const std::filesystem::path& path);
  // Removes a file at `to`, creates its folder, moves `from` there.
  static void moveDownloadedFile(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  struct Request {
    std::string url;
    platform::HttpHeaders headers;
    double timeout = 10;
    int numRetries = 5;
  };
  void transfer(const Request& request, std::int64_t resumeSize, std::stop_token stop);
  void bodyTransfer(const Request& request, int fd, int remaining, std::stop_token stop);
  // Empties and removes the incomplete file, then throws DownloadError::unexpectedError.
  [[noreturn]] void discardIncomplete(int fd);
  void broadcast(const DownloadState& state);
  std::optional<std::int64_t> expectedSize() const;

  const std::filesystem::path destination_;
  const std::filesystem::path incompleteDestination_;
  const bool inBackground_;
  const std::int64_t chunkSize_;

  mutable platform::Mutex mutex_;
  std::optional<std::int64_t> expectedSize_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t downloadedSize_ QUEDRA_GUARDED_BY(mutex_) = 0;
  std::optional<DownloadState> latestState_ QUEDRA_GUARDED_BY(mutex_);
  std::map<int, Listener> listeners_ QUEDRA_GUARDED_BY(mutex_);
  int nextListener_ QUEDRA_GUARDED_BY(mutex_) = 0;

  platform::Mutex deliveryMutex_;  // one delivery at a time, in order
  platform::Mutex taskMutex_;
  std::jthread task_ QUEDRA_GUARDED_BY(taskMutex_);
};

}  // namespace tallow

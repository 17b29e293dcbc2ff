// Brings one remote file of a model repository to its local path over slow, interrupted or
// misbehaving connections: streams the body into a partial file beside the destination,
// resumes it with a range request when an earlier attempt left bytes behind (the partial
// file's validator file holds the ETag or Last-Modified date they came with), checks the
// result (HTML pages, empty bodies, size and SHA-256 against the listing) and moves it into place,
// under the retry policy.
//
// Files on disk for a destination D: D.partial (bytes received so far) and D.partial.etag
// (their validator, UTF-8 text), kept by platform::PartialFile. Static members only;
// thread-safe; every call takes the caller's stop token and ends with an error soon after
// it is requested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ProgressReporter.hpp"
#include "Rivulet/hub/RemoteFile.hpp"
#include "platform/net/HttpClient.hpp"

namespace rivulet {

class FileDownloader {
 public:
  enum class Outcome {
    alreadyPresent,  // something already existed at the destination; nothing was checked
    createdEmpty,    // the listing gives size 0: an empty file was created without a request
    downloaded,      // transferred, validated and moved into place
  };
  using ResponseCallback = std::function<void(const platform::HttpResponse&)>;

  // The bound on a file whose size the listing leaves out: twice the largest single file a
  // family fetches. Cohere's recognizer has 2 B parameters (cohere-checkpoint data sheet),
  // 8 GB were they float32 in one file; Canary's .nemo archive is 3.85 GB and Parakeet's and
  // the unified model's weights 2.4 GB (their data sheets).
  static constexpr std::int64_t kMaxModelFileBytes = std::int64_t{16} << 30;

  // Makes `destination` hold `file` of repository `repoId`. Creates the parent folder
  // (removing blocking plain files inside the models folder when `recoveringBlockedPaths`).
  // Two calls for one destination run one after the other. Throws the errors of `download`,
  // folder creation, URL construction, or the final move (the complete partial file stays).
  static Outcome ensure(const RemoteFile& file, std::string_view repoId,
                        const std::filesystem::path& destination, bool recoveringBlockedPaths,
                        const DownloadConfig& config,
                        const std::optional<platform::HttpClientConfiguration>& configuration,
                        const ByteProgressCallback& onBytes, std::stop_token stop = {},
                        const std::function<void()>& onSilence = {});

  // One file transfer under the retry policy; the defaults are those of a model file.
  struct Transfer {
    // The GET request of the file, with its time-out and authorization.
    platform::HttpRequest request;
    // The file's repository path, for messages and logs.
    std::string path;
    // The listed size in bytes; below 1 when unknown (then nothing is checked against it).
    // The transfer stops as soon as the file would grow past it.
    std::int64_t expectedSize = -1;
    // The listed SHA-256 of the content; when given, the whole file is checked against it.
    std::optional<std::string> expectedSha256;
    // How long a file of unknown size may grow before the transfer stops; a side file
    // (platform::isSideFile) no longer than platform::kMaxSideFileBytes.
    std::int64_t unknownSizeBound = kMaxModelFileBytes;
    // Where the bytes collect; a fresh temporary file when absent.
    std::optional<std::filesystem::path> partialFile;
    ByteProgressCallback onProgress;
    // When nothing has arrived for config.silenceNotice seconds; from the watchdog's thread.
    std::function<void()> onSilence;
    int maxAttempts = 4;
    // Seconds before the second attempt; later pauses double it.
    double minBackoff = 1.0;
    DownloadConfig config;
    // A client of its own; the shared hub client when absent.
    std::optional<platform::HttpClientConfiguration> configuration;
  };

  // Runs up to `maxAttempts` transfer attempts into the partial file and returns the
  // complete, validated partial file. A partial file with a validator is resumed; one that
  // cannot be trusted is deleted first. Throws the last attempt's error; the partial file
  // stays for the next call where it can resume. A server that sends more than the file's
  // size (or than `unknownSizeBound`) is stopped before a byte past it is written and
  // fails the attempt with DownloadError::invalidArtifact; its partial file is deleted. A
  // side file listed larger than a side file holds is refused with invalidArtifact before
  // any request. With `expectedSha256`, a file whose content hashes otherwise is deleted:
  // after a resumed transfer the download starts over once, otherwise (or again) it fails
  // with DownloadError::downloadFailed around invalidArtifact, which is not retried.
  // Failures leave no bytes that are not the file's.
  static std::filesystem::path download(const Transfer& transfer, std::stop_token stop = {});

  // Throws DownloadError::invalidArtifact when the file is an HTML answer (by Content-Type
  // or by its first bytes), empty, or not `expectedSize` long (when that is at least 1).
  static void validateDownloadedArtifact(const std::filesystem::path& file,
                                         const platform::HttpResponse* response, std::string_view path,
                                         std::int64_t expectedSize);

  // One streamed transfer; the defaults are a fresh file, the standard stall settings and the
  // shared hub client.
  struct Stream {
    platform::HttpRequest request;
    // Where the body goes.
    std::filesystem::path to;
    // Bytes already in `to`; kept (and appended to) only on a 206 answer.
    std::int64_t resumeOffset = 0;
    // The most bytes `to` may hold, the resumed ones included; below 0 for no bound.
    std::int64_t maxBytes = -1;
    // The file's repository path, for messages and logs.
    std::string path;
    // Fewer bytes than this in one stall window means the transfer is stalled.
    std::int64_t minStallBytes = DownloadConfig{}.minStallBytes;
    // Length of one stall-detection window, in seconds.
    double stallWindow = DownloadConfig{}.stallWindow;
    // Seconds without a byte before `onSilence`, and before the transfer is stalled.
    double silenceNotice = DownloadConfig{}.silenceNotice;
    double silenceLimit = DownloadConfig{}.silenceLimit;
    std::function<void()> onSilence;
    // A client of its own; the shared hub client when absent.
    std::optional<platform::HttpClientConfiguration> configuration;
    ByteProgressCallback onProgress;
    // Called once with the response head, before any body byte is written.
    ResponseCallback onResponse;
  };

  // One transfer of `stream.request` into `stream.to` (appending after `resumeOffset` bytes
  // on a 206 answer, from zero on any other 2xx), with the stall watchdog (a silent transfer
  // is stalled after `silenceLimit`, its error naming that many seconds). Returns the
  // response whatever its status; throws DownloadError::stalled, DownloadError::invalidArtifact
  // when the body would take `to` past `maxBytes` (nothing past it is written), a file error,
  // the transport error, or CancellationError when `stop` was requested before the request
  // went out.
  static platform::HttpResponse streamDownload(const Stream& stream, std::stop_token stop = {});
};

}  // namespace rivulet

/*
 * Fetches a file in three layers. ensure() holds the destination's lock, prepares the request and
 * moves the finished partial file into place; download() hands an Attempt to the retry policy; the
 * Attempt picks a resume point, calls streamDownload() and judges the answer. Attempts share state
 * through the partial file and its validator on disk, and through one flag that limits restarts
 * after a digest mismatch. The kind of error thrown matters, because the retry policy decides by
 * it, and so does whether the partial file was cleared first, because that decides if the next
 * attempt resumes.
 */
#include "Rivulet/hub/FileDownloader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"
#include "platform/net/FileHash.hpp"
#include "platform/net/PartialFile.hpp"
#include "platform/net/PathLock.hpp"
#include "platform/net/RetryAfter.hpp"
#include "platform/net/SideFiles.hpp"
#include "platform/net/StallWatchdogQueue.hpp"
#include "platform/net/StreamingDownloadDelegate.hpp"
#include "platform/net/TransferError.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using detail::existsAt;
using detail::htmlContentType;

constexpr std::size_t kSniffLength = 512;

// The one queue that watches every transfer of the package for stalls.
platform::StallWatchdogQueue& stallWatchdogQueue() {
  // Built on first use and kept until the program ends, so the pointer that streamDownload() puts
  // in its options stays valid for the whole transfer.
  static platform::StallWatchdogQueue queue("com.rivulet.download.stall-watchdog");
  return queue;
}

// How long a file the listing gives no size for may grow: a side file no more than one holds.
std::int64_t unknownSizeBound(const FileDownloader::Transfer& transfer) {
  // The smaller bound wins: the default of 16 GiB drops to the side-file limit, while a caller's
  // own lower bound stays as it is.
  return platform::isSideFile(transfer.path)
             ? std::min(transfer.unknownSizeBound, platform::kMaxSideFileBytes)
             : transfer.unknownSizeBound;
}

// One attempt: decides how to resume, runs one transfer and judges its answer.
class Attempt {
 public:
  // The transfer is kept by reference and must outlive this object; download() holds both for the
  // whole retry loop.
  Attempt(const FileDownloader::Transfer& transfer, fs::path partial, std::stop_token stop)
      : transfer_(transfer), path_(transfer.path), partial_(std::move(partial)), stop_(std::move(stop)) {}

  fs::path operator()(int attempt) {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled("download(" + path_ + ")");
    // Works on a copy, so range headers set for one resume do not leak into a later attempt that
    // starts from byte 0.
    platform::HttpRequest request = transfer_.request;
    std::int64_t offset = 0;
    // A partial file that already passes every check is returned without any request.
    if (resumeOrFinish(request, attempt, offset)) return partial_.path();

    const platform::PartialFile partial = partial_;
    // Runs on the response head, before body bytes are written, so that if the transfer breaks
    // off, the validator on disk belongs to the bytes beside it. The lambda holds its own copy of
    // the partial-file handle.
    auto keepValidatorInStep = [partial](const platform::HttpResponse& response) {
      partial.recordValidatorOf(response);
    };
    FileDownloader::Stream stream;
    stream.request = std::move(request);
    stream.to = partial_.path();
    stream.resumeOffset = offset;
    // The bound covers the whole file, resumed bytes included: with a listed size of 1000 and a
    // resume at 400, at most 600 more bytes are accepted. A size below 1 counts as unknown and
    // takes the other bound.
    stream.maxBytes = transfer_.expectedSize >= 1 ? transfer_.expectedSize : unknownSizeBound(transfer_);
    stream.path = path_;
    stream.minStallBytes = transfer_.config.minStallBytes;
    stream.stallWindow = transfer_.config.stallWindow;
    stream.silenceNotice = transfer_.config.silenceNotice;
    stream.silenceLimit = transfer_.config.silenceLimit;
    stream.onSilence = transfer_.onSilence;
    stream.configuration = transfer_.configuration;
    stream.onProgress = transfer_.onProgress;
    stream.onResponse = keepValidatorInStep;
    std::optional<platform::HttpResponse> response;
    try {
      response = FileDownloader::streamDownload(stream, stop_);
    } catch (const DownloadError& error) {
      // Bytes from a server that sends more than the file holds are no part of it.
      if (error.kind() == DownloadError::Kind::invalidArtifact) partial_.clear();
      throw;
    }
    return judge(*response);
  }

 private:
  // Sets the range headers for a resume, or clears what cannot be trusted. True when the
  // partial file is already complete and valid.
  bool resumeOrFinish(platform::HttpRequest& request, int attempt, std::int64_t& offset) {
    const platform::ResumePoint point = partial_.resumePoint(transfer_.expectedSize);
    switch (point.kind) {
      case platform::ResumePoint::Kind::fresh:
        return false;
      case platform::ResumePoint::Kind::resume:
        platform::setResumeRange(request, point);
        downloadLogger().info("Resuming " + path_ + " from byte " + std::to_string(point.offset) +
                              " (attempt " + std::to_string(attempt) + ")");
        // The offset must match the range header just set, since streamDownload() appends after it
        // on a 206 answer.
        offset = point.offset;
        return false;
      case platform::ResumePoint::Kind::complete:
        break;
    }
    try {
      // There is no response for bytes left by an earlier run, so null is passed and only the file
      // itself is checked. A failure here is not an error for the caller: the file is cleared and
      // this same attempt fetches it from byte 0.
      FileDownloader::validateDownloadedArtifact(partial_.path(), nullptr, path_, transfer_.expectedSize);
    } catch (const DownloadError&) {
      partial_.clear();
      return false;
    }
    if (!holdsListedContent()) {
      // Complete but not the listed bytes: whatever wrote them, they start over.
      partial_.clear();
      return false;
    }
    // The bytes are final now. A validator left behind would outlive the partial file once
    // ensure() moves that away.
    partial_.forgetValidator();
    return true;
  }

  bool holdsListedContent() const {
    // Without a listed digest the content counts as matching, and the file is not read at all.
    return !transfer_.expectedSha256 || platform::sha256OfFile(partial_.path()) == *transfer_.expectedSha256;
  }

  // A resumed body may carry other bytes than the range asked for, which no size shows: the
  // whole file is checked against the listed digest. After a resume the download starts over
  // once; bytes of a whole transfer that differ are the server's, and no attempt mends them.
  void checkListedContent(bool resumed) {
    if (holdsListedContent()) return;
    partial_.clear();
    // Example: attempt 2 resumes and the digest differs, so the file is cleared and
    // invalidArtifact lets attempt 3 fetch it whole. If that differs too, the error below is
    // wrapped in downloadFailed, which ends the retries.
    if (resumed && !restartedOverDigest_) {
      restartedOverDigest_ = true;
      downloadLogger().warning("The resumed " + path_ + " differs from the hub's listing; starting it over.");
      throw DownloadError::invalidArtifact(path_, "SHA-256 mismatch after a resumed transfer");
    }
    throw DownloadError::downloadFailed(
        path_, std::make_exception_ptr(DownloadError::invalidArtifact(
                   path_, "SHA-256 mismatch (the hub lists " + *transfer_.expectedSha256 + ")")));
  }

  fs::path judge(const platform::HttpResponse& response) {
    const int status = response.statusCode;
    // The partial file is left alone here, so a later attempt can still resume from it.
    if (status == 429 || status == 503) {
      const auto error = DownloadError::rateLimited(
          status, "Rate limited while downloading " + path_ + " (HTTP " + std::to_string(status) + ")");
      // The hint wraps the rate-limit error together with the pause the server asked for, so the
      // retry policy gets both.
      if (const auto delay = platform::retryAfter(response))
        throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
      throw error;
    }
    // Tested before the general status check because it needs the partial file cleared; otherwise
    // the next attempt would ask for the same rejected range again.
    if (status == 416) {
      partial_.clear();
      throw DownloadError::invalidArtifact(path_, "server rejected resume range (416)");
    }
    if (status < 200 || status > 299) {
      throw DownloadError::downloadFailed(path_, std::make_exception_ptr(HttpStatusError(status)));
    }
    try {
      FileDownloader::validateDownloadedArtifact(partial_.path(), &response, path_, transfer_.expectedSize);
    } catch (...) {
      partial_.clear();
      throw;
    }
    // 206 means the body was appended to earlier bytes. A 200 answer to a range request rewrites
    // the file from zero and so counts as a whole transfer.
    checkListedContent(status == 206);
    partial_.forgetValidator();
    return partial_.path();
  }

  const FileDownloader::Transfer& transfer_;
  const std::string path_;
  const platform::PartialFile partial_;
  const std::stop_token stop_;
  // Has to carry over from one attempt to the next; if it were reset, each resumed mismatch would
  // count as the first.
  bool restartedOverDigest_ = false;
};

}  // namespace

FileDownloader::Outcome FileDownloader::ensure(
    const RemoteFile& file, std::string_view repoId, const fs::path& destination, bool recoveringBlockedPaths,
    const DownloadConfig& config, const std::optional<platform::HttpClientConfiguration>& configuration,
    const ByteProgressCallback& onBytes, std::stop_token stop, const std::function<void()>& onSilence) {
  // One transfer per destination at a time: a second one would write the same partial file.
  platform::PathLock lock(destination);
  // Checked only once the lock is held, so a caller that waited for another transfer finds its
  // file instead of fetching it again.
  if (existsAt(destination)) return Outcome::alreadyPresent;

  if (recoveringBlockedPaths) {
    ModelCache::createDirectoryRobustly(destination.parent_path());
  } else {
    platform::files::createDirectories(destination.parent_path(), 0755);
  }
  // Only an exact 0 is handled here; a negative size means unknown and goes on to a request. An
  // empty file could not take the normal path, because validation rejects empty bodies.
  if (file.size == 0) {
    detail::createEmptyFile(destination);
    return Outcome::createdEmpty;
  }

  platform::HttpRequest request;
  request.url = ModelRegistry::resolveModel(repoId, platform::percentEncodePath(file.path)).string();
  request.timeout = std::chrono::duration<double>(config.timeout);
  HFClient::authorize(request);

  Transfer transfer;
  transfer.request = std::move(request);
  transfer.path = file.path;
  transfer.expectedSize = file.size;
  transfer.expectedSha256 = file.sha256;
  // The fixed name, "a.bin.partial" for "a.bin", lets a later call find and resume these bytes. It
  // also puts them in the destination's own folder for the final move.
  transfer.partialFile = fs::path(destination.string() + ".partial");
  transfer.onProgress = onBytes;
  transfer.onSilence = onSilence;
  transfer.config = config;
  transfer.configuration = configuration;
  const fs::path partial = download(transfer, std::move(stop));
  // Nothing appears under the destination's name until download() has validated it, which is why
  // existence alone is enough for the early return above.
  detail::moveIntoPlace(partial, destination);
  return Outcome::downloaded;
}

fs::path FileDownloader::download(const Transfer& transfer, std::stop_token stop) {
  // Refused before a request: no attempt makes such a listing right.
  if (platform::isSideFile(transfer.path) && transfer.expectedSize > platform::kMaxSideFileBytes) {
    throw DownloadError::invalidArtifact(
        transfer.path, "listed at " + std::to_string(transfer.expectedSize) + " bytes, more than the " +
                           std::to_string(platform::kMaxSideFileBytes) + " a side file may hold");
  }
  // A random temporary name is shared by the attempts of this call, but a later call gets another
  // name and cannot resume from it.
  const fs::path partial = transfer.partialFile.value_or(platform::paths::temporary() /
                                                         (platform::Uuid::random().string() + ".partial"));
  Attempt attempt(transfer, partial, stop);
  return RetryPolicy::withRetry(transfer.path, transfer.maxAttempts, transfer.minBackoff, downloadLogger(),
                                attempt, stop);
}

void FileDownloader::validateDownloadedArtifact(const fs::path& file, const platform::HttpResponse* response,
                                                std::string_view path, std::int64_t expectedSize) {
  // The response is null when leftover bytes are checked before a request.
  if (response) {
    if (const auto type = htmlContentType(*response))
      throw DownloadError::invalidArtifact(std::string(path), "server returned Content-Type: " + *type);
  }
  struct stat status {};
  // A file that cannot be examined is reported the same way as an empty one.
  if (::stat(file.c_str(), &status) != 0 || status.st_size == 0)
    throw DownloadError::invalidArtifact(std::string(path), "empty file");
  const auto size = static_cast<std::int64_t>(status.st_size);

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char head[kSniffLength];
    const ssize_t count = ::read(fd, head, sizeof head);
    ::close(fd);
    // The buffer has no terminating zero, so the view is limited to the bytes actually read; short
    // files give fewer than 512.
    if (count > 0 && HFClient::looksLikeHTML(std::string_view(head, static_cast<std::size_t>(count))))
      throw DownloadError::invalidArtifact(std::string(path), "response body begins with HTML markup");
  }
  // Comes after the HTML checks, so an error page is reported as HTML and not as a mere size
  // mismatch.
  if (expectedSize >= 1 && size != expectedSize) {
    throw DownloadError::invalidArtifact(std::string(path), "size mismatch (expected " +
                                                                std::to_string(expectedSize) +
                                                                " bytes, got " + std::to_string(size) + ")");
  }
}

platform::HttpResponse FileDownloader::streamDownload(const Stream& stream, std::stop_token stop) {
  // Each transfer gets its own client; without a given configuration it takes over the shared
  // session's settings.
  const platform::HttpClient client(stream.configuration ? *stream.configuration
                                                         : HFClient::session()->configuration());
  platform::StreamingDownloadOptions options;
  options.destination = stream.to;
  options.resumeOffset = stream.resumeOffset;
  options.maxBytes = stream.maxBytes;
  options.minStallBytes = stream.minStallBytes;
  options.stallWindow = stream.stallWindow;
  options.silenceNotice = stream.silenceNotice;
  options.silenceLimit = stream.silenceLimit;
  // Captures copies, not the Stream, because this is called from the watchdog's thread. The
  // warning is logged even when the caller gave no callback.
  options.onSilence = [label = stream.path, notice = stream.silenceNotice, onSilence = stream.onSilence] {
    downloadLogger().warning("Nothing has arrived for " + label + " in " +
                             std::to_string(static_cast<std::int64_t>(notice)) + "s; still waiting.");
    if (onSilence) onSilence();
  };
  options.watchdogQueue = &stallWatchdogQueue();
  options.onProgress = stream.onProgress;
  options.onResponse = stream.onResponse;
  // With the default settings this means fewer than 1048576 bytes in 120 s, about 8.7 kB per
  // second.
  options.onStall = [label = stream.path, minStallBytes = stream.minStallBytes,
                     stallWindow = stream.stallWindow] {
    downloadLogger().warning(
        "Download of " + label + " stalled (<" + std::to_string(minStallBytes) + " bytes in " +
        std::to_string(static_cast<std::int64_t>(std::trunc(stallWindow))) + "s); cancelling for retry.");
  };
  // Only TransferError is translated into this layer's errors; file errors, cancellation and other
  // exceptions pass through unchanged. Kinds other than the two named below become
  // invalidResponse.
  try {
    return platform::streamDownload(client, stream.request, std::move(options), std::move(stop));
  } catch (const platform::TransferError& error) {
    if (error.kind() == platform::TransferError::Kind::stalled)
      throw DownloadError::stalled(stream.path, error.window());
    if (error.kind() == platform::TransferError::Kind::tooLong)
      throw DownloadError::invalidArtifact(
          stream.path, "server sent more than the file's " + std::to_string(error.maxBytes()) + " bytes");
    throw DownloadError::invalidResponse();
  }
}

}  // namespace rivulet

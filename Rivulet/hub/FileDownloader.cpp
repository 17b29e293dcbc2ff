#include "Rivulet/hub/FileDownloader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/PathLock.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/hub/StreamingDownloadDelegate.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using detail::existsAt;
using detail::htmlContentType;

constexpr std::size_t kSniffLength = 512;

std::int64_t fileSize(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return 0;
  return static_cast<std::int64_t>(status.st_size);
}

fs::path validatorFile(const fs::path& partial) { return fs::path(partial.string() + ".etag"); }

void clearPartialDownload(const fs::path& partial) {
  std::error_code ignored;
  fs::remove(partial, ignored);
  fs::remove(validatorFile(partial), ignored);
}

// The ETag unless it is weak, else the Last-Modified date.
std::optional<std::string> resumeValidator(const platform::HttpResponse& response) {
  if (const auto etag = response.headers.value("ETag"); etag && etag->rfind("W/", 0) != 0) return etag;
  return response.headers.value("Last-Modified");
}

// Replaces the validator file whole (write a temporary, rename it over). No flush to the
// device: a validator lost in a crash only costs a restart of that file's download.
void writeValidator(const fs::path& validator, const std::string& value) {
  const fs::path temporary(validator.string() + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), validator.c_str()) != 0) ::unlink(temporary.c_str());
}

// One attempt: decides how to resume, runs one transfer and judges its answer.
class Attempt {
 public:
  Attempt(const platform::HttpRequest& request, std::string_view path, std::int64_t expectedSize, fs::path partial,
          const ByteProgressCallback& onProgress, const DownloadConfig& config,
          const std::optional<platform::HttpClientConfiguration>& configuration, std::stop_token stop)
      : request_(request),
        path_(path),
        expectedSize_(expectedSize),
        partial_(std::move(partial)),
        validator_(validatorFile(partial_)),
        onProgress_(onProgress),
        config_(config),
        configuration_(configuration),
        stop_(std::move(stop)) {}

  fs::path operator()(int attempt) {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled("download(" + path_ + ")");
    platform::HttpRequest request = request_;
    std::int64_t offset = 0;
    if (resumeOrFinish(request, attempt, offset)) return partial_;

    const fs::path validator = validator_;
    auto keepValidatorInStep = [validator](const platform::HttpResponse& response) {
      const int status = response.statusCode;
      if (status == 206 || status < 200 || status > 299) return;
      std::error_code ignored;
      if (const auto value = resumeValidator(response)) {
        writeValidator(validator, *value);
      } else {
        fs::remove(validator, ignored);
      }
    };
    const platform::HttpResponse response =
        FileDownloader::streamDownload(request, partial_, offset, path_, config_.minStallBytes, config_.stallWindow,
                                       configuration_, onProgress_, keepValidatorInStep, stop_);
    return judge(response);
  }

 private:
  // Sets the range headers for a resume, or clears what cannot be trusted. True when the
  // partial file is already complete and valid.
  bool resumeOrFinish(platform::HttpRequest& request, int attempt, std::int64_t& offset) {
    const std::int64_t size = fileSize(partial_);
    std::optional<std::string> stored;
    try {
      stored = platform::files::read(validator_);
    } catch (const platform::Error&) {
    }
    if (!stored) {
      if (size >= 1) clearPartialDownload(partial_);
      return false;
    }
    if (size == 0) return false;
    const std::string validator(platform::unicode::trimWhitespace(*stored));
    if (validator.empty()) {
      clearPartialDownload(partial_);
      return false;
    }
    if (expectedSize_ < 1 || size < expectedSize_) {
      request.headers.set("Range", "bytes=" + std::to_string(size) + "-");
      request.headers.set("If-Range", validator);
      downloadLogger().info("Resuming " + path_ + " from byte " + std::to_string(size) + " (attempt " +
                            std::to_string(attempt) + ")");
      offset = size;
      return false;
    }
    try {
      FileDownloader::validateDownloadedArtifact(partial_, nullptr, path_, expectedSize_);
    } catch (const DownloadError&) {
      clearPartialDownload(partial_);
      return false;
    }
    std::error_code ignored;
    fs::remove(validator_, ignored);
    return true;
  }

  fs::path judge(const platform::HttpResponse& response) {
    const int status = response.statusCode;
    if (status == 429 || status == 503) {
      const auto error = DownloadError::rateLimited(
          status, "Rate limited while downloading " + path_ + " (HTTP " + std::to_string(status) + ")");
      if (const auto delay = HFClient::retryAfter(response))
        throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
      throw error;
    }
    if (status == 416) {
      clearPartialDownload(partial_);
      throw DownloadError::invalidArtifact(path_, "server rejected resume range (416)");
    }
    if (status < 200 || status > 299) {
      throw DownloadError::downloadFailed(path_, std::make_exception_ptr(HttpStatusError(status)));
    }
    try {
      FileDownloader::validateDownloadedArtifact(partial_, &response, path_, expectedSize_);
    } catch (...) {
      clearPartialDownload(partial_);
      throw;
    }
    std::error_code ignored;
    fs::remove(validator_, ignored);
    return partial_;
  }

  const platform::HttpRequest& request_;
  const std::string path_;
  const std::int64_t expectedSize_;
  const fs::path partial_;
  const fs::path validator_;
  const ByteProgressCallback& onProgress_;
  const DownloadConfig& config_;
  const std::optional<platform::HttpClientConfiguration>& configuration_;
  const std::stop_token stop_;
};

}  // namespace

FileDownloader::Outcome FileDownloader::ensure(const RemoteFile& file, std::string_view repoId,
                                               const fs::path& destination, bool recoveringBlockedPaths,
                                               const DownloadConfig& config,
                                               const std::optional<platform::HttpClientConfiguration>& configuration,
                                               const ByteProgressCallback& onBytes, std::stop_token stop) {
  // One transfer per destination at a time: a second one would write the same partial file.
  PathLock lock(destination);
  if (existsAt(destination)) return Outcome::alreadyPresent;

  if (recoveringBlockedPaths) {
    ModelCache::createDirectoryRobustly(destination.parent_path());
  } else {
    platform::files::createDirectories(destination.parent_path(), 0755);
  }
  if (file.size == 0) {
    detail::createEmptyFile(destination);
    return Outcome::createdEmpty;
  }

  platform::HttpRequest request;
  request.url = ModelRegistry::resolveModel(repoId, platform::percentEncodePath(file.path)).string();
  request.timeout = std::chrono::duration<double>(config.timeout);
  HFClient::authorize(request);

  const fs::path partial = download(request, file.path, file.size, fs::path(destination.string() + ".partial"),
                                    onBytes, 4, 1.0, config, configuration, std::move(stop));
  detail::moveIntoPlace(partial, destination);
  return Outcome::downloaded;
}

fs::path FileDownloader::download(const platform::HttpRequest& request, std::string_view path,
                                  std::int64_t expectedSize, const std::optional<fs::path>& partialFile,
                                  const ByteProgressCallback& onProgress, int maxAttempts, double minBackoff,
                                  const DownloadConfig& config,
                                  const std::optional<platform::HttpClientConfiguration>& configuration,
                                  std::stop_token stop) {
  const fs::path partial =
      partialFile.value_or(platform::paths::temporary() / (platform::Uuid::random().string() + ".partial"));
  Attempt attempt(request, path, expectedSize, partial, onProgress, config, configuration, stop);
  return RetryPolicy::withRetry(path, maxAttempts, minBackoff, downloadLogger(), attempt, stop);
}

void FileDownloader::validateDownloadedArtifact(const fs::path& file, const platform::HttpResponse* response,
                                                std::string_view path, std::int64_t expectedSize) {
  if (response) {
    if (const auto type = htmlContentType(*response))
      throw DownloadError::invalidArtifact(std::string(path), "server returned Content-Type: " + *type);
  }
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || status.st_size == 0)
    throw DownloadError::invalidArtifact(std::string(path), "empty file");
  const auto size = static_cast<std::int64_t>(status.st_size);

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char head[kSniffLength];
    const ssize_t count = ::read(fd, head, sizeof head);
    ::close(fd);
    if (count > 0 && HFClient::looksLikeHTML(std::string_view(head, static_cast<std::size_t>(count))))
      throw DownloadError::invalidArtifact(std::string(path), "response body begins with HTML markup");
  }
  if (expectedSize >= 1 && size != expectedSize) {
    throw DownloadError::invalidArtifact(std::string(path), "size mismatch (expected " + std::to_string(expectedSize) +
                                                                " bytes, got " + std::to_string(size) + ")");
  }
}

std::string FileDownloader::fetchData(const platform::Url& url, std::string_view description, int maxAttempts,
                                      double minBackoff,
                                      const std::optional<platform::HttpClientConfiguration>& configuration,
                                      std::stop_token stop) {
  const std::string label(description);
  const std::string operation = "fetchFile(" + label + ")";
  if (HFClient::offlineMode()) throw DownloadError::networkDisabled(operation);
  platform::HttpRequest request;
  request.url = url.string();
  request.timeout = std::chrono::seconds(1800);
  HFClient::authorize(request);
  const auto client = detail::sessionFor(configuration);

  auto attempt = [&](int) {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled(operation);
    auto result = client->data(request, stop);
    const int status = result.response.statusCode;
    if (status == 429 || status == 503) {
      const auto error = DownloadError::rateLimited(
          status, "Rate limited while fetching " + label + " (HTTP " + std::to_string(status) + ")");
      if (const auto delay = HFClient::retryAfter(result.response))
        throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
      throw error;
    }
    if (status < 200 || status > 299)
      throw DownloadError::downloadFailed(label, std::make_exception_ptr(HttpStatusError(status)));
    if (const auto type = htmlContentType(result.response))
      throw DownloadError::invalidArtifact(label, "server returned Content-Type: " + *type);
    if (result.body.empty()) throw DownloadError::invalidArtifact(label, "empty file");
    if (HFClient::looksLikeHTML(result.body))
      throw DownloadError::invalidArtifact(label, "response body begins with HTML markup");
    return std::move(result.body);
  };
  return RetryPolicy::withRetry(label, maxAttempts, minBackoff, downloadLogger(), attempt, stop);
}

platform::HttpResponse FileDownloader::streamDownload(
    const platform::HttpRequest& request, const fs::path& to, std::int64_t resumeOffset, std::string_view path,
    std::int64_t minStallBytes, double stallWindow,
    const std::optional<platform::HttpClientConfiguration>& configuration, const ByteProgressCallback& onProgress,
    const ResponseCallback& onResponse, std::stop_token stop) {
  const platform::HttpClient client(configuration ? *configuration : HFClient::session()->configuration());
  auto delegate = std::make_shared<StreamingDownloadDelegate>(to, resumeOffset, std::string(path), minStallBytes,
                                                              stallWindow, onProgress, onResponse);
  std::stop_source task;
  std::stop_callback onCancel(stop, [&delegate] { delegate->cancel(); });
  delegate->attach(task);

  std::optional<platform::HttpResponse> response;
  std::exception_ptr error;
  try {
    response = client.perform(request, *delegate, task.get_token());
  } catch (...) {
    error = std::current_exception();
  }
  return delegate->complete(response, error);
}

}  // namespace rivulet

/*
 * Downloads remote assets over HTTP and puts them at a destination path, or returns the bytes
 * directly through fetchData. ensure has two routes: a body held in memory goes to a writer, while
 * a streamed one goes through TemporaryFileWriter to a temporary file that a mover then puts in
 * place. On both routes requireSuccess runs before the writer or mover is called, so a refused
 * response does not touch an existing destination file.
 */
#include "Rivulet/hub/AssetDownloader.hpp"

#include <unistd.h>

#include <fstream>

#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// An error page served with a success status must not be cached as the asset.
void requireSuccess(const platform::HttpResponse& response, std::string_view head,
                    std::string_view description) {
  const int status = response.statusCode;
  // A web page sent with status 200 is refused too, so the error can carry a success status.
  if (status < 200 || status > 299 || detail::htmlContentType(response) || HFClient::looksLikeHTML(head))
    throw AssetDownloader::Error(std::string(description), status);
}

platform::HttpRequest requestFor(const platform::Url& url) {
  platform::HttpRequest request;
  request.url = url.string();
  return request;
}

// Streams a body into a temporary file, keeping its first bytes for the HTML check.
class TemporaryFileWriter final : public platform::HttpTransferDelegate {
 public:
  // path_ is declared before out_ and so is set first, which lets out_ open the member after the
  // parameter has been moved from.
  explicit TemporaryFileWriter(fs::path path) : path_(std::move(path)), out_(path_, std::ios::binary) {
    if (!out_) throw platform::PosixError::fromErrno("open", path_.string());
  }
  // Takes a response of whatever status; requireSuccess judges it once the body has been written.
  bool didReceiveResponse(const platform::HttpResponse&) override { return true; }
  bool didReceiveData(const char* data, std::size_t size) override {
    // Chunks of 300 and 400 bytes add 300 and then 212, so the head stops at 512 bytes.
    if (head_.size() < 512) head_.append(data, std::min(size, 512 - head_.size()));
    out_.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }
  void close() {
    // Closing flushes buffered bytes, so a full disk may show up only here; the destructor would
    // swallow that failure.
    out_.close();
    if (!out_) throw platform::PosixError::fromErrno("write", path_.string());
  }
  const std::string& head() const { return head_; }

 private:
  fs::path path_;
  std::ofstream out_;
  std::string head_;
};

}  // namespace

// The base class is built first and copies the text, so moving description into the member
// afterwards is sound.
AssetDownloader::Error::Error(std::string description, int statusCode)
    : rivulet::Error("Unexpected response (status " + std::to_string(statusCode) + ") while downloading " +
                     description),
      description_(std::move(description)),
      statusCode_(statusCode) {}

AssetDownloader::DataWriter AssetDownloader::defaultDataWriter() {
  return [](const std::string& bytes, const fs::path& destination) {
    // The temporary name sits beside the destination, hence on the same file system, and its
    // random id keeps two writers of one asset apart.
    const fs::path temporary = destination.parent_path() / ("." + destination.filename().string() + "." +
                                                            platform::Uuid::random().string());
    platform::files::replaceAtomically(destination, temporary, bytes, 0644);
  };
}

AssetDownloader::FileMover AssetDownloader::defaultFileMover() {
  return [](const fs::path& temporaryFile, const fs::path& destination) {
    // A directory may stand at the destination, and a file cannot be renamed over one. copy_file
    // below would also refuse an existing target.
    if (detail::existsAt(destination)) fs::remove_all(destination);
    std::error_code error;
    fs::rename(temporaryFile, destination, error);
    // The temporary directory may be on another file system, where a rename cannot work; the file
    // is then copied and its source removed.
    if (error == std::errc::cross_device_link) {
      fs::copy_file(temporaryFile, destination);
      fs::remove(temporaryFile);
    } else if (error) {
      throw fs::filesystem_error("move", temporaryFile, destination, error);
    }
  };
}

fs::path AssetDownloader::ensure(const Descriptor& descriptor, const platform::HttpClient& session,
                                 const AppLogger& logger, std::stop_token stop) {
  const fs::path& destination = descriptor.destinationURL;
  // Only existence counts here; the content of the file already there is not looked at.
  if (descriptor.skipIfExists && detail::existsAt(destination)) return destination;
  fs::create_directories(destination.parent_path());
  logger.info("Downloading " + descriptor.description + "\u2026");

  if (const auto* data = std::get_if<DataMode>(&descriptor.transferMode)) {
    const auto result = session.data(requestFor(descriptor.remoteURL), std::move(stop));
    requireSuccess(result.response, std::string_view(result.body).substr(0, 512), descriptor.description);
    data->writer(result.body, destination);
  } else {
    const auto& mode = std::get<FileMode>(descriptor.transferMode);
    const fs::path temporary =
        platform::paths::temporary() / (platform::Uuid::random().string() + ".download");
    try {
      TemporaryFileWriter writer(temporary);
      const auto response = session.perform(requestFor(descriptor.remoteURL), writer, std::move(stop));
      // Closing comes before the move, so the mover finds a complete file.
      writer.close();
      requireSuccess(response, writer.head(), descriptor.description);
      // The mover takes over the temporary file: after a success nothing here removes it.
      mode.mover(temporary, destination);
    } catch (...) {
      // The writer has been destroyed by the time this runs. The error code keeps a failed removal
      // from replacing the exception being rethrown.
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw;
    }
  }
  logger.info("Cached " + descriptor.description + " at " + destination.string());
  return destination;
}

std::string AssetDownloader::fetchData(const platform::Url& url, std::string_view description,
                                       const platform::HttpClient& session, const AppLogger& logger,
                                       std::stop_token stop) {
  logger.debug("Fetching " + std::string(description) + " from " + url.string());
  auto result = session.data(requestFor(url), std::move(stop));
  requireSuccess(result.response, std::string_view(result.body).substr(0, 512), description);
  // body is a member of a local, which a plain return would copy.
  return std::move(result.body);
}

}  // namespace rivulet

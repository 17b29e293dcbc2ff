// Fetches one auxiliary asset (a lexicon, a vocabulary, a small data file) from a URL to a
// local path in a single request: no resume, no stall watchdog, no retry, no offline check.
// Static members only; thread-safe (two calls for one destination are not kept apart; the
// default writer always replaces the destination whole).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Error.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace rivulet {

class AssetDownloader {
 public:
  // "Unexpected response (status " + status + ") while downloading " + description.
  class Error : public rivulet::Error {
   public:
    Error(std::string description, int statusCode);
    const std::string& description() const noexcept { return description_; }
    int statusCode() const noexcept { return statusCode_; }

   private:
    std::string description_;
    int statusCode_;
  };

  // Receives the whole body and the destination; may throw.
  using DataWriter = std::function<void(const std::string& bytes, const std::filesystem::path& destination)>;
  // Receives a downloaded temporary file and the destination; may throw.
  using FileMover = std::function<void(const std::filesystem::path& temporaryFile,
                                       const std::filesystem::path& destination)>;

  struct DataMode {
    DataWriter writer;
  };
  struct FileMode {
    FileMover mover;
  };
  using TransferMode = std::variant<DataMode, FileMode>;

  struct Descriptor {
    std::string description;
    platform::Url remoteURL;
    std::filesystem::path destinationURL;
    bool skipIfExists = false;
    TransferMode transferMode;
  };

  // Writes the bytes to the destination atomically.
  static DataWriter defaultDataWriter();
  // Removes whatever is at the destination, then moves the file there.
  static FileMover defaultFileMover();

  // Returns the destination, fetching the asset first unless `skipIfExists` is set and
  // something is already there. Creates the destination's folder. Throws Error for a status
  // outside 200 to 299, or for an HTML page served as the asset (nothing is written then);
  // the transport's, writer's or mover's errors otherwise.
  static std::filesystem::path ensure(const Descriptor& descriptor, const platform::HttpClient& session,
                                      const AppLogger& logger, std::stop_token stop = {});
  // The body of `url`; throws Error for a status outside 200 to 299 or an HTML page.
  static std::string fetchData(const platform::Url& url, std::string_view description,
                               const platform::HttpClient& session, const AppLogger& logger,
                               std::stop_token stop = {});
};

}  // namespace rivulet

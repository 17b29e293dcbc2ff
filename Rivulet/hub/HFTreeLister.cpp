#include "Rivulet/hub/HFTreeLister.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/net/RelativePath.hpp"

namespace rivulet {
namespace {

// Far beyond any model file, and small enough that a listing's sizes cannot overflow a sum.
constexpr std::uint64_t kMaxListedBytes = std::uint64_t{1} << 48;

std::string folderLabel(std::string_view folder) {
  return folder.empty() ? "repo root" : std::string(folder);
}

bool isBelow(std::string_view path, std::string_view folder) {
  if (folder.empty()) return true;
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

HFTreeLister::Fetch HFTreeLister::fetch(std::shared_ptr<const platform::HttpClient> session) {
  return [session = std::move(session)](const platform::Url& url, std::stop_token stop) {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled("listTree(" + url.path() + ")");
    platform::HttpRequest request;
    request.url = url.string();
    request.timeout = std::chrono::seconds(1800);
    HFClient::authorize(request);
    auto result = session->data(request, std::move(stop));
    return FetchResult{std::move(result.body), std::move(result.response)};
  };
}

std::vector<RemoteFile> HFTreeLister::listTree(std::string_view repoRemotePath, std::string_view startingAt,
                                               const IncludePredicate& include, const Fetch& fetch,
                                               std::stop_token stop) {
  const std::string treePath = startingAt.empty() ? "tree/main" : "tree/main/" + std::string(startingAt);
  std::optional<platform::Url> next = ModelRegistry::apiModels(repoRemotePath, treePath);
  std::vector<RemoteFile> files;
  std::set<std::string> visited;

  while (next) {
    const platform::Url page = *next;
    if (!visited.insert(page.string()).second) {
      treeListerLogger().warning("Pagination cursor for " + folderLabel(startingAt) + " repeats " +
                                 page.string() + "; stopping after " + std::to_string(visited.size()) +
                                 " page(s).");
      break;
    }
    const FetchResult result = fetch(page, stop);
    const int status = result.response.statusCode;
    if (status == 429 || status == 503) {
      const std::string what =
          startingAt.empty() ? "listing files" : "listing files in " + std::string(startingAt);
      throw DownloadError::rateLimited(
          status, "Rate limited while " + what + " (HTTP " + std::to_string(status) + ")");
    }
    HFClient::validateJSONResponse(result.body, startingAt);
    // Text that is not JSON, or nests deeper than any listing, is no listing either.
    const nlohmann::json entries = platform::parseBoundedJson(result.body, std::nothrow);
    if (!entries.is_array()) throw DownloadError::invalidResponse();
    for (const auto& entry : entries) {
      if (!entry.is_object()) throw DownloadError::invalidResponse();
    }

    for (const auto& entry : entries) {
      const auto path = entry.find("path");
      const auto type = entry.find("type");
      if (path == entry.end() || type == entry.end() || !path->is_string() || !type->is_string()) continue;
      const std::string entryPath = path->get<std::string>();
      const std::string entryType = type->get<std::string>();
      if (entryType != "directory" && entryType != "file") continue;
      // Paths from the server later name files on disk: refuse any that could leave the
      // models folder, and folders that are not below this one (they would list forever).
      if (!platform::isSafeRelativePath(entryPath)) throw DownloadError::invalidResponse();
      if (entryType == "directory") {
        if (!isBelow(entryPath, startingAt)) throw DownloadError::invalidResponse();
        if (include(entryPath, true)) {
          auto nested = listTree(repoRemotePath, entryPath, include, fetch, stop);
          files.insert(files.end(), std::make_move_iterator(nested.begin()),
                       std::make_move_iterator(nested.end()));
        }
      } else if (include(entryPath, false)) {
        const auto size = entry.find("size");
        const bool integral =
            size != entry.end() && (size->is_number_integer() || size->is_number_unsigned());
        // A negative size or one no file reaches is a broken listing; summed for progress,
        // such sizes would overflow.
        if (integral && (size->is_number_unsigned() ? size->get<std::uint64_t>() > kMaxListedBytes
                                                    : size->get<std::int64_t>() < 0)) {
          throw DownloadError::invalidResponse();
        }
        files.push_back(RemoteFile{entryPath, integral ? size->get<std::int64_t>() : -1});
      }
    }
    next = HFClient::nextPageURL(result.response);
  }
  return files;
}

}  // namespace rivulet

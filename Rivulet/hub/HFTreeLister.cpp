#include "Rivulet/hub/HFTreeLister.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/net/FileHash.hpp"
#include "platform/net/HttpError.hpp"
#include "platform/net/RelativePath.hpp"

namespace rivulet {
namespace {

// Far beyond any model file, and small enough that a listing's sizes cannot overflow a sum.
constexpr std::uint64_t kMaxListedBytes = std::uint64_t{1} << 48;
// The longest page read. A hub page holds at most 1,000 entries of well under 1 KiB each
// (path, object id, size and storage block), so under 1 MiB; 64 MiB also takes a server that
// pages a million short entries at once, while an endless body stops long before memory does.
constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;
// The most entries one listing reads, over all its pages and folders. The families' own
// repositories list a few hundred; 2^21 keeps a listing's memory to some hundred MB when a
// server hands out new pages forever.
constexpr std::size_t kMaxListingEntries = std::size_t{1} << 21;

std::string folderLabel(std::string_view folder) {
  return folder.empty() ? "repo root" : std::string(folder);
}

// The entry's integer "size"; -1 when it has none. A negative size or one no file reaches is
// a broken listing: summed for progress, such sizes would overflow.
std::int64_t listedSize(const nlohmann::json& entry) {
  const auto size = entry.find("size");
  if (size == entry.end() || !(size->is_number_integer() || size->is_number_unsigned())) return -1;
  if (size->is_number_unsigned() ? size->get<std::uint64_t>() > kMaxListedBytes
                                 : size->get<std::int64_t>() < 0) {
    throw DownloadError::invalidResponse();
  }
  return size->get<std::int64_t>();
}

// A stored file's "lfs" object names the content's SHA-256 and its size. A digest that is no
// digest, or a stored size other than the entry's, is a broken listing: its file could never
// be checked.
std::optional<std::string> listedSha256(const nlohmann::json& entry) {
  const auto lfs = entry.find("lfs");
  if (lfs == entry.end() || lfs->is_null()) return std::nullopt;
  if (!lfs->is_object()) throw DownloadError::invalidResponse();
  const auto oid = lfs->find("oid");
  if (oid == lfs->end() || !oid->is_string() || !platform::isSha256Digest(oid->get<std::string>()))
    throw DownloadError::invalidResponse();
  if (lfs->contains("size") && entry.contains("size") && listedSize(*lfs) != listedSize(entry))
    throw DownloadError::invalidResponse();
  return oid->get<std::string>();
}

bool isBelow(std::string_view path, std::string_view folder) {
  if (folder.empty()) return true;
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

HFTreeLister::Fetch HFTreeLister::fetch(std::shared_ptr<const platform::HttpClient> session,
                                        std::chrono::duration<double> timeout) {
  return [session = std::move(session), timeout](const platform::Url& url, std::stop_token stop) {
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled("listTree(" + url.path() + ")");
    platform::HttpRequest request;
    request.url = url.string();
    request.timeout = timeout;
    HFClient::authorize(request);
    try {
      auto result = session->data(request, std::move(stop), kMaxPageBytes);
      return FetchResult{std::move(result.body), std::move(result.response)};
    } catch (const platform::HttpError& error) {
      if (error.code() != platform::HttpError::Code::dataLengthExceedsMaximum) throw;
      treeListerLogger().warning("Listing page " + url.string() + " is longer than " +
                                 std::to_string(kMaxPageBytes) + " bytes; refusing it.");
      throw DownloadError::invalidResponse();
    }
  };
}

std::vector<RemoteFile> HFTreeLister::listTree(std::string_view repoRemotePath, std::string_view startingAt,
                                               const IncludePredicate& include, const Fetch& fetch,
                                               std::stop_token stop) {
  std::vector<RemoteFile> files;
  std::size_t entriesRead = 0;
  listFolder(repoRemotePath, startingAt, include, fetch, stop, files, entriesRead);
  return files;
}

void HFTreeLister::listFolder(std::string_view repoRemotePath, std::string_view startingAt,
                              const IncludePredicate& include, const Fetch& fetch,
                              const std::stop_token& stop, std::vector<RemoteFile>& files,
                              std::size_t& entriesRead) {
  const std::string treePath = startingAt.empty() ? "tree/main" : "tree/main/" + std::string(startingAt);
  std::optional<platform::Url> next = ModelRegistry::apiModels(repoRemotePath, treePath);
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
    entriesRead += entries.size();
    if (entriesRead > kMaxListingEntries) {
      treeListerLogger().warning("Listing of " + std::string(repoRemotePath) + " holds more than " +
                                 std::to_string(kMaxListingEntries) + " entries; refusing it.");
      throw DownloadError::invalidResponse();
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
        if (include(entryPath, true))
          listFolder(repoRemotePath, entryPath, include, fetch, stop, files, entriesRead);
      } else if (include(entryPath, false)) {
        files.push_back(RemoteFile{entryPath, listedSize(entry), listedSha256(entry)});
      }
    }
    next = HFClient::nextPageURL(result.response);
  }
}

}  // namespace rivulet

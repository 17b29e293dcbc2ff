// Lists a hub repository's files: walks the tree API page by page ("Link" pagination),
// descends into the folders the caller's predicate accepts, and returns every accepted file
// with its size and, for a stored file, its SHA-256. Static members only; thread-safe; a listing runs one
// request at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/hub/RemoteFile.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace rivulet {

class HFTreeLister {
 public:
  struct FetchResult {
    std::string body;
    platform::HttpResponse response;
  };
  // Fetches one page; may throw.
  using Fetch = std::function<FetchResult(const platform::Url& url, std::stop_token stop)>;
  // (path from the repository root, is a folder) -> take it.
  using IncludePredicate = std::function<bool(const std::string& path, bool isFolder)>;

  // Every accepted file below `startingAt` ("" = the root), depth first in the hub's order.
  // Throws: DownloadError (rateLimited for 429/503, htmlErrorResponse, invalidResponse for a
  // body that is no array of objects, an entry whose path is unsafe, whose "lfs" object names
  // no SHA-256 or another size than the entry's, networkDisabled from
  // the production fetch, invalidResponse too for a page longer than 64 MiB or a listing of
  // more than 2^21 entries), ModelRegistry::Error, the JSON parser's error, the fetch's errors.
  static std::vector<RemoteFile> listTree(std::string_view repoRemotePath, std::string_view startingAt,
                                          const IncludePredicate& include, const Fetch& fetch,
                                          std::stop_token stop = {});

  // The production fetch on `session`: honours the offline switch, sends the token, with
  // `timeout` for connecting and for a silence in the answer.
  static Fetch fetch(std::shared_ptr<const platform::HttpClient> session,
                     std::chrono::duration<double> timeout = std::chrono::seconds(1800));

 private:
  // Appends the accepted files below `startingAt` to `files`, counting every entry read.
  static void listFolder(std::string_view repoRemotePath, std::string_view startingAt,
                         const IncludePredicate& include, const Fetch& fetch, const std::stop_token& stop,
                         std::vector<RemoteFile>& files, std::size_t& entriesRead);
};

}  // namespace rivulet

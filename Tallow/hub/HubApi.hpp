// The model-hub client: download base, token, endpoint and offline override; GET and HEAD
// with the hub's status table; revision listing filtered by globs; HEAD metadata of one
// file; the cache's three-line metadata files and SHA-256 revalidation (HubMetadataCache);
// offline and online snapshots of a repository (SnapshotDownloader). A plain value fixed at
// construction; every call runs on the caller's thread and may run from many threads at
// once. Cancellable calls take a std::stop_token. GET redirects are followed by
// platform::HttpClient, which never sends the "Authorization" header on to another host;
// HEAD follows only relative redirects (see HeadRedirect) and answers an absolute one with
// the redirect itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Tallow/hub/FileMetadata.hpp"
#include "Tallow/hub/HubMetadataCache.hpp"
#include "Tallow/hub/Repo.hpp"
#include "Tallow/hub/SnapshotProgress.hpp"
#include "platform/net/HttpClient.hpp"

namespace tallow {

class NetworkMonitor;

class HubApi {
 public:
  static constexpr const char* kPublicEndpoint = "https://huggingface.co";
  static constexpr const char* kSha256Pattern = "^[0-9a-f]{64}$";
  static constexpr const char* kCommitHashPattern = "^[0-9a-f]{40}$";

  struct Options {
    std::optional<std::filesystem::path> downloadBase;
    std::optional<std::string> hfToken;
    std::optional<std::string> endpoint;
    bool useBackgroundSession = false;
    std::optional<bool> useOfflineMode;
  };
  using ProgressHandler = std::function<void(const SnapshotProgress&)>;

  HubApi();
  explicit HubApi(Options options);

  const std::filesystem::path& downloadBase() const { return downloadBase_; }
  const std::optional<std::string>& hfToken() const { return hfToken_; }
  const std::string& endpoint() const { return endpoint_; }
  bool useBackgroundSession() const { return useBackgroundSession_; }
  const std::optional<bool>& useOfflineMode() const { return useOfflineMode_; }

  // HF_TOKEN, HUGGING_FACE_HUB_TOKEN, the file at HF_TOKEN_PATH, $HF_HOME/token,
  // ~/.cache/huggingface/token, ~/.huggingface/token: the first non-empty value, untrimmed.
  static std::optional<std::string> hfTokenFromEnv();
  // HF_ENDPOINT unchanged, else the public hub.
  static std::string hfEndpointFromEnv();

  struct GetResult {
    std::string body;
    platform::HttpResponse response;
  };
  // 2xx returns; 401/403 authorizationRequired; 404 fileNotFound(last path component);
  // other statuses httpStatusCode; transport failures downloadError.
  GetResult httpGet(const std::string& url, std::stop_token stop = {}) const;
  // 2xx and 3xx return; otherwise as GET; transport failures pass unchanged. Relative
  // redirects are followed, an absolute one is returned as the answer.
  platform::HttpResponse httpHead(const std::string& url, std::stop_token stop = {}) const;

  std::vector<std::string> getFilenames(const Repo& repo, const std::string& revision,
                                        const std::vector<std::string>& globs,
                                        std::stop_token stop = {}) const;
  FileMetadata getFileMetadata(const std::string& url, std::stop_token stop = {}) const;
  static std::optional<std::string> normalizeEtag(const std::optional<std::string>& etag);

  // The local cache; see HubMetadataCache.
  std::optional<LocalDownloadFileMetadata> readDownloadMetadata(
      const std::filesystem::path& metadataPath) const {
    return metadataCache_.readDownloadMetadata(metadataPath);
  }
  void writeDownloadMetadata(const std::string& commitHash, const std::string& etag,
                             const std::filesystem::path& metadataPath) const {
    metadataCache_.writeDownloadMetadata(commitHash, etag, metadataPath);
  }
  static std::string computeFileHash(const std::filesystem::path& file) {
    return HubMetadataCache::computeFileHash(file);
  }
  static bool isValidCommitHash(const std::string& text);
  static bool isValidSha256(const std::string& text);
  // Regular, non-hidden files below `folder` (hidden folders skipped whole).
  static std::vector<std::filesystem::path> getFileUrls(const std::filesystem::path& folder) {
    return HubMetadataCache::getFileUrls(folder);
  }

  std::filesystem::path localRepoLocation(const Repo& repo) const;
  // Mirrors the repository's files matching `globs` and returns its local folder; offline
  // (by the override, else the network monitor) only validates the cached copy. A stop
  // request raises platform::CancellationError; a partial mirror is never returned.
  std::filesystem::path snapshot(const Repo& repo, const std::string& revision,
                                 const std::vector<std::string>& globs,
                                 const ProgressHandler& progressHandler = {},
                                 std::stop_token stop = {}) const;

 private:
  std::filesystem::path downloadBase_;
  std::optional<std::string> hfToken_;
  std::string endpoint_;
  bool useBackgroundSession_ = false;
  std::optional<bool> useOfflineMode_;
  std::shared_ptr<NetworkMonitor> networkMonitor_;
  std::shared_ptr<const platform::HttpClient> client_;
  HubMetadataCache metadataCache_;
};

}  // namespace tallow

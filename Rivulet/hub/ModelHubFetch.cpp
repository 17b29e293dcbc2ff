// ModelHub: the offline switch, single-file fetches and cache clearing.
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "platform/core/Paths.hpp"

namespace rivulet {

// The switch itself lives in HFClient, so a change made through either class is seen by both.
bool ModelHub::offlineMode() { return HFClient::offlineMode(); }
void ModelHub::setOfflineMode(bool on) { HFClient::setOfflineMode(on); }
std::shared_ptr<const platform::HttpClient> ModelHub::session() { return HFClient::session(); }

std::string ModelHub::fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                                double minBackoff, std::stop_token stop) {
  // Checked before the downloader is called, so offline mode fails at once instead of using up the
  // attempts.
  if (offlineMode()) throw DownloadError::networkDisabled("fetchFile(" + std::string(description) + ")");
  return FileDownloader::fetchData(url, description, maxAttempts, minBackoff, std::nullopt, std::move(stop));
}

platform::HttpClient::DataResult ModelHub::fetchWithAuth(const platform::Url& url, std::stop_token stop) {
  if (offlineMode()) throw DownloadError::networkDisabled("fetchWithAuth(" + url.string() + ")");
  platform::HttpRequest request;
  request.url = url.string();
  // Allows thirty minutes, enough for large files on slow connections.
  request.timeout = std::chrono::seconds(1800);
  HFClient::authorize(request);
  // A single request with no retry loop here, unlike fetchFile, which passes on an attempt limit
  // and a backoff.
  return session()->data(request, std::move(stop));
}

void ModelHub::clearCache(Repo repo, const std::filesystem::path& modelsDirectory) {
  // The error_code overload keeps file system errors from throwing, so clearing an absent folder
  // is harmless.
  std::error_code ignored;
  std::filesystem::remove_all(modelsDirectory / repo.folderName(), ignored);
}

// Covers the default models directory and the cache folder under the home directory; models stored
// in another directory need clearCache.
void ModelHub::clearAllCaches() {
  std::error_code ignored;
  std::filesystem::remove_all(MLModelConfigurationUtils::defaultModelsDirectory(), ignored);
  std::filesystem::remove_all(platform::paths::home() / ".cache" / "rivulet", ignored);
  downloadLogger().info("All model caches cleared");
}

}  // namespace rivulet

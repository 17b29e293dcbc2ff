/*
 * Builds the hub's model and dataset URLs and reads proxy settings from the environment. Each URL
 * starts from baseURL, which is worked out afresh on every call, so a changed setting takes effect
 * with the next URL. Model repositories first pass through the override map; dataset repositories
 * do not. The custom base and the overrides share one mutex-guarded state, and readers get copies,
 * so no lock is held while a URL is put together.
 */
#include "Rivulet/hub/ModelRegistry.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {
namespace {

constexpr const char* kPublicHub = "https://huggingface.co";

struct RegistryState {
  platform::Mutex mutex;
  std::optional<std::string> customBaseURL QUEDRA_GUARDED_BY(mutex);
  std::map<std::string, std::string> overrides QUEDRA_GUARDED_BY(mutex);
};

// Created on first use, which C++ makes thread-safe, so it does not depend on the order of static
// initialisation.
RegistryState& state() {
  static RegistryState instance;
  return instance;
}

platform::Url parsed(const std::string& text) {
  auto url = platform::Url::parse(text);
  if (!url) throw ModelRegistry::Error(text);
  return *url;
}

}  // namespace

// The base class is initialised first and copies the text into its message; only then may the text
// be moved into the member.
ModelRegistry::Error::Error(std::string text)
    : rivulet::Error("Invalid URL construction: " + text), text_(std::move(text)) {}

// The custom value wins, then REGISTRY_URL, then MODEL_REGISTRY_URL, then the public hub. A
// variable set to an empty string still counts, since only null is tested.
std::string ModelRegistry::baseURL() {
  {
    platform::MutexLock lock(state().mutex);
    if (state().customBaseURL) return *state().customBaseURL;
  }
  if (const char* value = std::getenv("REGISTRY_URL")) return value;
  if (const char* value = std::getenv("MODEL_REGISTRY_URL")) return value;
  return kPublicHub;
}

void ModelRegistry::setBaseURL(std::string url) {
  platform::MutexLock lock(state().mutex);
  state().customBaseURL = std::move(url);
}

void ModelRegistry::clearCustomBaseURLForTesting() {
  platform::MutexLock lock(state().mutex);
  state().customBaseURL.reset();
}

std::map<std::string, std::string> ModelRegistry::repoOverrides() {
  platform::MutexLock lock(state().mutex);
  return state().overrides;
}

void ModelRegistry::setRepoOverrides(std::map<std::string, std::string> overrides) {
  platform::MutexLock lock(state().mutex);
  state().overrides = std::move(overrides);
}

// With "org" mapped to "mirror" and "org/m" to "x/y", "org/m" becomes "x/y", "org/n" becomes
// "mirror/n", and "organ/n" stays unchanged.
std::string ModelRegistry::mapRepoPath(std::string_view repo) {
  const auto overrides = repoOverrides();
  if (overrides.empty()) return std::string(repo);
  std::vector<std::pair<std::string, std::string>> keys(overrides.begin(), overrides.end());
  // Longest key first, so a whole repository id wins over its organisation.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [key, value] : keys) {
    if (repo == key) return value;
    // The size test keeps the index in range, and the slash test ensures that a key matches whole
    // path components only.
    if (repo.size() > key.size() && repo.substr(0, key.size()) == key && repo[key.size()] == '/')
      return value + std::string(repo.substr(key.size()));
  }
  return std::string(repo);
}

platform::Url ModelRegistry::resolveModel(std::string_view repo, std::string_view path) {
  // The path is inserted as given, so the caller must percent-encode it first, as download does.
  return parsed(baseURL() + "/" + mapRepoPath(repo) + "/resolve/main/" + std::string(path));
}

platform::Url ModelRegistry::apiModels(std::string_view repo, std::string_view path) {
  return parsed(baseURL() + "/api/models/" + mapRepoPath(repo) + "/" + std::string(path));
}

platform::Url ModelRegistry::apiDatasets(std::string_view repo, std::string_view path) {
  return parsed(baseURL() + "/api/datasets/" + std::string(repo) + "/" + std::string(path));
}

platform::Url ModelRegistry::resolveDataset(std::string_view repo, std::string_view path) {
  return parsed(baseURL() + "/datasets/" + std::string(repo) + "/resolve/main/" + std::string(path));
}

// Returns plain text without a closing slash and does not parse it, so a malformed base raises no
// Error here.
std::string ModelRegistry::resolveDatasetBase(std::string_view repo) {
  return baseURL() + "/datasets/" + std::string(repo) + "/resolve/main";
}

std::optional<platform::HttpClientConfiguration> ModelRegistry::configureProxySettings() {
  platform::HttpClientConfiguration configuration;
  if (const char* value = std::getenv("https_proxy"))
    configuration.httpsProxy = parseProxyURL(value, "HTTPS");
  if (const char* value = std::getenv("http_proxy")) configuration.httpProxy = parseProxyURL(value, "HTTP");
  // An empty result means that neither variable gave a usable proxy; one valid entry is enough for
  // a configuration.
  if (!configuration.httpsProxy && !configuration.httpProxy) return std::nullopt;
  return configuration;
}

std::optional<platform::HttpProxy> ModelRegistry::parseProxyURL(const std::string& value,
                                                                std::string_view type) {
  const auto url = platform::Url::parse(value);
  // Both host and port must be present. A bad value is logged and ignored rather than thrown, so
  // the other proxy can still apply.
  if (!url || !url->host() || !url->port()) {
    registryLogger().warning("Invalid " + std::string(type) + " proxy URL: " + value);
    return std::nullopt;
  }
  if (type != "HTTPS" && type != "HTTP") return std::nullopt;
  registryLogger().info("Configured " + std::string(type) + " proxy: " + *url->host() + ":" +
                        std::to_string(*url->port()));
  return platform::HttpProxy{*url->host(), *url->port()};
}

}  // namespace rivulet

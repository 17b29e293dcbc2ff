// Where every model file, repository listing and dataset file comes from: the hub base URL
// (a value set by the host program, else "REGISTRY_URL", else "MODEL_REGISTRY_URL", else the
// public hub), repository-id overrides, the shape of file and listing URLs, and the proxies
// of the shared hub client (from "https_proxy" and "http_proxy" only).
//
// Static members only. Thread-safe; the base URL and overrides are meant to be set before
// the first download.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/core/Error.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace rivulet {

class ModelRegistry {
 public:
  // A URL text the parser rejected: "Invalid URL construction: " + the text.
  class Error : public rivulet::Error {
   public:
    explicit Error(std::string text);
    const std::string& text() const noexcept { return text_; }

   private:
    std::string text_;
  };

  // The effective base URL, computed at every read; never fails.
  static std::string baseURL();
  // Wins over the environment from now on; cannot be cleared.
  static void setBaseURL(std::string url);

  // Repository-id prefix to replacement. Setting replaces the whole map.
  static std::map<std::string, std::string> repoOverrides();
  static void setRepoOverrides(std::map<std::string, std::string> overrides);

  // base + "/" + mapped repo + "/resolve/main/" + path. Throws Error.
  static platform::Url resolveModel(std::string_view repo, std::string_view path);
  // base + "/api/models/" + mapped repo + "/" + path. Throws Error.
  static platform::Url apiModels(std::string_view repo, std::string_view path);
  // base + "/api/datasets/" + repo + "/" + path (no overrides). Throws Error.
  static platform::Url apiDatasets(std::string_view repo, std::string_view path);
  // base + "/datasets/" + repo + "/resolve/main/" + path (no overrides). Throws Error.
  static platform::Url resolveDataset(std::string_view repo, std::string_view path);
  // base + "/datasets/" + repo + "/resolve/main", as text.
  static std::string resolveDatasetBase(std::string_view repo);
  // The repository id after the overrides (longest matching key first).
  static std::string mapRepoPath(std::string_view repo);

  // The proxies from the environment, or nullopt when neither variable yields one. Read by
  // the shared hub client once, when it is created.
  static std::optional<platform::HttpClientConfiguration> configureProxySettings();

  // Forgets a base URL set through setBaseURL; tests only.
  static void clearCustomBaseURLForTesting();

 private:
  static std::optional<platform::HttpProxy> parseProxyURL(const std::string& value, std::string_view type);
};

}  // namespace rivulet

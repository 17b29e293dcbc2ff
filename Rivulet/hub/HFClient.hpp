// What every hub request shares: the package's one HTTP client, the offline switch, the
// access token, and small readers of hub responses. Static members only; thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace rivulet {

class HFClient {
 public:
  // The shared client, created on first use with the registry's proxy settings (read from
  // the environment that once). Never replaced.
  static std::shared_ptr<const platform::HttpClient> session();

  // While on, every listing, model-file transfer and hub fetch fails before its request.
  static bool offlineMode();
  static void setOfflineMode(bool on);

  // The first of "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN" that is
  // set, even when empty; read at every call.
  static std::optional<std::string> huggingFaceToken();
  // Sets "Authorization: Bearer <token>" when a token is set.
  static void authorize(platform::HttpRequest& request);

  // The "next" target of the response's "Link" header, if any.
  static std::optional<platform::Url> nextPageURL(const platform::HttpResponse& response);
  // True when the first 512 bytes start, past white space, with "<!doctype html", "<html"
  // or "<?xml" (any letter case).
  static bool looksLikeHTML(std::string_view body);
  // Throws DownloadError::htmlErrorResponse when a body meant to be JSON starts with "<".
  static void validateJSONResponse(std::string_view body, std::string_view path);
};

}  // namespace rivulet

/*
 * Builds each error's full English message first, through the private constructor, and then fills
 * in only the payload fields its kind carries; the others keep their empty or zero initial values.
 * Several accessors read the same field, so a repository name is stored where paths go, and an
 * operation, snippet or reason where messages go. HttpStatusError stands apart and carries just a
 * status.
 */
#include "Rivulet/hub/DownloadError.hpp"

#include <cmath>
#include <limits>

namespace rivulet {
namespace {

// Gives the stall window as a whole number for the message: 120.9 becomes "120" and -3.7 becomes
// "-3".
std::string wholeSeconds(double window) {
  // Infinities and NaN have no integer value, so they are spelled out before the cast below is
  // reached; NaN fails both comparisons and ends as "nan".
  if (!std::isfinite(window)) return window > 0 ? "inf" : (window < 0 ? "-inf" : "nan");
  const double truncated = std::trunc(window);
  // Converting a double outside the 64-bit integer range is undefined behaviour, and that range
  // ends near 9.22e18. Larger values are printed from the double itself, with the six decimals
  // std::to_string gives.
  if (truncated >= 9.2e18 || truncated <= -9.2e18) return std::to_string(truncated);
  return std::to_string(static_cast<std::int64_t>(truncated));
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // No separator goes before the first name, so a single name stands alone and an empty list
    // gives an empty string.
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

DownloadError::DownloadError(Kind kind, const std::string& description)
    : rivulet::Error(description), kind_(kind) {}

DownloadError DownloadError::rateLimited(int statusCode, std::string message) {
  // The message is copied into the text before it is moved below; the other way round the text
  // would be built from a moved-from string. The factories below that move their arguments keep
  // the same order.
  DownloadError error(Kind::rateLimited, "Hugging Face rate limit encountered: " + message);
  error.statusCode_ = statusCode;
  error.text_ = std::move(message);
  return error;
}

DownloadError DownloadError::downloadFailed(std::string path, std::exception_ptr underlying) {
  DownloadError error(Kind::downloadFailed, "Failed to download " + path + ": " + describe(underlying));
  error.path_ = std::move(path);
  error.underlying_ = std::move(underlying);
  return error;
}

DownloadError DownloadError::modelNotFound(std::string path) {
  DownloadError error(Kind::modelNotFound, "Model file not found: " + path);
  error.path_ = std::move(path);
  return error;
}

DownloadError DownloadError::htmlErrorResponse(std::string path, std::string snippet) {
  DownloadError error(Kind::htmlErrorResponse, "HuggingFace returned HTML instead of JSON for " + path +
                                                   " (rate limit or server issue): " + snippet);
  error.path_ = std::move(path);
  error.text_ = std::move(snippet);
  return error;
}

DownloadError DownloadError::invalidArtifact(std::string path, std::string reason) {
  DownloadError error(Kind::invalidArtifact, "Downloaded artifact for " + path + " is invalid (" + reason +
                                                 "); refusing to cache it.");
  error.path_ = std::move(path);
  error.text_ = std::move(reason);
  return error;
}

DownloadError DownloadError::stalled(std::string path, double window) {
  DownloadError error(Kind::stalled, "Download of " + path + " stalled (no meaningful progress for " +
                                         wholeSeconds(window) + "s); cancelled for retry.");
  error.path_ = std::move(path);
  error.window_ = window;
  return error;
}

DownloadError DownloadError::networkDisabled(std::string operation) {
  DownloadError error(Kind::networkDisabled, "Rivulet offline mode: " + operation + " blocked");
  error.text_ = std::move(operation);
  return error;
}

DownloadError DownloadError::modelMissing(std::string repo, std::vector<std::string> missing) {
  DownloadError error(Kind::modelMissing,
                      "Rivulet offline mode: required models missing for " + repo + ": " + joined(missing));
  error.path_ = std::move(repo);
  error.missing_ = std::move(missing);
  return error;
}

DownloadError DownloadError::conversionFailed(std::string path, std::string message) {
  DownloadError error(Kind::conversionFailed, "Failed to convert " + path + ": " + message);
  error.path_ = std::move(path);
  error.text_ = std::move(message);
  return error;
}

DownloadError DownloadError::converterMissing(std::string path, std::string message) {
  DownloadError error(Kind::converterMissing, "Cannot make " + path + ": " + message);
  error.path_ = std::move(path);
  error.text_ = std::move(message);
  return error;
}

DownloadError DownloadError::invalidResponse() {
  return DownloadError(Kind::invalidResponse, "Received an invalid response from Hugging Face.");
}

HttpStatusError::HttpStatusError(int statusCode)
    : rivulet::Error("The operation couldn\u2019t be completed. (HTTP error " + std::to_string(statusCode) +
                     ".)"),
      code_(statusCode) {}

}  // namespace rivulet

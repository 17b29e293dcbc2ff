/*
 * Pins the exact text of DownloadError's messages and the default values of DownloadConfig. Errors
 * are built through their factory functions and compared as plain values, with no hub or network
 * involved.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadError.hpp"

namespace rivulet {
namespace {

TEST(DownloadErrorTest, DescribesEveryKindWithItsMessage) {
  struct Case {
    DownloadError error;
    std::string description;
  };
  // Some rows fix an edge of the formatting. Stall seconds are cut, not rounded, so 90.7 reads
  // 90s; missing names keep the order given, B before A; an empty list leaves the text ending
  // after the colon. A failed download appends the description of the exception it wraps.
  const Case cases[] = {
      {DownloadError::rateLimited(429, "M"), "Hugging Face rate limit encountered: M"},
      {DownloadError::downloadFailed("a/b.bin", std::make_exception_ptr(HttpStatusError(404))),
       "Failed to download a/b.bin: The operation couldn\u2019t be completed. (HTTP error 404.)"},
      {DownloadError::modelNotFound("Encoder.mlmodelc"), "Model file not found: Encoder.mlmodelc"},
      {DownloadError::htmlErrorResponse("sub", "<!DOCTYPE html>"),
       "HuggingFace returned HTML instead of JSON for sub (rate limit or server issue): <!DOCTYPE html>"},
      {DownloadError::invalidArtifact("x.bin", "empty file"),
       "Downloaded artifact for x.bin is invalid (empty file); refusing to cache it."},
      {DownloadError::stalled("x.bin", 120.0),
       "Download of x.bin stalled (no meaningful progress for 120s); cancelled for retry."},
      {DownloadError::stalled("x.bin", 90.7),
       "Download of x.bin stalled (no meaningful progress for 90s); cancelled for retry."},
      {DownloadError::networkDisabled("download(silero-vad)"),
       "Rivulet offline mode: download(silero-vad) blocked"},
      {DownloadError::modelMissing("repo", {"B", "A"}),
       "Rivulet offline mode: required models missing for repo: B, A"},
      {DownloadError::modelMissing("repo", {}), "Rivulet offline mode: required models missing for repo: "},
      {DownloadError::invalidResponse(), "Received an invalid response from Hugging Face."},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(item.error.errorDescription(), item.description);
    // Compares characters, not pointers: what() must give the same text as errorDescription().
    EXPECT_STREQ(item.error.what(), item.description.c_str());
  }
  // The rate limit message leaves out the status, so the accessor is the way to tell 503 from 429.
  EXPECT_EQ(DownloadError::rateLimited(503, "M").statusCode(), 503);
  EXPECT_EQ(DownloadError::modelMissing("repo", {"B", "A"}).missing(), (std::vector<std::string>{"B", "A"}));
}

TEST(DownloadErrorTest, DefaultConfigurationHoldsTheStandardSettings) {
  const DownloadConfig config = DownloadConfig::defaults();
  EXPECT_EQ(config.timeout, 1800.0);
  // 1024 * 1024 bytes, or 1 MiB.
  EXPECT_EQ(config.minStallBytes, 1048576);
  EXPECT_EQ(config.stallWindow, 120.0);
  EXPECT_EQ(config.maxConcurrentFiles, 4);
}

}  // namespace
}  // namespace rivulet

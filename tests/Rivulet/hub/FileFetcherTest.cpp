/*
 * Checks FileFetcher, which returns a file's body to the caller, against the scripted hub. Both
 * tests fetch through a URL resolved while the environment is active, spoil single attempts with
 * queued faults and compare bodies, pauses and error texts. Each ends in offline mode, because its
 * guard lasts until the end of the test and would block any fetch placed after it.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileFetcher.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

using testing_support::HttpFault;

constexpr const char* kRepo = "RivuletLabs/parakeet-tdt-0.6b-v3-coreml";
constexpr const char* kFileRepo = "RivuletLabs/file-test";
constexpr const char* kPath = "folder/weights.bin";

TEST(FileFetcherTest, FetchRetriesAndSendsTheToken) {
  testing::HubTestEnvironment env;
  env.hub.addFile(kRepo, "parakeet_vocab.json", R"({"0":"a"})");
  const auto url = ModelRegistry::resolveModel(kRepo, "parakeet_vocab.json");
  env.hub.addFileFault(kRepo, "parakeet_vocab.json", HttpFault::statusCode(503, "3"));
  EXPECT_EQ(FileFetcher::fetch(url, {.description = "vocabulary", .maxAttempts = 4, .minBackoff = 1.0}),
            R"({"0":"a"})");
  // The delay of 3 seconds named by the 503 wins over the minimum backoff of 1.
  EXPECT_EQ(env.pauses(), (std::vector<double>{3.0}));
  EXPECT_FALSE(env.hub.fileRequests(kRepo, "parakeet_vocab.json")[0].header("authorization"));

  env.environment.set("HF_TOKEN", "tok");
  env.hub.addFileFault(kRepo, "parakeet_vocab.json", HttpFault::statusCode(404));
  // Unlike fetch, this call hands the 404 and its body to the caller and does not throw, so the
  // caller has to look at the status.
  const auto missing = FileFetcher::fetchWithAuth(url);
  EXPECT_EQ(missing.response.statusCode, 404);
  EXPECT_EQ(missing.body, R"({"error":"scripted failure"})");
  EXPECT_EQ(env.hub.fileRequests(kRepo, "parakeet_vocab.json").back().header("authorization"), "Bearer tok");

  testing::OfflineGuard offline;
  // Counted after the successful calls, so that equality at the end proves neither offline call
  // reached the hub.
  const std::size_t before = env.hub.requests().size();
  try {
    FileFetcher::fetch(url, {.description = "vocabulary", .maxAttempts = 4, .minBackoff = 1.0});
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchFile(vocabulary)");
  }
  try {
    FileFetcher::fetchWithAuth(url);
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchWithAuth(" + url.string() + ")");
  }
  EXPECT_EQ(env.hub.requests().size(), before);
}

TEST(FileFetcherTest, TheBodyIsCheckedLikeADownloadedFile) {
  testing::HubTestEnvironment env;
  const std::string content = testing::patternBytes(900, 0);
  env.hub.addFile(kFileRepo, kPath, content);
  const auto url = ModelRegistry::resolveModel(kFileRepo, kPath);
  EXPECT_EQ(FileFetcher::fetch(url, {.description = "weights", .maxAttempts = 4, .minBackoff = 1.0}),
            content);

  // A body of zero bytes is refused even though the request succeeds. The error names the
  // description given by the caller, not the URL.
  env.hub.addFile(kFileRepo, "empty.json", "");
  try {
    FileFetcher::fetch(ModelRegistry::resolveModel(kFileRepo, "empty.json"),
                       {.description = "empty", .maxAttempts = 2, .minBackoff = 1.0});
    ADD_FAILURE() << "expected an error";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.errorDescription(),
              "Downloaded artifact for empty is invalid (empty file); refusing to cache it.");
  }
  // Only one HTML answer is queued, so the second of the four attempts gets the real file.
  env.hub.addFileFault(kFileRepo, kPath, HttpFault::html());
  EXPECT_EQ(FileFetcher::fetch(url, {.description = "weights", .maxAttempts = 4, .minBackoff = 1.0}), content)
      << "the HTML answer is retried";
  testing::OfflineGuard offline;
  try {
    FileFetcher::fetch(url, {.description = "weights", .maxAttempts = 4, .minBackoff = 1.0});
    ADD_FAILURE() << "expected an error";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchFile(weights)");
  }
}

}  // namespace
}  // namespace rivulet

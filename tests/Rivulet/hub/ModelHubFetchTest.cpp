/*
 * Checks single-file fetches, with their retry, token and offline refusal, and the clearing of
 * caches, against a scripted hub and a temporary folder tree.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::writeFile;

constexpr const char* kRepo = "RivuletLabs/parakeet-tdt-0.6b-v3-coreml";

TEST(ModelHubFetchTest, FetchFileRetriesAndSendsTheToken) {
  testing::HubTestEnvironment env;
  env.hub.addFile(kRepo, "parakeet_vocab.json", R"({"0":"a"})");
  const auto url = ModelRegistry::resolveModel(kRepo, "parakeet_vocab.json");
  // The second argument sets the wait: the recorded pause is 3.0, not the 1.0 passed to fetchFile.
  env.hub.addFileFault(kRepo, "parakeet_vocab.json", HttpFault::statusCode(503, "3"));
  EXPECT_EQ(ModelHub::fetchFile(url, "vocabulary", 4, 1.0), R"({"0":"a"})");
  EXPECT_EQ(env.pauses(), (std::vector<double>{3.0}));
  EXPECT_FALSE(env.hub.fileRequests(kRepo, "parakeet_vocab.json")[0].header("authorization"));

  // Set after the first fetch and expected on the next request, so the token can't be fixed at
  // first use.
  env.environment.set("HF_TOKEN", "tok");
  env.hub.addFileFault(kRepo, "parakeet_vocab.json", HttpFault::statusCode(404));
  // A 404 comes back as a normal result with its body, so callers have to check statusCode; being
  // offline, in contrast, throws.
  const auto missing = ModelHub::fetchWithAuth(url);
  EXPECT_EQ(missing.response.statusCode, 404);
  EXPECT_EQ(missing.body, R"({"error":"scripted failure"})");
  EXPECT_EQ(env.hub.fileRequests(kRepo, "parakeet_vocab.json").back().header("authorization"), "Bearer tok");

  testing::OfflineGuard offline;
  // The guard holds from here to the end of the test, and the unchanged count proves that the
  // refused calls sent nothing.
  const std::size_t before = env.hub.requests().size();
  try {
    ModelHub::fetchFile(url, "vocabulary", 4, 1.0);
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchFile(vocabulary)");
  }
  try {
    ModelHub::fetchWithAuth(url);
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.operation(), "fetchWithAuth(" + url.string() + ")");
  }
  EXPECT_EQ(env.hub.requests().size(), before);
}

TEST(ModelHubFetchTest, ClearingCachesRemovesOnlyTheModelStores) {
  testing::HubTestEnvironment env;
  // clearAllCaches takes no path, so these files must lie where it looks under the test's data and
  // home folders. settings.json sits beside Models to show that the parent folder is kept.
  const fs::path models = env.folder / "data" / "Rivulet" / "Models";
  writeFile(models / "parakeet-tdt-0.6b-v3" / "Encoder.mlmodelc" / "model.pt", "w");
  writeFile(models / "silero-vad" / "x", "v");
  writeFile(env.folder / "data" / "Rivulet" / "settings.json", "{}");
  writeFile(env.folder / "home" / ".cache" / "rivulet" / "voice.bin", "c");

  ModelHub::clearCache(Repo::parakeetV3, models);
  EXPECT_FALSE(fs::exists(models / "parakeet-tdt-0.6b-v3"));
  EXPECT_TRUE(fs::exists(models / "silero-vad"));
  ModelHub::clearCache(Repo::kokoroAne, models);  // never downloaded: quietly nothing

  ModelHub::clearAllCaches();
  EXPECT_FALSE(fs::exists(models));
  EXPECT_FALSE(fs::exists(env.folder / "home" / ".cache" / "rivulet"));
  EXPECT_TRUE(fs::exists(env.folder / "data" / "Rivulet" / "settings.json"));
  // Clearing with nothing left must not fail, and it logs its line a second time.
  ModelHub::clearAllCaches();
  EXPECT_EQ(env.downloadLogsContaining("All model caches cleared").size(), 2u);
}

}  // namespace
}  // namespace rivulet

/*
 * Drives LoadRecovery::load with loaders that succeed, fail or are cancelled, and checks what
 * happens to the model folder around them. The path under test is: complete the cache, run the
 * loader, and on a first failure either keep the cache and rethrow, or delete it, download again
 * and run the loader once more. A second failure is diagnosed by comparing local sizes with the
 * published ones. Call counters in the loaders, the hub's request list and the captured logs show
 * which branch was taken. Offline mode cuts out both the download and the deletion.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/LoadRecovery.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Rivulet/hub/CompiledParakeetFixture.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// The inherited fixture supplies the hub, the cache paths and fillCache, which puts a complete
// model set on disk.
class LoadRecoveryTest : public testing::CompiledParakeetTest {
 protected:
  // Forwards the loader and returns whatever it returns, so a loader without a result works too.
  // By default the full set for the repository is required; passing an empty set gives the case
  // where nothing has to be present.
  template <class Loader>
  auto load(Loader&& loader,
            const ModelNameSet& required = ModelNames::getRequiredModelNames(Repo::parakeetV3,
                                                                             std::nullopt)) {
    return LoadRecovery::load(
        {.repo = Repo::parakeetV3, .modelsDirectory = models, .requiredFiles = required},
        std::forward<Loader>(loader));
  }
};

TEST_F(LoadRecoveryTest, ACompleteCacheIsLoadedWithoutAnyRequest) {
  fillCache();
  // The loader's value comes back unchanged.
  EXPECT_EQ(load([] { return 42; }), 42);
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_EQ(env.downloadLogsContaining("Found parakeet-tdt-0.6b-v3 locally, no download needed").size(), 1u);
}

TEST_F(LoadRecoveryTest, MissingOrIncompleteFilesAreDownloadedBeforeTheLoad) {
  fillCache();
  fs::remove(repoFolder / "Decoder.mlmodelc" / "model.pt");
  // A leftover partial file is enough to make Encoder incomplete, even though its finished files
  // are all there.
  writeFile(repoFolder / "Encoder.mlmodelc" / "model.pt.partial", "half");
  int calls = 0;
  // The check sits inside the loader because the order matters: the removed file must be back
  // before the loader runs, not merely by the time load returns.
  load([&] {
    ++calls;
    EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));
  });
  EXPECT_EQ(calls, 1);
  // Names are whole models, not the single files that are absent, and both kinds of damage share
  // one message.
  EXPECT_EQ(env.downloadLogsContaining("Models missing or incomplete in cache at " + repoFolder.string() +
                                       ": [\"Decoder.mlmodelc\", \"Encoder.mlmodelc\"]")
                .size(),
            1u);
}

TEST_F(LoadRecoveryTest, OfflineNothingIsDownloadedOrPurged) {
  testing::OfflineGuard offline;
  fillCache();
  // With a required model gone and no way to fetch it, the loader must not be started at all, as
  // the counter of 0 confirms.
  fs::remove_all(repoFolder / "Decoder.mlmodelc");
  int calls = 0;
  try {
    load([&] { ++calls; });
    FAIL() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::modelMissing);
    EXPECT_EQ(error.repo(), "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"Decoder.mlmodelc"}));
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(env.downloadLogsContaining("Offline mode: required models missing or incomplete at " +
                                       repoFolder.string() + ": [\"Decoder.mlmodelc\"]")
                .size(),
            1u);

  // The second half needs a complete cache, so that the loader is reached and the failure comes
  // from the loader itself.
  fillCache();
  // The explicit return type is needed because the body only throws, and the original exception
  // type must reach the caller.
  EXPECT_THROW(load([&]() -> int {
                 ++calls;
                 throw std::runtime_error("cannot run");
               }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(
      env.downloadLogsContaining("Offline mode: load failed and re-download blocked. cannot run").size(), 1u);
  // Online, an ordinary error like this one would delete the folder. Offline that would destroy
  // models which cannot be fetched again.
  EXPECT_TRUE(fs::exists(repoFolder / "Decoder.mlmodelc" / "model.pt"));
  EXPECT_TRUE(env.hub.requests().empty());
}

TEST_F(LoadRecoveryTest, AFirstFailureDecidesBetweenKeepingAndRebuildingTheCache) {
  // One kind of first failure with its expected outcome; logLine is a fragment that must occur in
  // exactly one log message.
  struct Case {
    std::string name;
    // An exception_ptr keeps the exact type of the error, and that type is what the decision
    // depends on.
    std::exception_ptr error;
    bool rebuilt;
    std::string logLine;
  };
  // A timeout, a cancellation and a rate limit say nothing about the files on disk, so these keep
  // the cache. Any other error, here a plain runtime_error, is taken as a sign of bad files.
  const Case cases[] = {
      {"transient", std::make_exception_ptr(platform::HttpError(platform::HttpError::Code::timedOut, "u")),
       false, "Load failed with transient network error; preserving model cache for resume. "},
      {"cancelled", std::make_exception_ptr(CancellationError()), false,
       "Load cancelled; preserving model cache. "},
      {"rate limited", std::make_exception_ptr(DownloadError::rateLimited(429, "m")), false,
       "Load failed with transient network error"},
      {"corrupt model", std::make_exception_ptr(std::runtime_error("bad weights")), true,
       "First load failed: bad weights"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // A new environment for each case starts the request and log counts at zero.
    testing::HubTestEnvironment local;
    for (const auto& [path, bytes] : *compiled) local.hub.addFile(remote, path, bytes);
    const fs::path folder = local.folder / "models";
    for (const auto& [path, bytes] : *compiled) writeFile(folder / "parakeet-tdt-0.6b-v3" / path, bytes);
    // The hub does not have this file, so a download cannot bring it back. Its presence afterwards
    // shows whether the folder was deleted.
    writeFile(folder / "parakeet-tdt-0.6b-v3" / "stale.bin", "left over");
    int calls = 0;
    auto loader = [&] {
      // Only the first call fails. A retried load therefore returns 2, the number of the second
      // call.
      if (++calls == 1) std::rethrow_exception(item.error);
      return calls;
    };
    const auto required = ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt);
    if (item.rebuilt) {
      EXPECT_EQ(LoadRecovery::load(
                    {.repo = Repo::parakeetV3, .modelsDirectory = folder, .requiredFiles = required}, loader),
                2);
      EXPECT_FALSE(fs::exists(folder / "parakeet-tdt-0.6b-v3" / "stale.bin")) << "the folder was deleted";
      EXPECT_EQ(local.downloadLogsContaining("Deleting cache and re-downloading\u2026").size(), 1u);
      // The cache was complete before the first load, so this single request belongs to the
      // rebuild.
      EXPECT_EQ(local.hub.fileRequests(remote, "Decoder.mlmodelc/model.pt").size(), 1u);
    } else {
      EXPECT_ANY_THROW(LoadRecovery::load(
          {.repo = Repo::parakeetV3, .modelsDirectory = folder, .requiredFiles = required}, loader));
      // A preserved cache also means no second attempt within the same call.
      EXPECT_EQ(calls, 1);
      EXPECT_TRUE(fs::exists(folder / "parakeet-tdt-0.6b-v3" / "stale.bin"));
      EXPECT_TRUE(local.hub.requests().empty());
    }
    EXPECT_EQ(local.downloadLogsContaining(item.logLine).size(), 1u);
  }
}

TEST_F(LoadRecoveryTest, ASecondFailureIsDiagnosedOnceAndThrown) {
  fillCache();
  int calls = 0;
  try {
    load([&] {
      ++calls;
      // Numbering the failures tells the two apart: the caller must see the later one, as the
      // first has already been answered by the rebuild.
      throw std::runtime_error("failure " + std::to_string(calls));
    });
    FAIL() << "expected the second failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "failure 2");
  }
  EXPECT_EQ(calls, 2);
  const auto intact = env.downloadLogsContaining("Load still failing");
  // The first failure leads to a rebuild and not to a diagnosis, so one message is expected, not
  // two.
  ASSERT_EQ(intact.size(), 1u);
  EXPECT_EQ(
      intact[0],
      "Load still failing but all 8 required parakeet-tdt-0.6b-v3 files match their published HuggingFace "
      "sizes "
      "\u2014 the download is intact and re-downloading cannot fix this. The model likely cannot run on this "
      "hardware/OS; try a different precision or variant.");

  // A cache that shrank under the second load is called truncated.
  testing::HubTestEnvironment local;
  for (const auto& [path, bytes] : *compiled) local.hub.addFile(remote, path, bytes);
  const fs::path folder = local.folder / "models";
  const fs::path decoder = folder / "parakeet-tdt-0.6b-v3" / "Decoder.mlmodelc" / "model.pt";
  // The counter is shared with the first half, so without this reset the shrinking step would
  // never run.
  calls = 0;
  // This cache starts out empty, so load first downloads everything, then fails, deletes and
  // downloads again before the second attempt.
  EXPECT_ANY_THROW(
      LoadRecovery::load({.repo = Repo::parakeetV3,
                          .modelsDirectory = folder,
                          .requiredFiles = ModelNames::getRequiredModelNames(Repo::parakeetV3, std::nullopt)},
                         [&] {
                           // The cut has to come during the second call. Done in the first, it
                           // would be undone by the rebuild, and the diagnosis would find full
                           // sizes.
                           if (++calls == 2) fs::resize_file(decoder, 10);
                           throw std::runtime_error("still broken");
                         }));
  const auto truncated = local.downloadLogsContaining("Load still failing");
  ASSERT_EQ(truncated.size(), 1u);
  // The file is reported as local size over published size, here 10 over the length of the content
  // given to the hub.
  EXPECT_EQ(truncated[0],
            "Load still failing and 1 parakeet-tdt-0.6b-v3 file(s) are smaller than their published "
            "HuggingFace size \u2014 the cache is truncated; clear it (ModelHub.clearCache) and "
            "re-download: Decoder.mlmodelc/model.pt (10/" +
                std::to_string(compiled->at("Decoder.mlmodelc/model.pt").size()) + " bytes)");
}

TEST_F(LoadRecoveryTest, EdgesOfTheRecoveryRound) {
  // A cancelled second attempt is not diagnosed.
  fillCache();
  int calls = 0;
  EXPECT_THROW(load([&] {
                 // The first error is an ordinary one, so the rebuild takes place and the
                 // cancellation arrives in the second attempt.
                 if (++calls == 1) throw std::runtime_error("first");
                 throw CancellationError();
               }),
               CancellationError);
  EXPECT_TRUE(env.downloadLogsContaining("Load still failing").empty());

  // With nothing required, a failed load deletes the folder and runs again without a download.
  env.hub.clearRequests();
  // Gives the deletion something to remove, since the folder would otherwise prove nothing when it
  // is absent at the end.
  writeFile(repoFolder / "anything.bin", "x");
  calls = 0;
  EXPECT_EQ(load(
                [&] {
                  if (++calls == 1) throw std::runtime_error("first");
                  return calls;
                },
                {}),
            2);
  // With no required files there is nothing to put back, so the folder stays deleted while the
  // loader still gets its second call.
  EXPECT_FALSE(fs::exists(repoFolder));
  EXPECT_EQ(fileRequestCount(), 0u);
}

}  // namespace
}  // namespace rivulet

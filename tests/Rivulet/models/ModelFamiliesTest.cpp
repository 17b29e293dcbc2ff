// A family joins the package by its descriptor and one registry line, and the shared code
// then answers for it: the registry lists it, the required-names lookup and the public
// checkpoints come from it, and the shared fetch brings its set from the hub with its own
// texts and turns a fetch error into its own error. The family below lives in this file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/FixedFamily.hpp"
#include "Rivulet/models/ModelFamilies.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// The test family: its repository, names, checkpoint, texts and error, and its registry line.
constexpr Repo::Entry kEntry{"RivuletLabs/added-family-coreml", "", "", ""};
constexpr Repo kRepo{kEntry};
constexpr FixedFamily kNames{{kRepo}, {"Stage.mlmodelc", "vocab.json"}};

struct AddedFamilyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<PublicCheckpoint> addedCheckpoints(Repo, std::optional<std::string_view>) {
  return {{"Publisher/added-family", "added.pt", PublicCheckpoint::kindOptions("added")}};
}

[[noreturn]] void rethrowAdded(const std::exception& error) {
  throw AddedFamilyError(std::string("Added family: ") + error.what());
}

const ModelFamily kAdded{.displayName = "Added family",
                         .names = fixedFamilyNames<kNames>(),
                         .checkpoints = &addedCheckpoints,
                         .texts = {.present = "Added family models already present at: {folder}",
                                   .downloading = "Downloading the added family ({variant})",
                                   .downloaded = "Downloaded the added family"},
                         .rethrow = &rethrowAdded};

const ModelFamilies::Registration kRegistered{kAdded};

const AppLogger& logger() { return AppLogger::shared("ModelFamiliesTest"); }

TEST(ModelFamiliesTest, EveryFamilyIsListedOnceAndAnswersForExactlyItsRepositories) {
  const std::vector<const ModelFamily*> families = ModelFamilies::all();
  ASSERT_FALSE(families.empty());
  EXPECT_EQ(families.back(), &kAdded) << "an added family comes after the package's";
  for (const ModelFamily* family : families) {
    SCOPED_TRACE(std::string(family->displayName));
    EXPECT_FALSE(family->displayName.empty());
    EXPECT_EQ(std::ranges::count(families, family), 1);
    ASSERT_FALSE(family->names.repos.empty());
    // A repository two families named would be answered by the first alone.
    for (Repo repo : family->names.repos) EXPECT_EQ(ModelFamilies::of(repo), family) << repo.rawValue();
  }
  EXPECT_EQ(ModelFamilies::of(Repo::parakeetV3), nullptr)
      << "a family not in the registry is not found there";
}

TEST(ModelFamiliesTest, AnAddedFamilysRepositoryNamesAndCheckpointsComeFromItsDescriptor) {
  EXPECT_EQ(kRepo.name(), "added-family-coreml");
  EXPECT_EQ(kRepo.folderName(), "added-family");
  EXPECT_EQ(kRepo.remotePath(), "RivuletLabs/added-family-coreml");
  EXPECT_EQ(kRepo.subPath(), std::nullopt);
  EXPECT_NE(kRepo, Repo(Repo::vad)) << "its repository is none of the list's";
  EXPECT_EQ(std::ranges::count(Repo::allCases(), kRepo), 0);

  const ModelNameSet names = {"Stage.mlmodelc", "vocab.json"};
  EXPECT_EQ(ModelNames::getRequiredModelNames(kRepo, std::nullopt), names);
  EXPECT_EQ(ModelNames::getRequiredModelNames(kRepo, "any"), names);
  for (const std::optional<std::string> part :
       {std::optional<std::string>{}, std::optional<std::string>{"x"}}) {
    const std::vector<PublicCheckpoint> checkpoints =
        part ? PublicCheckpoint::of(kRepo, *part) : PublicCheckpoint::of(kRepo);
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_EQ(checkpoints.front().repository, "Publisher/added-family");
    EXPECT_EQ(checkpoints.front().options, PublicCheckpoint::kindOptions("added"));
  }
}

TEST(ModelFamiliesTest, TheSharedFetchBringsAnAddedFamilysSetFromTheHubWithItsOwnTexts) {
  testing::HubTestEnvironment env;
  const fs::path models = env.folder / "models";
  env.hub.addFile(kRepo.remotePath(), "Stage.mlmodelc/model.pt", testing::patternBytes(64, 'A'));
  env.hub.addFile(kRepo.remotePath(), "vocab.json", "{}");
  ModelFolderDownload fetch = ModelFolderDownload::of(kAdded, kRepo, "v1");
  fetch.isComplete = [](const fs::path& folder) {
    return fs::exists(folder / "Stage.mlmodelc/model.pt") && fs::exists(folder / "vocab.json");
  };
  fetch.modelsRoot = models;

  // The hub has no checkpoint of it, so the ready set is fetched.
  const fs::path folder = fetch.run(false, {}, logger());
  EXPECT_EQ(folder, models / "added-family");
  EXPECT_TRUE(fetch.isComplete(folder));
  EXPECT_EQ(fetch.run(false, {}, logger()), folder);
  EXPECT_EQ(env.logs.messages("ModelFamiliesTest"),
            (std::vector<std::string>{"Downloading the added family (v1)", "Downloaded the added family",
                                      "Added family models already present at: " + folder.string()}));
}

TEST(ModelFamiliesTest, AFetchErrorOfAnAddedFamilyBecomesItsOwnError) {
  testing::HubTestEnvironment env;
  const testing::OfflineGuard offline;
  ModelFolderDownload fetch = ModelFolderDownload::of(kAdded, kRepo);
  fetch.isComplete = [](const fs::path&) { return false; };
  fetch.modelsRoot = env.folder / "models";
  try {
    fetch.run(false, {}, logger());
    ADD_FAILURE() << "an offline fetch of a missing set succeeded";
  } catch (const AddedFamilyError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Added family: ")) << error.what();
  }
}

}  // namespace
}  // namespace rivulet

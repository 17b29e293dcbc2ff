// The Kokoro and StyleTTS2 sets made the way the engines download them: the loopback hub
// serves only the publishers' files (the fixture's synthetic checkpoints with their
// configurations, and Kokoro's raw voice), the downloaders fetch and convert them, remove
// the checkpoints, and the engines speak from what was made; a missing configuration leaves
// the ready-set download as the way out and nothing of the checkpoint behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/kokoro/KokoroAneManager.hpp"
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ResourceDownloader.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace contract = platform::contract;

// The repository names serve twice: as the hub's repository and as the folder under the fixture's
// checkpoints. Kokoro needs two of them, one for the checkpoint with its configuration and one for
// the voices. The folder constants end in a slash because file names are appended to them
// directly.
constexpr const char* kKokoroRepository = "hexgrad/Kokoro-82M";
constexpr const char* kKokoroFile = "kokoro-v1_0.pth";
constexpr const char* kVoicesRepository = "hexgrad/kokoro";
constexpr const char* kVoicesFolder = "kokoro.js/voices/";
constexpr const char* kStyleTTS2Repository = "yl4579/StyleTTS2-LibriTTS";
constexpr const char* kStyleTTS2Folder = "Models/LibriTTS/";

// Each installing test names the publisher files the hub is to serve, so a case makes a file
// missing simply by not serving it.
class SynthesisCheckpointInstallTest : public testing::CheckpointHubTest {
 protected:
  SynthesisCheckpointInstallTest() : CheckpointHubTest("QUEDRA_CONVERTED_TTS", Home::cache) {}
  void SetUp() override {
    // The base must be set up before fixture() is used, and a fatal failure there returns before
    // the path is built.
    ASSERT_NO_FATAL_FAILURE(CheckpointHubTest::SetUp());
    checkpoints = fixture() / "checkpoints";
  }

  // Reads the file at once and registers its bytes under the hub's path, which need not match the
  // path on disk. Declaring serve here hides the base fixture's serve(Repo), so an unqualified
  // call in these tests takes single files.
  void serve(const std::string& repository, const std::string& path, const fs::path& file) {
    hub.addFile(repository, path, testing_support::readFile(file));
  }

  // Root of the synthetic checkpoints, with one folder per repository name; empty until SetUp has
  // run.
  fs::path checkpoints;
};

// The converter's contract and the catalogue each state these names. If they drifted apart, a set
// could be written to one folder and looked for in another.
TEST_F(SynthesisCheckpointInstallTest, TheKokoroFolderNamesAreTheConvertersAndTheCatalogues) {
  EXPECT_EQ(Repo(Repo::kokoroAne).folderName(), std::string(contract::kokoro::repositoryFolder) + "/" +
                                                    std::string(contract::kokoro::variantFolders::english));
  EXPECT_EQ(Repo(Repo::kokoroAneJa).folderName(),
            std::string(contract::kokoro::repositoryFolder) + "/" +
                std::string(contract::kokoro::variantFolders::japanese));
  EXPECT_EQ(Repo(Repo::kokoroAneZh).folderName(),
            std::string(contract::kokoro::repositoryFolder) + "/" +
                std::string(contract::kokoro::variantFolders::mandarin));
  EXPECT_EQ(Repo(Repo::styletts2).folderName(), contract::styletts2::folder);
}

// Follows one set through its life: conversion, voices added beside the models, a second look that
// stays off the network, then synthesis. The steps depend on each other, since the later ones use
// the folder the first one made.
TEST_F(SynthesisCheckpointInstallTest, KokoroIsConvertedFromThePublishersFilesAndSpeaks) {
  serve(kKokoroRepository, kKokoroFile, checkpoints / kKokoroRepository / kKokoroFile);
  serve(kKokoroRepository, "config.json", checkpoints / kKokoroRepository / "config.json");
  const fs::path publisherVoice = checkpoints / kVoicesRepository / kVoicesFolder / "af_heart.bin";
  serve(kVoicesRepository, std::string(kVoicesFolder) + "af_heart.bin", publisherVoice);
  // Served successfully but with the wrong content, so its refusal below has to come from checking
  // the bytes and not from a failed request.
  hub.addFile(kVoicesRepository, std::string(kVoicesFolder) + "af_short.bin", std::string(1000, '\0'));

  const fs::path set = KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english, models());
  EXPECT_EQ(set, models() / Repo(Repo::kokoroAne).folderName());
  for (const auto& name : ModelNames::KokoroAne::requiredCoreMLModels())
    EXPECT_TRUE(fs::exists(set / name)) << name;
  EXPECT_TRUE(fs::exists(set / ModelNames::KokoroAne::vocab));
  // Comparing the complete listing also catches any working folder left beside the set, not just
  // the checkpoint itself.
  EXPECT_EQ(testing_support::entryNames(models() / contract::kokoro::repositoryFolder),
            std::vector<std::string>{"ANE"});  // the checkpoint is gone
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);

  // The publisher's voices are the engine's files as they are; anything else is not taken.
  const std::string voices = hub.baseUrl() + "/" + kVoicesRepository + "/resolve/main/" + kVoicesFolder;
  // Fatal on failure because the next line reads the file. The address is built from the loopback
  // hub, so the voice comes from what was served above.
  ASSERT_TRUE(KokoroAneResourceDownloader::fetchPublisherVoice("af_heart", set / "af_heart.bin", voices));
  EXPECT_EQ(testing_support::readFile(set / "af_heart.bin"), testing_support::readFile(publisherVoice));
  EXPECT_FALSE(KokoroAneResourceDownloader::fetchPublisherVoice("af_short", set / "af_short.bin", voices));
  // This voice was never registered with the hub, which covers the missing file as af_short covers
  // the unusable one.
  EXPECT_FALSE(KokoroAneResourceDownloader::fetchPublisherVoice("zf_none", set / "zf_none.bin", voices));
  // A refused voice must also leave no file at its destination.
  EXPECT_FALSE(fs::exists(set / "af_short.bin"));
  EXPECT_FALSE(fs::exists(set / "zf_none.bin"));

  // The set is whole now: the next look asks the hub nothing, and the engine speaks.
  const std::size_t before = hub.requests().size();
  // The count was taken after the voice downloads, so the comparison covers this call alone.
  EXPECT_EQ(KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english, models()), set);
  EXPECT_EQ(hub.requests().size(), before);
  KokoroAneManager::Options options;
  options.directory = models();
  options.computeUnits = KokoroAneComputeUnits::cpuOnly();
  options.englishLexiconFolder = [] { return std::optional<fs::path>(); };
  // The empty braces give an empty optional, not an optional holding an empty list. Neither this
  // nor the lexicon offers any pronunciation; the input below is already phonemes.
  options.englishFallback = [](const std::string&) -> std::optional<std::vector<std::string>> { return {}; };
  KokoroAneManager manager(KokoroAneVariant::english, options);
  const KokoroAneSynthesisResult result = manager.synthesizeFromPhonemesDetailed("həlo wɜɹld");
  // Ties the length of the audio to the predicted durations: durations of 2, 3 and 1 would mean 6
  // acoustic frames and 3600 samples.
  EXPECT_EQ(result.samples.size(), 600u * static_cast<std::size_t>(result.acousticFrames));
  EXPECT_EQ(result.acousticFrames,
            std::accumulate(result.predictedDurations.begin(), result.predictedDurations.end(), 0));
}

// The checkpoint is served without its config.json, so the conversion cannot be completed. The hub
// does not serve the ready set either, so the fallback fails too and the call throws.
TEST_F(SynthesisCheckpointInstallTest, WithoutTheConfigurationKokoroFallsBackToTheReadySetAndKeepsNothing) {
  serve(kKokoroRepository, kKokoroFile, checkpoints / kKokoroRepository / kKokoroFile);
  EXPECT_ANY_THROW(KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english, models()));
  // The throw alone would not show that the fallback was tried; this request count does.
  EXPECT_GT(requestsFor("RivuletLabs/"), 0u);  // the ready set was asked for
  EXPECT_FALSE(fs::exists(models() / contract::kokoro::repositoryFolder / ".checkpoints"));
  // No model may remain where the engine looks for its set after the failed install.
  EXPECT_FALSE(fs::exists(models() / Repo(Repo::kokoroAne).folderName() / ModelNames::KokoroAne::albert));
}

// Both publisher files lie in the same repository folder, and one call must make the default
// models and the buckets from them.
TEST_F(SynthesisCheckpointInstallTest, StyleTTS2IsConvertedFromThePublishersFilesBucketsIncluded) {
  const fs::path source = checkpoints / kStyleTTS2Repository / "Models" / "LibriTTS";
  serve(kStyleTTS2Repository, std::string(kStyleTTS2Folder) + "epochs_2nd_00020.pth",
        source / "epochs_2nd_00020.pth");
  serve(kStyleTTS2Repository, std::string(kStyleTTS2Folder) + "config.yml", source / "config.yml");

  const fs::path set = StyleTTS2ResourceDownloader::ensureDefaultModels(models(), {});
  EXPECT_EQ(set, models() / contract::styletts2::folder);
  for (const auto& name : ModelNames::StyleTTS2::requiredModels())
    EXPECT_TRUE(fs::exists(set / name)) << name;
  // The full list is checked as well as the required one, since the bucket models must come out of
  // the same conversion.
  for (const auto& name : ModelNames::StyleTTS2::allModels()) EXPECT_TRUE(fs::exists(set / name)) << name;
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{"styletts2"});
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);

  // The buckets came with it: asking for one fetches nothing.
  const std::size_t before = hub.requests().size();
  // This call takes the set's own folder, while ensureDefaultModels takes the folder above it. The
  // request count after both shows that neither went to the hub.
  StyleTTS2ResourceDownloader::ensureBucket(128, set);
  EXPECT_EQ(StyleTTS2ResourceDownloader::ensureDefaultModels(models(), {}), set);
  EXPECT_EQ(hub.requests().size(), before);
}

}  // namespace
}  // namespace rivulet

/*
 * Loads real TorchScript models from disk and diarizes with them, which covers the path from model
 * folder to segments that the in-memory fakes skip. The fixture writes two small models once, and
 * its tests load them by path or through a copied repository folder. Since that folder is shared,
 * a test that wants to damage it has to work on a copy. A separate test checks how the default
 * configuration and model directory follow environment variables.
 */
#include <gtest/gtest.h>

#include <set>

#include "Rivulet/diarization/online/DiarizerManager.hpp"
#include "Rivulet/diarization/online/DiarizerModels.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/Rivulet/diarization/online/ScriptedDiarizerModels.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using platform::MultiArrayDataType;

// The scripted models' rules as TorchScript: frame levels decide the classes (the loud voice
// always in slot 0), and the masked mean level points the embedding.
class DiarizerModelFolders : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture, as writing the models for each test would
  // repeat the same work.
  static void SetUpTestSuite() {
    folder_ = new testing_support::TemporaryDirectory();
    // Windows of 991 samples every 270 over 160000 samples give (160000 - 991) / 270 + 1 = 589
    // frames, matching the declared output. Exactly one of silent, loud and quiet is 1 in each
    // frame, and their place in the stack is the class number, so this model never reports
    // overlap.
    testing_support::writeTorchScriptModel(
        *folder_ / "pyannote_segmentation.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    level = inputs["audio"].reshape(-1).unfold(0, 991, 270).abs().mean(dim=1)
    silent = (level < 0.05).float()
    loud = (level >= 0.3).float()
    quiet = (1.0 - silent) * (1.0 - loud)
    zeros = torch.zeros_like(level)
    return {"segments": torch.stack([silent, loud, quiet, zeros, zeros, zeros, zeros], dim=1).unsqueeze(0)}
)",
         .description = {.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, 160000}}},
                         .outputs = {{"segments", MultiArrayDataType::float32, {1, 589, 7}}}}});
    // Only the first waveform and mask rows are used, and the result is repeated to fill the three
    // declared rows. The clamp keeps an empty mask from dividing by zero: the mean is then 0 and
    // the first element -0.25. The row holds 1 + 1 + 254 = 256 values.
    testing_support::writeTorchScriptModel(
        *folder_ / "wespeaker_v2.mlmodelc",
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    level = inputs["waveform"][0].unfold(0, 991, 270).abs().mean(dim=1)
    mask = inputs["mask"][0]
    mean = (level * mask).sum() / torch.clamp(mask.sum(), min=1e-6)
    row = torch.cat([(mean - 0.25).reshape(1), torch.full([1], 0.1), torch.zeros(254)])
    return {"embedding": row.unsqueeze(0).repeat(3, 1)}
)",
         .description = {.inputs = {{"waveform", MultiArrayDataType::float32, {3, 160000}},
                                    {"mask", MultiArrayDataType::float32, {3, 589}}},
                         .outputs = {{"embedding", MultiArrayDataType::float32, {3, 256}}}}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    // Cleared so that a repeated run of the suite does not start with a dangling pointer.
    folder_ = nullptr;
  }

  // Static because googletest creates a new fixture object for each test, while the folder has to
  // last for the whole suite.
  static testing_support::TemporaryDirectory* folder_;
};

testing_support::TemporaryDirectory* DiarizerModelFolders::folder_ = nullptr;

TEST_F(DiarizerModelFolders, LocalFoldersLoadAndDiarizeATwoSpeakerRecording) {
  const DiarizerModels models =
      DiarizerModels::load(*folder_ / "pyannote_segmentation.mlmodelc", *folder_ / "wespeaker_v2.mlmodelc");
  // Only the sign is checked, because the measured time differs from run to run.
  EXPECT_GE(models.compilationDuration, 0);
  DiarizerManager diarizer;
  diarizer.initialize(models);
  // The turns add up to 20 s, hence two chunks. The boundary at 10 s falls inside the loud turn
  // from 8 to 11.5 s and leaves at least 1.5 s on each side, long enough for both parts to count
  // as segments.
  const auto recording = diarization_testing::makeRecording(
      {{"loud", 3}, {"quiet", 4}, {nullptr, 1}, {"loud", 3.5}, {"quiet", 3}, {"loud", 5.5}});
  const auto result = diarizer.performCompleteDiarization(recording.samples);
  std::vector<DERSpeakerSegment> hypothesis;
  std::set<std::string> speakers;
  for (const auto& s : result.segments) {
    hypothesis.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
    speakers.insert(s.speakerId());
  }
  EXPECT_EQ(speakers, (std::set<std::string>{"1", "2"}));
  const auto score = DiarizationDER::compute(recording.reference, hypothesis, 0.01, 0.25);
  EXPECT_LT(score.der, 0.02);
  // The loud voice opens the recording and so receives the first id.
  EXPECT_EQ(score.mapping, (std::map<std::string, std::string>{{"1", "loud"}, {"2", "quiet"}}));
}

TEST_F(DiarizerModelFolders, AMissingLocalModelIsTheLoadersError) {
  // Each model is left out in turn while the other exists, so neither load can hide a failure of
  // the other.
  EXPECT_THROW(DiarizerModels::load(*folder_ / "missing.mlmodelc", *folder_ / "wespeaker_v2.mlmodelc"),
               platform::ModelError);
  EXPECT_THROW(
      DiarizerModels::load(*folder_ / "pyannote_segmentation.mlmodelc", *folder_ / "missing.mlmodelc"),
      platform::ModelError);
}

TEST_F(DiarizerModelFolders, TheHubLoadsBothModelsFromTheRepositoryFolder) {
  const rivulet::testing::OfflineGuard offline;  // everything needed is already in the store
  testing_support::TemporaryDirectory store;
  const auto repository = store / "speaker-diarization";
  std::filesystem::create_directories(repository);
  // A compiled model is a directory, so the copy has to be recursive. Working on copies also lets
  // the test delete one below without harming the shared fixture folder.
  for (const char* name : {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"})
    std::filesystem::copy(*folder_ / name, repository / name, std::filesystem::copy_options::recursive);
  platform::ModelConfiguration cpu;
  // CPU only is neither of the values defaultConfiguration returns, so finding it on the loaded
  // model proves that the argument was passed through.
  cpu.computeUnits = platform::ComputeUnits::cpuOnly;
  const DiarizerModels models = DiarizerModels::download(repository, cpu);
  // Fatal, since the pointers are dereferenced below.
  ASSERT_NE(models.segmentationModel, nullptr);
  ASSERT_NE(models.embeddingModel, nullptr);
  EXPECT_EQ(models.segmentationModel->configuration().computeUnits, platform::ComputeUnits::cpuOnly);
  EXPECT_NE(models.segmentationModel->modelDescription().output("segments"), nullptr);
  EXPECT_NE(models.embeddingModel->modelDescription().output("embedding"), nullptr);

  // With a model missing and downloads off, the hub's own error comes through.
  std::filesystem::remove_all(repository / "wespeaker_v2.mlmodelc");
  // The error type differs from a load by path: a missing model is a DownloadError here and a
  // ModelError there.
  EXPECT_THROW(DiarizerModels::download(repository, cpu), DownloadError);
}

TEST(DiarizerModelsTest, DefaultsFollowTheEnvironment) {
  testing_support::ScopedEnvironment environment;
  // A build machine may already have CI set, so it is removed before the desktop defaults are
  // checked.
  environment.set("CI", std::nullopt);
  EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits, platform::ComputeUnits::all);
  EXPECT_TRUE(DiarizerModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
  // The same function gives a different answer within one process, so its result must not be
  // cached between calls.
  environment.set("CI", "1");
  EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
  environment.set("XDG_DATA_HOME", "/tmp/quedra-data");
  // The data directory from the environment is only the root; the library appends its own
  // subfolders, ending in the repository's folder name.
  EXPECT_EQ(DiarizerModels::defaultModelsDirectory(),
            std::filesystem::path("/tmp/quedra-data/Rivulet/Models/speaker-diarization"));
  EXPECT_EQ(DiarizerModels::requiredModelNames(),
            (ModelNameSet{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}));
}

}  // namespace
}  // namespace rivulet

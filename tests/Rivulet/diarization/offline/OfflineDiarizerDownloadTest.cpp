// The offline diarizer's four models as small TorchScript networks, served by a loopback hub:
// downloaded into a models folder, loaded, diarizing three voices; loaded from the cache
// the next time; fetched again when a cached model is corrupt.
//
// The networks tell the voices of makeRecording apart by their level: segmentation takes each
// frame's mean absolute value to the nearest voice level (class 1 to 3, silence class 0), the
// filter bank passes the frame levels on, the embedding model encodes the mask-weighted level
// as a bank of tuning curves (any number of masks per prediction), PLDA folds pairs of values.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/core/Base64.hpp"
#include "tests/Rivulet/diarization/offline/ScriptedOfflineModels.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::readFile;
using testing_support::writeTorchScriptModel;

// Makes a one-dimensional float32 tensor, given to a network as an attribute that its source reads
// as self.levels or self.centres.
MultiArray values(std::vector<float> data) {
  MultiArray array({static_cast<std::int64_t>(data.size())}, MultiArrayDataType::float32);
  std::copy(data.begin(), data.end(), array.data<float>());
  return array;
}

// Writes the four model folders and the PLDA parameter file. The sizes depend on one another:
// 160000 samples become 589 frame levels, a masked mean level becomes 256 values, and these become
// 128, so a size changed in one network must change in the next.
void writeModels(const fs::path& folder) {
  using offline_testing::kLevels;
  // Pooling leaves one mean level per frame, and broadcasting compares it with the four levels, so
  // the position in levels is the class. A level off by 0.01 scores -1, while the three classes
  // that fill up the seven score -10000 and stay far behind.
  writeTorchScriptModel(
      folder / "Segmentation.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    levels = torch.adaptive_avg_pool1d(torch.abs(inputs["audio"]), [589]).transpose(1, 2)
    scores = -100.0 * torch.abs(levels - self.levels)
    others = torch.full([scores.size(0), 589, 3], -1.0e4)
    return {"segments": torch.log_softmax(torch.cat([scores, others], 2), 2)}
)",
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, 160000}}},
                       .outputs = {{"segments", MultiArrayDataType::float32, {-1, 589, 7}}}},
       .attributes = {{"levels", values({0.0F, kLevels[0], kLevels[1], kLevels[2]})}}});
  // Takes exactly one window per call; the other three networks have a flexible first dimension.
  writeTorchScriptModel(
      folder / "FBank.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"fbank_features": torch.adaptive_avg_pool1d(torch.abs(inputs["audio"]), [589]).transpose(1, 2)}
)",
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, 160000}}},
                       .outputs = {{"fbank_features", MultiArrayDataType::float32, {1, 589, 1}}}}});
  std::vector<float> centres(256);
  for (int j = 0; j < 256; ++j) centres[j] = static_cast<float>(j) / 255.0F;
  // The 256 centres lie evenly from 0 to 1, and each output falls with the distance between level
  // and centre: 1 at the centre, exp(-1) or about 0.37 at 0.06 away. Close levels therefore give
  // similar vectors. The clamp keeps an all-zero mask from dividing by zero; its level becomes 0.
  writeTorchScriptModel(
      folder / "Embedding.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    weights = inputs["weights"]
    level = (weights * inputs["fbank_features"].squeeze(2)).sum(1, keepdim=True)
    level = level / torch.clamp(weights.sum(1, keepdim=True), min=1.0e-6)
    return {"embedding": torch.exp(-torch.pow((level - self.centres) / 0.06, 2.0))}
)",
       .description = {.inputs = {{"fbank_features", MultiArrayDataType::float32, {-1, 589, 1}},
                                  {"weights", MultiArrayDataType::float32, {-1, 589}}},
                       .outputs = {{"embedding", MultiArrayDataType::float32, {-1, 256}}}},
       .attributes = {{"centres", values(centres)}}});
  // Adds each even entry to the odd one after it, which turns 256 values into 128, and scales the
  // sums by 4.
  writeTorchScriptModel(folder / "PldaRho.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    e = inputs["embeddings"]
    return {"rho": 4.0 * (e[:, 0::2] + e[:, 1::2])}
)",
                         .description = {.inputs = {{"embeddings", MultiArrayDataType::float32, {-1, 256}}},
                                         .outputs = {{"rho", MultiArrayDataType::float32, {-1, 128}}}}});
  // Holds 128 floats of 4 bytes, 512 bytes in all, which go into the JSON as raw bytes in base64.
  std::string psi(128 * 4, '\0');
  const std::vector<float> two(128, 2.0F);
  std::memcpy(psi.data(), two.data(), psi.size());
  testing_support::writeFile(
      folder / "plda-parameters.json",
      R"({"tensors": {"psi": {"shape": [128], "data_base64": ")" + platform::base64::encode(psi) + "\"}}}");
}

// Gives each test a hub of its own that serves the same model files: they are built once for the
// suite, kept in memory, and added to the new hub by SetUp().
class OfflineDiarizerDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Written once: compiling the TorchScript models takes a moment.
    testing_support::TemporaryDirectory scratch;
    writeModels(scratch.path());
    // The bytes are read while scratch still exists. The keys are relative paths with forward
    // slashes, used both as hub paths and below the repository folder.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
      if (entry.is_regular_file())
        (*files)[fs::relative(entry.path(), scratch.path()).generic_string()] = readFile(entry.path());
  }
  void SetUp() override {
    for (const auto& [path, bytes] : *files) env.hub.addFile(remote, path, bytes);
  }

  // Static because SetUpTestSuite() runs without a fixture object.
  inline static std::map<std::string, std::string>* files = new std::map<std::string, std::string>();
  testing::HubTestEnvironment env;
  const std::string remote = Repo(Repo::diarizer).remotePath();
  // Members are initialised in the order they are declared: store needs env, and repoFolder needs
  // store.
  const fs::path store = env.folder / "Models";
  const fs::path repoFolder = store / Repo(Repo::diarizer).folderName();
};

TEST_F(OfflineDiarizerDownloadTest, DownloadsLoadsAndSeparatesThreeVoicesThenLoadsFromTheCache) {
  // Voices 0, 1 and 2 take three turns each, so a voice must be recognised when it returns, not
  // just told from its neighbour.
  const auto recording = offline_testing::makeRecording(
      {{0, 5}, {1, 4}, {-1, 1}, {2, 6}, {0, 3}, {1, 5}, {-1, 0.5}, {2, 4}, {0, 4}, {1, 3}, {2, 5}});
  OfflineDiarizerManager manager;
  manager.prepareModels(store);
  // Each file must have been requested exactly once and stored unchanged at the same relative
  // path.
  for (const auto& [path, bytes] : *files) {
    EXPECT_EQ(env.hub.fileRequests(remote, path).size(), 1u) << path;
    EXPECT_EQ(readFile(repoFolder / path), bytes) << path;
  }
  const auto result = manager.process(recording.samples);
  std::set<std::string> speakers;
  std::vector<DERSpeakerSegment> hypothesis;
  for (const auto& s : result.segments) {
    speakers.insert(s.speakerId());
    hypothesis.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
  }
  EXPECT_EQ(speakers.size(), 3u);
  const auto der = DiarizationDER::compute(recording.reference, hypothesis, 0.01);
  EXPECT_LT(der.der, 0.05) << "miss " << der.miss << " false alarm " << der.falseAlarm << " confusion "
                           << der.confusion;

  // Forgets the downloads above, so a request seen from here on can only come from the second
  // load.
  env.hub.clearRequests();
  const auto cached = OfflineDiarizerModels::load(store);
  EXPECT_TRUE(env.hub.requests().empty());
  // The file stores floats, but 2 is exact in both types, so plain equality with doubles holds.
  EXPECT_EQ(cached.pldaPsi, std::vector<double>(128, 2.0));
  EXPECT_EQ(cached.fbankModel->configuration().computeUnits, platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(cached.embeddingModel->configuration().computeUnits, platform::ComputeUnits::all);
  // Only the embedding model asks for bfloat16 convolutions (taken where the processor has them).
  EXPECT_TRUE(cached.embeddingModel->configuration().bfloat16Convolutions);
  for (const auto& other : {cached.segmentationModel, cached.fbankModel, cached.pldaRhoModel})
    EXPECT_FALSE(other->configuration().bfloat16Convolutions);
}

TEST_F(OfflineDiarizerDownloadTest, ACorruptCachedModelIsFetchedAgain) {
  // Fills the cache by hand, so the file damaged below is the one that needs the hub.
  for (const auto& [path, bytes] : *files) testing_support::writeFile(repoFolder / path, bytes);
  const fs::path weights = repoFolder / "Embedding.mlmodelc" / "model.pt";
  // The first 64 bytes remain: the file exists and is not empty, so its presence alone does not
  // reveal the damage.
  testing_support::writeFile(weights, readFile(weights).substr(0, 64));
  OfflineDiarizerManager manager;
  manager.prepareModels(store);
  EXPECT_EQ(readFile(weights), files->at("Embedding.mlmodelc/model.pt"));
  EXPECT_EQ(env.hub.fileRequests(remote, "Embedding.mlmodelc/model.pt").size(), 1u);
  // Diarizing shows that the manager holds working models after the repair, not just that the file
  // on disk was restored.
  const auto result = manager.process(offline_testing::makeRecording({{0, 6}, {1, 6}}).samples);
  std::set<std::string> speakers;
  for (const auto& s : result.segments) speakers.insert(s.speakerId());
  EXPECT_EQ(speakers.size(), 2u);
}

}  // namespace
}  // namespace rivulet

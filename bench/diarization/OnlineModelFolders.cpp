/*
 * Writes the two models of the online diarizer, segmentation and embedding, each from TorchScript
 * source joined to a network shared with the offline set. Here the embedding model takes raw
 * samples and computes its filter banks itself, so no separate filter bank model is needed.
 */
#include "bench/diarization/OnlineModelFolders.hpp"

#include <string>

#include "bench/diarization/EmbeddingNetwork.hpp"
#include "bench/diarization/RandomWeights.hpp"
#include "bench/diarization/SegmentationNetwork.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace quedra::bench {
namespace {

using platform::MultiArrayDataType;

// Each model of the set draws its own weights from this seed.
constexpr std::uint32_t kSeed = 7;

void writeSegmentation(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  const std::string layers = addSegmentationNetwork(weights);
  // Zero biases favour no class, unlike the offline set; the array must still exist because the
  // shared layers read it by this name.
  weights.zeros("cb", {7});
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["audio"].reshape(1, 1, -1)
)" + layers;
  testing_support::writeTorchScriptModel(
      folder / "pyannote_segmentation.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, 160000}}},
                       .outputs = {{"segments", MultiArrayDataType::float32, {1, 589, 7}}}},
       .attributes = std::move(weights.arrays())});
}

// The transform works on each waveform row separately, giving 997 frames of 80 bands per row. The
// mean is taken per row and band, so rows in one call do not affect each other's features, and a
// silent row comes out near zero.
void writeEmbedding(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  weights.set("window", hammingWindow());
  weights.set("melbank", melBank());
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    spectrum = torch.stft(inputs["waveform"], 512, 160, 400, self.window, False, True, True)
    power = spectrum.abs().pow(2)
    features = torch.log(torch.matmul(self.melbank, power) + 1e-6)
    features = features - features.mean(dim=2, keepdim=True)
)" + addEmbeddingNetwork(weights, "mask");
  // Both leading dimensions are open, so a call can carry one row or the three that
  // OnlineDiarizerBench times. The mask input's name must match the one given to
  // addEmbeddingNetwork above.
  testing_support::writeTorchScriptModel(
      folder / "wespeaker_v2.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"waveform", MultiArrayDataType::float32, {-1, 160000}},
                                  {"mask", MultiArrayDataType::float32, {-1, 589}}},
                       .outputs = {{"embedding", MultiArrayDataType::float32, {-1, 256}}}},
       .attributes = std::move(weights.arrays())});
}

}  // namespace

// Each model is checked on its own by its model.pt, so a folder holding just one gains the other
// and keeps the first unchanged.
void writeOnlineDiarizerModels(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder / "pyannote_segmentation.mlmodelc" / "model.pt"))
    writeSegmentation(folder);
  if (!std::filesystem::exists(folder / "wespeaker_v2.mlmodelc" / "model.pt")) writeEmbedding(folder);
}

}  // namespace quedra::bench

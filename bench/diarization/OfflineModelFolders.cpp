/*
 * Turns TorchScript source text and randomly drawn weights into the model folders the offline
 * diarizer loads. Each model writer fills a RandomWeights with named arrays, which the source
 * reads as attributes of self, and hands both to writeTorchScriptModel with the declared input and
 * output shapes. That last call moves the arrays out, so they must all be added before it. The
 * entry point at the end runs a writer only when its output is absent, and since each model starts
 * its own generator, its weights do not depend on which others were written.
 */
#include "bench/diarization/OfflineModelFolders.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/diarization/EmbeddingNetwork.hpp"
#include "bench/diarization/RandomWeights.hpp"
#include "bench/diarization/SegmentationNetwork.hpp"
#include "platform/core/Base64.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace quedra::bench {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Each model of the set draws its own weights from this seed.
constexpr std::uint32_t kSeed = 11;

void writeSegmentation(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  const std::string layers = addSegmentationNetwork(weights);
  // Class biases that favour single speakers, so that random features split a window's frames
  // between the three local speakers, as a three-voice conversation does.
  MultiArray classBias({7}, MultiArrayDataType::float32);
  // The zeros at indices 1 to 3 are the single-speaker classes; index 0 starts 3 below them and
  // the last three 8 below, so those win only where the features outweigh the gap.
  const float biases[] = {-3, 0, 0, 0, -8, -8, -8};
  std::copy(biases, biases + 7, classBias.data<float>());
  weights.set("cb", classBias);
  // The header leaves the function open: the appended layers carry on from x and supply the
  // return, so the name and the indentation must match theirs.
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["audio"]
)" + layers;
  testing_support::writeTorchScriptModel(
      folder / "Segmentation.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, 160000}}},
                       .outputs = {{"segments", MultiArrayDataType::float32, {-1, 589, 7}}}},
       .attributes = std::move(weights.arrays())});
}

// The transform does not pad the signal, so 160000 samples give 1 + floor((160000 - 512) / 160) =
// 997 frames. The 1e-6 keeps the logarithm finite on silence, and each band's mean over the window
// is subtracted.
void writeFbank(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  weights.set("window", hammingWindow());
  weights.set("melbank", melBank());
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    spectrum = torch.stft(inputs["audio"].reshape(1, -1), 512, 160, 400, self.window, False, True, True)
    features = torch.log(torch.matmul(self.melbank, spectrum.abs().pow(2)) + 1e-6)
    return {"fbank_features": features - features.mean(dim=2, keepdim=True)}
)";
  testing_support::writeTorchScriptModel(
      folder / "FBank.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {1, 1, 160000}}},
                       .outputs = {{"fbank_features", MultiArrayDataType::float32, {1, 80, -1}}}},
       .attributes = std::move(weights.arrays())});
}

// The value of rows changes only the declared leading dimensions: 1 fixes them, -1 leaves them
// open. Seed and network stay the same, so both variants hold equal weights and their embeddings
// can be compared.
void writeEmbedding(const std::filesystem::path& model, std::int64_t rows) {
  RandomWeights weights(kSeed);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    features = inputs["fbank_features"]
)" + addEmbeddingNetwork(weights, "weights");
  testing_support::writeTorchScriptModel(
      model, {.source = source,
              .description = {.inputs = {{"fbank_features", MultiArrayDataType::float32, {rows, 80, -1}},
                                         {"weights", MultiArrayDataType::float32, {rows, 589}}},
                              .outputs = {{"embedding", MultiArrayDataType::float32, {rows, 256}}}},
              .attributes = std::move(weights.arrays())});
}

// The 128 by 256 matrix maps each centred row to 128 values, which are then scaled to length 11.3:
// a row of length 2 is multiplied by 5.65. The clamp keeps an all-zero row at zero instead of
// dividing by zero.
void writePldaRho(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  weights.add("mean", {256}, 1);
  weights.add("lda", {128, 256}, 256);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["embeddings"] - self.mean
    x = torch.linear(x, self.lda, None)
    x = x * (11.3 / torch.clamp(torch.sqrt((x * x).sum(dim=1, keepdim=True)), min=1e-6))
    return {"rho": x}
)";
  testing_support::writeTorchScriptModel(
      folder / "PldaRho.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"embeddings", MultiArrayDataType::float32, {-1, 256}}},
                       .outputs = {{"rho", MultiArrayDataType::float32, {-1, 128}}}},
       .attributes = std::move(weights.arrays())});
}

void writePldaParameters(const std::filesystem::path& folder) {
  std::vector<float> psi(128);
  // Positive and falling, from 20 at index 0 to 20 / 128 = 0.15625 at index 127.
  for (int i = 0; i < 128; ++i) psi[i] = 20.0F / static_cast<float>(1 + i);
  std::string bytes(psi.size() * 4, '\0');
  std::memcpy(bytes.data(), psi.data(), bytes.size());
  std::ofstream(folder / "plda-parameters.json") << R"({"tensors": {"psi": {"shape": [128], "data_base64": ")"
                                                 << platform::base64::encode(bytes) << "\"}}}";
}

}  // namespace

void writeOfflineDiarizerModels(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // An existing model.pt is kept whatever it holds, so a changed network or seed takes effect only
  // once the old file is deleted.
  const auto missing = [&](const char* name) { return !std::filesystem::exists(folder / name / "model.pt"); };
  if (missing("Segmentation.mlmodelc")) writeSegmentation(folder);
  if (missing("FBank.mlmodelc")) writeFbank(folder);
  if (missing("Embedding.mlmodelc")) writeEmbedding(folder / "Embedding.mlmodelc", 1);
  if (missing("EmbeddingBatches.mlmodelc")) writeEmbedding(folder / "EmbeddingBatches.mlmodelc", -1);
  if (missing("PldaRho.mlmodelc")) writePldaRho(folder);
  if (!std::filesystem::exists(folder / "plda-parameters.json")) writePldaParameters(folder);
}

}  // namespace quedra::bench

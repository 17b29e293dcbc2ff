#include "bench/diarization/OfflineModelFolders.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/diarization/RandomWeights.hpp"
#include "bench/diarization/SegmentationWeights.hpp"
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
  const std::string lstmParams = addSegmentationWeights(weights);
  // Class biases that favour single speakers, so that random features split a window's frames
  // between the three local speakers, as a three-voice conversation does.
  MultiArray classBias({7}, MultiArrayDataType::float32);
  const float biases[] = {-3, 0, 0, 0, -8, -8, -8};
  std::copy(biases, biases + 7, classBias.data<float>());
  weights.set("cb", classBias);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["audio"]
    batch = x.size(0)
    x = torch.max_pool1d(torch.abs(torch.conv1d(x, self.sinc, None, [10])), [3], [3])
    x = torch.leaky_relu(x, 0.01)
    x = torch.leaky_relu(torch.max_pool1d(torch.conv1d(x, self.c1w, self.c1b), [3], [3]), 0.01)
    x = torch.leaky_relu(torch.max_pool1d(torch.conv1d(x, self.c2w, self.c2b), [3], [3]), 0.01)
    x = x.transpose(1, 2)
    state = torch.zeros([8, batch, 128])
    out, hn, cn = torch.lstm(x, [state, state], [)" +
                             lstmParams + R"(], True, 4, 0.0, False, True, True)
    x = torch.leaky_relu(torch.linear(out, self.f1w, self.f1b), 0.01)
    x = torch.leaky_relu(torch.linear(x, self.f2w, self.f2b), 0.01)
    return {"segments": torch.log_softmax(torch.linear(x, self.cw, self.cb), -1)}
)";
  testing_support::writeTorchScriptModel(
      folder / "Segmentation.mlmodelc",
      {.source = source,
       .description = {.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, 160000}}},
                       .outputs = {{"segments", MultiArrayDataType::float32, {-1, 589, 7}}}},
       .attributes = std::move(weights.arrays())});
}

// Triangular filters over the 257 bins of a 512-point transform at 16 kHz, on the mel scale.
MultiArray melBank() {
  MultiArray bank({80, 257}, MultiArrayDataType::float32);
  bank.fill(0);
  const auto mel = [](double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); };
  const double top = mel(8000.0);
  for (int m = 0; m < 80; ++m) {
    const double left = top * m / 81, centre = top * (m + 1) / 81, right = top * (m + 2) / 81;
    for (int bin = 0; bin < 257; ++bin) {
      const double at = mel(bin * 8000.0 / 256);
      const double weight = at < centre ? (at - left) / (centre - left) : (right - at) / (right - centre);
      if (weight > 0) bank.data<float>()[m * 257 + bin] = static_cast<float>(weight);
    }
  }
  return bank;
}

void writeFbank(const std::filesystem::path& folder) {
  RandomWeights weights(kSeed);
  MultiArray window({400}, MultiArrayDataType::float32);
  for (int i = 0; i < 400; ++i)
    window.data<float>()[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * M_PI * i / 399));
  weights.set("window", window);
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

void writeEmbedding(const std::filesystem::path& model, std::int64_t rows) {
  RandomWeights weights(kSeed);
  weights.add("stemw", {32, 1, 3, 3}, 9);
  weights.zeros("stemb", {32});
  std::string body;
  const int blocks[] = {3, 4, 6, 3};
  const std::int64_t channels[] = {32, 64, 128, 256};
  std::int64_t in = 32;
  for (int stage = 0; stage < 4; ++stage) {
    for (int block = 0; block < blocks[stage]; ++block) {
      const std::int64_t out = channels[stage];
      const int stride = stage > 0 && block == 0 ? 2 : 1;
      const std::string b = "s" + std::to_string(stage) + "b" + std::to_string(block);
      const std::string s = std::to_string(stride);
      weights.add(b + "w1", {out, in, 3, 3}, in * 9);
      weights.zeros(b + "b1", {out});
      weights.add(b + "w2", {out, out, 3, 3}, out * 18);
      weights.zeros(b + "b2", {out});
      body += "    y = torch.relu(torch.conv2d(x, self." + b + "w1, self." + b + "b1, [" + s + ", " + s +
              "], [1, 1]))\n";
      body += "    y = torch.conv2d(y, self." + b + "w2, self." + b + "b2, [1, 1], [1, 1])\n";
      if (stride != 1 || in != out) {
        weights.add(b + "wd", {out, in, 1, 1}, in * 2);
        weights.zeros(b + "bd", {out});
        body += "    x = torch.relu(y + torch.conv2d(x, self." + b + "wd, self." + b + "bd, [" + s + ", " +
                s + "]))\n";
      } else {
        body += "    x = torch.relu(y + x)\n";
      }
      in = out;
    }
  }
  weights.add("projw", {256, 5120}, 5120);
  weights.zeros("projb", {256});
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    features = inputs["fbank_features"]
    x = torch.relu(torch.conv2d(features.unsqueeze(1), self.stemw, self.stemb, [1, 1], [1, 1]))
)" + body + R"(
    x = x.reshape(x.size(0), -1, x.size(3))
    mask = inputs["weights"]
    frames = x.size(2)
    index = torch.div(torch.arange(frames) * mask.size(1), frames, rounding_mode="floor")
    weight = mask.index_select(1, index).unsqueeze(1)
    total = torch.clamp(weight.sum(dim=2), min=1e-6)
    mean = (x * weight).sum(dim=2) / total
    variance = ((x - mean.unsqueeze(2)).pow(2) * weight).sum(dim=2) / total
    statistics = torch.cat([mean, torch.sqrt(variance + 1e-6)], dim=1)
    return {"embedding": torch.linear(statistics, self.projw, self.projb)}
)";
  testing_support::writeTorchScriptModel(
      model, {.source = source,
              .description = {.inputs = {{"fbank_features", MultiArrayDataType::float32, {rows, 80, -1}},
                                         {"weights", MultiArrayDataType::float32, {rows, 589}}},
                              .outputs = {{"embedding", MultiArrayDataType::float32, {rows, 256}}}},
              .attributes = std::move(weights.arrays())});
}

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
  for (int i = 0; i < 128; ++i) psi[i] = 20.0F / static_cast<float>(1 + i);
  std::string bytes(psi.size() * 4, '\0');
  std::memcpy(bytes.data(), psi.data(), bytes.size());
  std::ofstream(folder / "plda-parameters.json") << R"({"tensors": {"psi": {"shape": [128], "data_base64": ")"
                                                 << platform::base64::encode(bytes) << "\"}}}";
}

}  // namespace

void writeOfflineDiarizerModels(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto missing = [&](const char* name) { return !std::filesystem::exists(folder / name / "model.pt"); };
  if (missing("Segmentation.mlmodelc")) writeSegmentation(folder);
  if (missing("FBank.mlmodelc")) writeFbank(folder);
  if (missing("Embedding.mlmodelc")) writeEmbedding(folder / "Embedding.mlmodelc", 1);
  if (missing("EmbeddingBatches.mlmodelc")) writeEmbedding(folder / "EmbeddingBatches.mlmodelc", -1);
  if (missing("PldaRho.mlmodelc")) writePldaRho(folder);
  if (!std::filesystem::exists(folder / "plda-parameters.json")) writePldaParameters(folder);
}

}  // namespace quedra::bench

// The streaming Sortformer diarizer at the model's real input and output shapes (chunks of
// 112 mel frames, a 188-frame speaker cache and a 40-frame FIFO of 512-value embeddings) on
// random weights, 4 threads: 10 minutes of a synthetic two-voice recording fed in 1 s pieces
// as if live. Prints the real-time factor and the delay from a frame's audio to its finalized
// prediction, and, measured in the same run, the model's prediction alone per chunk and the
// whole-input run of the same recording. Then the offline diarizer on the same recording
// (windows of 3072 mel frames, 100 frames of overlap, stitched), with the streaming run as
// its reference.
//
// The stand-in models have the real shapes, not the real depth: a pre-encoder projection and
// four residual attention layers over the cache, FIFO and chunk rows (streaming) or the
// window's 384 rows (offline).
//
//   bench_sortformer [models folder] [seconds of audio]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "bench/diarization/DiarizerBenchArguments.hpp"
#include "bench/diarization/LiveDiarizerRun.hpp"
#include "bench/diarization/RandomWeights.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerModelShapes.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using quedra::bench::Clock;
using quedra::bench::seconds;

// Both models run the same four-layer encoder over 512-wide frames; only the seed differs.
quedra::bench::RandomWeights encoderWeights(std::uint32_t seed) {
  quedra::bench::RandomWeights weights(seed);
  weights.add("pre", {1024, 512}, 1024);
  for (const char* name : {"q", "k", "v", "o"}) weights.add(name, {4, 512, 512}, 512);
  weights.add("out", {512, 4}, 512);
  return weights;
}

// That encoder: four residual attention layers over the rows it is given.
constexpr const char* kEncoderLayers = R"(
def encode(self, h: Tensor) -> Tensor:
    for layer in range(4):
        q = torch.matmul(h, self.q[layer])
        k = torch.matmul(h, self.k[layer])
        v = torch.matmul(h, self.v[layer])
        a = torch.softmax(torch.matmul(q, k.transpose(1, 2)) / 22.627417, dim=2)
        h = h + torch.tanh(torch.matmul(torch.matmul(a, v), self.o[layer]))
    return h
)";

std::filesystem::path writeModel(const std::filesystem::path& folder) {
  const auto path = folder / "SortformerBench.mlmodelc";
  if (std::filesystem::exists(path / "model.pt")) return path;
  quedra::bench::RandomWeights weights = encoderWeights(11);
  return testing_support::writeTorchScriptModel(
      path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    n = int(inputs["chunk_lengths"][0])
    frames = (n + 7) // 8
    x = inputs["chunk"][:, : frames * 8, :].reshape(1, frames, 1024)
    embs = torch.matmul(x, self.pre)
    s = int(inputs["spkcache_lengths"][0])
    f = int(inputs["fifo_lengths"][0])
    h = torch.cat([inputs["spkcache"][:, :s, :], inputs["fifo"][:, :f, :], embs], dim=1)
    h = self.encode(h)
    preds = torch.sigmoid(torch.matmul(h, self.out))
    return {"speaker_preds_out": preds, "chunk_pre_encoder_embs_out": embs,
            "chunk_pre_encoder_lengths_out": torch.full([1], frames).int()}
)" + std::string(kEncoderLayers),
             .description = rivulet::testing::streamingSortformerDescription(),
             .attributes = weights.arrays()});
}

std::filesystem::path writeOfflineModel(const std::filesystem::path& folder) {
  const auto path = folder / "SortformerOfflineBench.mlmodelc";
  if (std::filesystem::exists(path / "model.pt")) return path;
  quedra::bench::RandomWeights weights = encoderWeights(12);
  return testing_support::writeTorchScriptModel(
      path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["mel"][0].transpose(0, 1).reshape(1, 384, 1024)
    h = torch.matmul(x, self.pre)
    h = self.encode(h)
    return {"speaker_preds": torch.sigmoid(torch.matmul(h, self.out))}
)" + std::string(kEncoderLayers),
             .description = rivulet::testing::offlineSortformerDescription(),
             .attributes = weights.arrays()});
}

// Times each model call.
class TimedModel : public rivulet::SortformerMainModel {
 public:
  explicit TimedModel(std::shared_ptr<rivulet::SortformerMainModel> model) : model_(std::move(model)) {}
  rivulet::SortformerMainModelOutput runMainModel(std::span<const float> chunk, int chunkLength,
                                                  std::span<const float> spkcache, int spkcacheLength,
                                                  std::span<const float> fifo, int fifoLength) override {
    const auto start = Clock::now();
    auto output = model_->runMainModel(chunk, chunkLength, spkcache, spkcacheLength, fifo, fifoLength);
    times.push_back(seconds(start, Clock::now()));
    return output;
  }
  std::vector<double> times;

 private:
  std::shared_ptr<rivulet::SortformerMainModel> model_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto [exitStatus, folder, audioSeconds] = quedra::bench::readDiarizerBenchArguments(
      argc, argv, "usage: bench_sortformer [models folder] [seconds of audio]\n", "quedra-bench-sortformer");
  if (exitStatus) return *exitStatus;
  std::filesystem::create_directories(folder);
  const auto config = rivulet::SortformerConfig::defaultPreset();
  platform::ModelConfiguration fourThreads;
  fourThreads.threadCount = 4;
  auto models = std::make_shared<rivulet::SortformerModels>(
      config, platform::Model::load(writeModel(folder), fourThreads), 0);
  auto timed = std::make_shared<TimedModel>(models);
  const auto samples = quedra::bench::twoVoiceRecording(audioSeconds, 16000);

  rivulet::SortformerDiarizer diarizer(config);
  diarizer.initialize(timed);
  const auto live = quedra::bench::feedLive(diarizer, samples, 16000, config.frameDurationSeconds());
  const auto chunkTimes = timed->times;

  rivulet::SortformerDiarizer whole(config);
  whole.initialize(models);
  const auto wholeStart = Clock::now();
  whole.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  const double wholeSeconds = seconds(wholeStart, Clock::now());

  const rivulet::OfflineSortformerConfig offlineConfig;
  rivulet::OfflineSortformerDiarizer offline(offlineConfig);
  offline.initialize(std::make_shared<rivulet::OfflineSortformerModels>(
      offlineConfig, platform::Model::load(writeOfflineModel(folder), fourThreads), 0));
  const auto offlineStart = Clock::now();
  const auto offlineTimeline = offline.processComplete(samples);
  const double offlineSeconds = seconds(offlineStart, Clock::now());

  std::printf("streaming Sortformer, %.0f s of audio in 1 s pieces, %zu chunks, 4 threads\n", audioSeconds,
              chunkTimes.size());
  quedra::bench::printLiveRun(live, audioSeconds, chunkTimes, wholeSeconds, diarizer.numFramesProcessed(),
                              whole.timeline()->numFinalizedFrames());
  std::printf("offline Sortformer, same recording, windows of 30.72 s with 8 s of overlap, 4 threads\n");
  std::printf("  real-time factor: %.4f (reference, same run: streaming %.4f)\n",
              offlineSeconds / audioSeconds, live.busySeconds / audioSeconds);
  std::printf("  frames: %lld\n", static_cast<long long>(offlineTimeline->numFinalizedFrames()));
  return 0;
}

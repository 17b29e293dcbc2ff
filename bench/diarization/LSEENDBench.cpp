// The LS-EEND diarizer at its model contract's shapes (8 kHz, chunks of 10 output frames of
// 0.1 s from 105 mel frames of 24 bands; recurrent state of 4 encoder and 2 decoder
// retention layers with 4 heads of 64, a 15-frame convolution cache and a 16-frame CNN
// window over 256 units) on random weights, 4 threads: 10 minutes of a synthetic two-voice
// recording fed in 1 s pieces as if live. Prints the real-time factor and the delay from a
// frame's audio to its finalized prediction and, measured in the same run, the model's
// prediction alone per chunk and the whole-input run of the same recording.
//
// The stand-in model has the contract's shapes, not the real network's depth.
//
//   bench_lseend [models folder] [seconds of audio]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "Rivulet/diarization/lseend/LSEENDDiarizer.hpp"
#include "bench/diarization/DiarizerBenchArguments.hpp"
#include "bench/diarization/LiveDiarizerRun.hpp"
#include "bench/diarization/RandomWeights.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using quedra::bench::Clock;
using quedra::bench::seconds;

std::filesystem::path writeModel(const std::filesystem::path& folder) {
  const auto path = folder / "LSEENDBench.mlmodelc";
  if (std::filesystem::exists(path / "model.pt")) return path;
  quedra::bench::RandomWeights weights(13);
  weights.add("inp", {240, 256}, 240);
  weights.add("layers", {4, 256, 256}, 256);
  weights.add("keys", {4, 256, 256}, 256);
  weights.add("out", {256, 4}, 256);
  platform::ModelDescription description;
  description.metadata["config"] = R"({"chunk_size": 10, "frame_duration_seconds": 0.1, "max_speakers": 4,
    "sample_rate": 8000, "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 24, "context_size": 7,
    "subsampling": 10, "conv_delay": 8, "n_units": 256, "n_heads": 4, "enc_n_layers": 4, "dec_n_layers": 2,
    "conv_kernel_size": 15})";
  const std::vector<std::tuple<const char*, std::vector<std::int64_t>>> states = {
      {"enc_kv", {4, 1, 4, 64, 64}}, {"enc_scale", {4, 1}},         {"enc_conv_cache", {4, 1, 15, 256}},
      {"cnn_window", {1, 256, 16}},  {"dec_kv", {2, 6, 4, 64, 64}}, {"dec_scale", {2, 1}}};
  description.inputs = {{"features", MultiArrayDataType::float32, {1, 105, 24}},
                        {"valid_mask", MultiArrayDataType::float32, {10}}};
  description.outputs = {{"probs", MultiArrayDataType::float32, {1, 10, 4}}};
  for (const auto& [name, shape] : states) {
    description.inputs.push_back({name, MultiArrayDataType::float32, shape});
    description.outputs.push_back({std::string(name) + "_new", MultiArrayDataType::float32, shape});
  }
  return testing_support::writeTorchScriptModel(path, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["features"][:, 7:97, :].reshape(1, 9, 240)
    x = torch.cat([x, inputs["features"][:, 95:105, :].reshape(1, 1, 240)], dim=1)
    h = torch.matmul(x, self.inp)
    cache = inputs["enc_conv_cache"]
    kv = inputs["enc_kv"]
    new_kv = []
    new_cache = []
    for layer in range(4):
        context = cache[layer, 0].mean(dim=0).reshape(1, 1, 256)
        h = h + torch.tanh(torch.matmul(h + context, self.layers[layer]))
        k = torch.matmul(h, self.keys[layer]).reshape(10, 4, 64)
        update = torch.einsum("thd,the->hde", k, k).unsqueeze(0)
        new_kv.append(0.9 * kv[layer] + 0.01 * update)
        new_cache.append(torch.cat([cache[layer, 0, 10:, :], h[0]], dim=0).unsqueeze(0))
    probs = torch.sigmoid(torch.matmul(h, self.out))
    window = torch.cat([inputs["cnn_window"][:, :, 6:], h[:, :10, :].transpose(1, 2)[:, :, :6]], dim=2)
    return {"probs": probs, "enc_kv_new": torch.stack(new_kv), "enc_scale_new": inputs["enc_scale"] * 0.9 + 0.1,
            "enc_conv_cache_new": torch.stack(new_cache), "cnn_window_new": window,
            "dec_kv_new": inputs["dec_kv"] * 0.9, "dec_scale_new": inputs["dec_scale"] * 0.9 + 0.1}
)",
                                                       .description = description,
                                                       .attributes = weights.arrays()});
}

}  // namespace

int main(int argc, char** argv) {
  const auto [exitStatus, folder, audioSeconds] = quedra::bench::readDiarizerBenchArguments(
      argc, argv, "usage: bench_lseend [models folder] [seconds of audio]\n", "quedra-bench-lseend");
  if (exitStatus) return *exitStatus;
  std::filesystem::create_directories(folder);
  const auto path = writeModel(folder);
  const auto samples = quedra::bench::twoVoiceRecording(audioSeconds, 8000);

  // The model's prediction alone, on one stream's input.
  auto model = rivulet::LSEENDModel::load(path);
  rivulet::LSEENDInput input(model->metadata());
  std::vector<double> predictionTimes;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    model->predict(input);
    predictionTimes.push_back(seconds(start, Clock::now()));
  }

  rivulet::LSEENDDiarizer diarizer;
  diarizer.initialize(model);
  const auto live = quedra::bench::feedLive(diarizer, samples, 8000, model->metadata().frameDurationSeconds);

  rivulet::LSEENDDiarizer whole;
  whole.initialize(rivulet::LSEENDModel::load(path));
  const auto wholeStart = Clock::now();
  whole.processComplete(samples, std::nullopt, std::nullopt, true, nullptr);
  const double wholeSeconds = seconds(wholeStart, Clock::now());

  std::printf("LS-EEND, %.0f s of audio in 1 s pieces\n", audioSeconds);
  quedra::bench::printLiveRun(live, audioSeconds, predictionTimes, wholeSeconds,
                              diarizer.numFramesProcessed(), whole.timeline()->numFinalizedFrames());
  return 0;
}

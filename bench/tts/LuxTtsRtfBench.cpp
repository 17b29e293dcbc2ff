// LuxTTS speaking a 200-character sentence in the voice of a five-second prompt, on four
// threads, as a real-time factor. The models are synthetic stand-ins with random weights at
// the engine's real shapes (256 token slots, 1024 frames of 100 features, vocoders of 282
// and 555 frames at 512 samples a frame). A call holds at most 555 new frames (5.9 s), so
// the sentence's 170 phoneme ids are spoken in three calls, as a caller must. The four
// flow-matching decoder steps of one call are measured apart on the same shapes.
//   build/bench/tts/bench_luxtts_rtf
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;
constexpr int kThreads = 4;
constexpr int kSentenceIds = 170;  // a 200-character sentence in phonemes
constexpr int kPromptIds = 80;     // five seconds of prompt speech

MultiArray randomArray(std::vector<std::int64_t> shape, float scale, std::mt19937& random) {
  MultiArray array(std::move(shape), f32);
  std::normal_distribution<float> normal(0.0F, scale);
  for (std::int64_t i = 0; i < array.count(); ++i) array.data<float>()[i] = normal(random);
  return array;
}

std::filesystem::path writeModelSet() {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "quedra-bench-luxtts";
  const std::filesystem::path folder = base / "luxtts";
  std::filesystem::remove_all(base);
  std::mt19937 random(3);
  const auto w = [&](std::int64_t rows, std::int64_t columns) {
    return randomArray({rows, columns}, 1.0F / std::sqrt(static_cast<float>(rows)), random);
  };
  using testing_support::writeTorchScriptModel;
  writeTorchScriptModel(
      folder / "gpu" / "TextEncoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = self.embed[inputs["tokens"].clamp(0, 255).long()]
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    for layer in range(4):
        attention = torch.softmax(torch.matmul(x, x.transpose(1, 2)) / 22.6, dim=-1)
        x = x + torch.matmul(attention, x)
        x = x + torch.relu(x @ self.w1) @ self.w2
    return {"token_embeds": (x @ self.out) * keep}
)",
       .description = {.inputs = {{"tokens", i32, {1, 256}}, {"padding_mask", f32, {1, 256}}},
                       .outputs = {{"token_embeds", f32, {1, 256, 100}}}},
       .attributes = {
           {"embed", w(256, 512)}, {"w1", w(512, 1024)}, {"w2", w(1024, 512)}, {"out", w(512, 100)}}});
  writeTorchScriptModel(
      folder / "gpu" / "FmDecoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    features = torch.cat([inputs["x"], inputs["text_condition"], inputs["speech_condition"]], dim=2)
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    h = features @ self.win + inputs["t"]
    for layer in range(6):
        attention = torch.softmax(torch.matmul(h, h.transpose(1, 2)) / 22.6, dim=-1)
        h = h + torch.matmul(attention, h)
        h = h + torch.relu(h @ self.w1) @ self.w2
    return {"v": (h @ self.out) * keep * inputs["guidance_scale"] / 3.0}
)",
       .description = {.inputs = {{"t", f32, {1}},
                                  {"x", f32, {1, 1024, 100}},
                                  {"text_condition", f32, {1, 1024, 100}},
                                  {"speech_condition", f32, {1, 1024, 100}},
                                  {"guidance_scale", f32, {1}},
                                  {"padding_mask", f32, {1, 1024}}},
                       .outputs = {{"v", f32, {1, 1024, 100}}}},
       .attributes = {
           {"win", w(300, 512)}, {"w1", w(512, 1024)}, {"w2", w(1024, 512)}, {"out", w(512, 100)}}});
  const MultiArray in = randomArray({512, 100, 7}, 0.03F, random),
                   c1 = randomArray({128, 512, 7}, 0.02F, random),
                   c2 = randomArray({32, 128, 7}, 0.04F, random),
                   out = randomArray({1, 32, 7}, 0.07F, random);
  for (int bucket : {282, 555})
    writeTorchScriptModel(folder / "vocoder" / ("Vocoder" + std::to_string(bucket) + ".mlmodelc"),
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.relu(torch.conv1d(inputs["mel"], self.win, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c1, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c2, padding=3))
    x = x.repeat_interleave(8, dim=2)
    return {"audio": torch.tanh(torch.conv1d(x, self.out, padding=3)).reshape(1, -1)}
)",
                           .description = {.inputs = {{"mel", f32, {1, 100, bucket}}},
                                           .outputs = {{"audio", f32, {1, bucket * 512}}}},
                           .attributes = {{"win", in}, {"c1", c1}, {"c2", c2}, {"out", out}}});
  std::ofstream tokens(folder / "tokens.txt");
  tokens << "_\t0\n";
  for (int id = 1; id < 200; ++id) tokens << "t" << id << "\t" << id << "\n";
  std::ofstream(folder / "config.json") << "{}";

  std::vector<float> prompt(120000);
  for (std::size_t i = 0; i < prompt.size(); ++i)
    prompt[i] = 0.2F * std::sin(0.06F * static_cast<float>(i)) * std::sin(0.0007F * static_cast<float>(i));
  const std::vector<std::uint8_t> wav = rivulet::AudioWAV::data(prompt, 24000.0, false);
  std::ofstream(base / "prompt.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return base;
}

struct Fixture {
  std::filesystem::path base = writeModelSet();
  rivulet::LuxTtsManager manager{base, "gpu", platform::ComputeUnits::cpuOnly};
  Fixture() { manager.initialize(); }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

std::vector<std::int64_t> ids(int count, int offset) {
  std::vector<std::int64_t> values;
  for (int i = 0; i < count; ++i) values.push_back(1 + (i * 7 + offset) % 199);
  return values;
}

void BM_SynthesizeSentence(benchmark::State& state) {
  auto& f = fixture();
  double audioSeconds = 0;
  for (auto _ : state) {
    audioSeconds = 0;
    for (int piece = 0; piece < 3; ++piece) {
      const int count = piece < 2 ? kSentenceIds / 3 : kSentenceIds - 2 * (kSentenceIds / 3);
      const auto result = f.manager.synthesize(ids(count, piece), f.base / "prompt.wav", ids(kPromptIds, 99));
      audioSeconds += result.duration();
      benchmark::DoNotOptimize(result.samples.data());
    }
  }
  state.counters["audio_s"] = audioSeconds;
  state.counters["rtf"] = benchmark::Counter(
      audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthesizeSentence)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four decoder steps of one call alone, on the same shapes; per call there are four.
void BM_FlowStepsOfOneCall(benchmark::State& state) {
  static const auto decoder = [] {
    platform::ModelConfiguration configuration;
    configuration.threadCount = kThreads;
    return platform::Model::load(fixture().base / "luxtts" / "gpu" / "FmDecoder.mlmodelc", configuration);
  }();
  std::mt19937 random(1);
  const MultiArray x = randomArray({1, 1024, 100}, 1.0F, random),
                   text = randomArray({1, 1024, 100}, 1.0F, random),
                   speech = randomArray({1, 1024, 100}, 0.5F, random);
  MultiArray t({1}, f32), guidance({1}, f32), mask({1, 1024}, f32);
  guidance.fill(3.0);
  mask.fill(0.0);
  for (auto _ : state)
    for (int step = 0; step < 4; ++step) {
      t.fill(step / 4.0);
      benchmark::DoNotOptimize(
          decoder->prediction(platform::DictionaryFeatureProvider({{"t", t},
                                                                   {"x", x},
                                                                   {"text_condition", text},
                                                                   {"speech_condition", speech},
                                                                   {"guidance_scale", guidance},
                                                                   {"padding_mask", mask}})));
    }
}
BENCHMARK(BM_FlowStepsOfOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Supertonic-3 speaking a 200-character sentence through the whole manager (chunking,
// encoding, duration, text encoder, eight vector-estimator passes in a 128-frame bucket,
// vocoder) on four threads, as a real-time factor. The models are synthetic stand-ins with
// random weights at the engine's real tensor shapes (128 text positions, 50 x 256 style,
// 144 latent channels, 3072 samples a frame). Reference beside it: the same four models'
// predictions alone on one chunk's inputs, so the host's share shows. A host that wants
// speech early speaks a paragraph a chunk at a time: BM_FirstChunkOfParagraph times the first
// chunk's call ("first_audio_s") beside the whole paragraph in one call.
//   build/bench/tts/bench_supertonic_rtf
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextChunker.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/RandomArray.hpp"
#include "bench/support/RealTimeFactor.hpp"
#include "bench/support/SharedFixture.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using quedra::bench::randomArray;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;
// Reaches only the models that BM_ModelsAloneOneChunk loads itself. The manager in Fixture is
// constructed from a folder and compute units, so changing this number does not pass a new thread
// count to it.
constexpr int kThreads = 4;

const std::string kSentence =
    "The committee met on a bright morning to review the plans for the new library, and after a long "
    "discussion they agreed to open the doors to every reader in the city before the end of autumn this "
    "year.";

// Nearly the words of kSentence, but with three full stops instead of one.
const std::string kParagraph =
    "The committee met on a bright morning to review the plans for the new library. After a long "
    "discussion they agreed to open the doors to every reader in the city. The work begins before the end "
    "of autumn this year.";

// Returns the base folder, not the "supertonic-3" folder inside it: the manager is constructed on
// the base, and BM_ModelsAloneOneChunk appends "supertonic-3" itself. The models are drawn from
// one generator in sequence, so adding, removing or reordering a weight changes the values of
// those drawn after it.
std::filesystem::path writeModelSet() {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "quedra-bench-supertonic";
  const std::filesystem::path folder = base / "supertonic-3";
  // The path is the same on each run, so what an earlier run left is removed before anything is
  // written.
  std::filesystem::remove_all(base);
  std::mt19937 random(5);
  using testing_support::writeTorchScriptModel;
  // The sources multiply a row vector by the matrix (x @ W), so each output sums `rows` terms. The
  // scale 1/sqrt(rows) keeps outputs near the size of the inputs through the stacked layers: 256
  // rows give 1/16 = 0.0625.
  const auto w = [&](std::int64_t rows, std::int64_t columns) {
    return randomArray({rows, columns}, 1.0F / std::sqrt(static_cast<float>(rows)), random);
  };

  // Ids are clamped to 0..511 because `embed` has 512 rows. The mask is turned from [1, 1, 128] to
  // [1, 128, 1] so that it zeroes whole text positions, once on entry and once more on the way
  // out, as attention to the style adds to masked positions too. The divisor 16 is the square root
  // of the width 256, and the four layers share w1 and w2.
  writeTorchScriptModel(folder / "TextEncoder.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["text_ids"].clamp(0, 511).long()
    mask = inputs["text_mask"].transpose(1, 2)
    x = self.embed[ids] * mask
    style = inputs["style_ttl"]
    for layer in range(4):
        attention = torch.softmax(torch.matmul(x, style.transpose(1, 2)) / 16.0, dim=-1)
        x = x + torch.matmul(attention, style)
        x = x + torch.relu(torch.matmul(x, self.w1)) @ self.w2
    return {"text_emb": (x * mask).transpose(1, 2)}
)",
                         .description = {.inputs = {{"text_ids", i32, {1, 128}},
                                                    {"text_mask", f32, {1, 1, 128}},
                                                    {"style_ttl", f32, {1, 50, 256}}},
                                         .outputs = {{"text_emb", f32, {1, 256, 128}}}},
                         .attributes = {{"embed", w(512, 256)}, {"w1", w(256, 1024)}, {"w2", w(1024, 256)}}});
  // About 15 characters a second: a 70-character chunk lasts some five seconds.
  writeTorchScriptModel(folder / "DurationPredictor.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    h = torch.relu(inputs["style_dp"].reshape(1, 128) @ self.w)
    return {"duration": inputs["text_mask"].sum(dim=[1, 2]) * 0.065 + h.mean(dim=1) * 0.0}
)",
                         .description = {.inputs = {{"text_ids", i32, {1, 128}},
                                                    {"text_mask", f32, {1, 1, 128}},
                                                    {"style_dp", f32, {1, 8, 16}}},
                                         .outputs = {{"duration", f32, {1}}}},
                         .attributes = {{"w", w(128, 64)}}});
  // None of these shapes depends on the number of frames, so one draw serves the three buckets and
  // the estimators differ only in the latent and mask lengths they declare.
  const MultiArray veIn = w(144, 512), veOut = w(512, 144), veText = w(256, 512), veFf1 = w(512, 1024),
                   veFf2 = w(1024, 512);
  // By the predictor's figure alone the smallest bucket is enough: 70 text positions give 70 *
  // 0.065 = 4.55 s, about 65 frames of 3072 samples at 44,100 a second, and even all 128 positions
  // give 8.32 s, about 119 frames. The style and the text mask enter the result only as means
  // times 0.0, so they are required inputs that leave finite results unchanged.
  for (int bucket : {128, 256, 512})
    writeTorchScriptModel(
        folder / "VectorEstimatorVariants" /
            ("VectorEstimator_L" + std::to_string(bucket) + "_int4.mlmodelc"),
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    latent = inputs["noisy_latent"].transpose(1, 2)
    frames = inputs["latent_mask"].transpose(1, 2)
    text = inputs["text_emb"].transpose(1, 2) @ self.wt
    t = inputs["current_step"] / inputs["total_step"]
    x = latent @ self.win + t
    for layer in range(6):
        attention = torch.softmax(torch.matmul(x, text.transpose(1, 2)) / 22.6, dim=-1)
        x = x + torch.matmul(attention, text)
        x = x + torch.relu(x @ self.wf1) @ self.wf2
    velocity = (x @ self.wout) * frames
    step = 1.0 / inputs["total_step"]
    return {"denoised_latent": (latent + velocity * step).transpose(1, 2) + inputs["style_ttl"].mean() * 0.0 + inputs["text_mask"].mean() * 0.0}
)",
         .description = {.inputs = {{"noisy_latent", f32, {1, 144, bucket}},
                                    {"text_emb", f32, {1, 256, 128}},
                                    {"style_ttl", f32, {1, 50, 256}},
                                    {"latent_mask", f32, {1, 1, bucket}},
                                    {"text_mask", f32, {1, 1, 128}},
                                    {"current_step", f32, {1}},
                                    {"total_step", f32, {1}}},
                         .outputs = {{"denoised_latent", f32, {1, 144, bucket}}}},
         .attributes = {{"win", veIn}, {"wout", veOut}, {"wt", veText}, {"wf1", veFf1}, {"wf2", veFf2}}});
  // Each frame to 512 channels, six upsampling stages of one-dimensional convolutions to
  // 3072 samples.
  writeTorchScriptModel(
      folder / "Vocoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.conv1d(inputs["latent"], self.win, padding=3)
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c1, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c2, padding=3))
    x = x.repeat_interleave(6, dim=2)
    x = torch.relu(torch.conv1d(x, self.c3, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.tanh(torch.conv1d(x, self.out, padding=3))
    return {"wav": x.reshape(1, -1)}
)",
       .description = {.inputs = {{"latent", f32, {1, 144, -1}}}, .outputs = {{"wav", f32, {1, -1}}}},
       .attributes = {{"win", randomArray({512, 144, 7}, 0.03F, random)},
                      {"c1", randomArray({128, 512, 7}, 0.02F, random)},
                      {"c2", randomArray({64, 128, 7}, 0.04F, random)},
                      {"c3", randomArray({32, 64, 7}, 0.05F, random)},
                      {"out", randomArray({1, 32, 7}, 0.07F, random)}}});
  // Entry v holds v % 512, which keeps each id inside the text encoder's 512 embedding rows: 84
  // stays 84 and 600 becomes 88.
  std::vector<std::int64_t> indexer(0x3000);
  for (std::size_t v = 0; v < indexer.size(); ++v) indexer[v] = static_cast<std::int64_t>(v % 512);
  // An ofstream creates no directories, so both JSON files are written after the models, when the
  // folder exists. Each stream is a temporary that closes at the end of its statement, so the
  // files are complete before the manager reads them.
  std::ofstream(folder / "unicode_indexer.json") << nlohmann::json(indexer).dump();
  std::ofstream(folder / "tts.json") << rivulet::Supertonic3Config::defaults().encode();
  return base;
}

rivulet::Supertonic3VoiceStyle randomStyle() {
  std::mt19937 random(9);
  std::normal_distribution<float> normal(0.0F, 0.1F);
  // Each value count must equal the product of the shape beside it: 50 * 256 = 12,800 and 8 * 16 =
  // 128.
  rivulet::Supertonic3VoiceStyle style{
      "bench", std::vector<float>(50 * 256), {1, 50, 256}, std::vector<float>(128), {1, 8, 16}};
  for (float& v : style.ttlValues) v = normal(random);
  for (float& v : style.dpValues) v = normal(random);
  return style;
}

// Member order matters: `base` is initialized first, so the model files are on disk before the
// manager is given their folder. Calling initialize() in the constructor keeps that work out of
// the timed loops, since each benchmark fetches the fixture before its loop starts.
struct Fixture {
  std::filesystem::path base = writeModelSet();
  rivulet::Supertonic3Manager manager{base, platform::ComputeUnits::cpuOnly};
  rivulet::Supertonic3VoiceStyle style = randomStyle();
  Fixture() { manager.initialize(); }
};

void BM_SynthesizeSentence(benchmark::State& state) {
  auto& f = quedra::bench::sharedFixture<Fixture>();
  // The lambda hands back the length of the speech it made, so measureSpeech has the audio's
  // duration to set against the time taken.
  quedra::bench::measureSpeech(state, [&] {
    const auto result = f.manager.synthesize(kSentence, "en", f.style);
    benchmark::DoNotOptimize(result.samples.data());
    return result.duration;
  });
  // Counted after the measurement, so this extra chunking costs the figure nothing. The limit 70
  // is written here and in BM_FirstChunkOfParagraph rather than read from the manager, so both
  // must follow if the manager's limit changes.
  state.counters["chunks"] =
      static_cast<double>(rivulet::Supertonic3TextChunker::chunk(kSentence, 70).size());
}
// Wall-clock time, because the library's default CPU time covers the main thread and would leave
// out work done on other threads.
BENCHMARK(BM_SynthesizeSentence)->Unit(benchmark::kMillisecond)->UseRealTime();

// The paragraph's first chunk (as the manager cuts it) in a call of its own, the first audio a
// host gets when it speaks chunk by chunk, then the paragraph in one call (the iteration's time).
void BM_FirstChunkOfParagraph(benchmark::State& state) {
  auto& f = quedra::bench::sharedFixture<Fixture>();
  // Returns seconds as a double, the unit SetIterationTime takes, from a clock that never steps
  // backwards.
  const auto secondsOf = [](auto&& speak) {
    const auto start = std::chrono::steady_clock::now();
    speak();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Cut once, outside the loop. chunks.front() below needs at least one chunk, so kParagraph must
  // not become empty.
  const std::vector<std::string> chunks = rivulet::Supertonic3TextChunker::chunk(kParagraph, 70);
  double firstAudio = 0, audioSeconds = 0;
  for (auto _ : state) {
    // Summed over the iterations for its own counter and kept out of the iteration's reported
    // time.
    firstAudio +=
        secondsOf([&] { benchmark::DoNotOptimize(f.manager.synthesize(chunks.front(), "en", f.style)); });
    // Only this call counts as the iteration's time. audioSeconds is overwritten, not summed, so
    // it stays the length of one paragraph however many iterations run.
    state.SetIterationTime(
        secondsOf([&] { audioSeconds = f.manager.synthesize(kParagraph, "en", f.style).duration; }));
  }
  // kAvgIterations divides the sum by the iteration count: 1.5 s over 3 iterations shows as 0.5.
  state.counters["first_audio_s"] = benchmark::Counter(firstAudio, benchmark::Counter::kAvgIterations);
  state.counters["audio_s"] = audioSeconds;
  state.counters["rtf"] = quedra::bench::realTimeFactor(audioSeconds);
  state.counters["chunks"] = static_cast<double>(chunks.size());
}
// Without manual time the values given to SetIterationTime would not be used, and the first
// chunk's call would be reported as part of the iteration.
BENCHMARK(BM_FirstChunkOfParagraph)->Unit(benchmark::kMillisecond)->UseManualTime();

// Reference: the four models alone on inputs of one 75-frame chunk, eight estimator passes.
void BM_ModelsAloneOneChunk(benchmark::State& state) {
  // Fetching the fixture also writes the model files, so it has to come before the loads below.
  auto& f = quedra::bench::sharedFixture<Fixture>();
  // Loaded once, like the manager's, so that repetitions do not pay the first runs again.
  static const auto load = [&](const std::string& name) {
    platform::ModelConfiguration configuration;
    configuration.threadCount = kThreads;
    return platform::Model::load(f.base / "supertonic-3" / name, configuration);
  };
  // The library may enter this function several times while it settles on an iteration count;
  // function-local statics load on the first entry only. No duration is predicted here, as the
  // chunk's length is fixed at 75 frames.
  static const auto encoder = load("TextEncoder.mlmodelc");
  static const auto estimator = load("VectorEstimatorVariants/VectorEstimator_L128_int4.mlmodelc");
  static const auto vocoder = load("Vocoder.mlmodelc");
  // The estimator works on its whole 128-frame bucket, while the vocoder gets `frames`, cut to the
  // chunk's 75, since its input length is free.
  MultiArray ids({1, 128}, i32), mask({1, 1, 128}, f32), style({1, 50, 256}, f32), latent({1, 144, 128}, f32),
      latentMask({1, 1, 128}, f32), step({1}, f32), total({1}, f32), frames({1, 144, 75}, f32);
  mask.fill(1.0);
  latentMask.fill(1.0);
  // The estimator divides by this value, so it must not be zero; 8 matches the number of passes in
  // the loop.
  total.fill(8.0);
  // The vocoder's repeats multiply to 8 * 8 * 6 * 8 = 3072 samples a frame, so 75 frames make
  // 230,400 samples, about 5.22 s.
  double chunkSeconds = 75.0 * 3072.0 / 44100.0;
  for (auto _ : state) {
    const auto embedding = encoder->prediction(
        platform::DictionaryFeatureProvider({{"text_ids", ids}, {"text_mask", mask}, {"style_ttl", style}}));
    // Each pass gets the same latent and step, and its result is not fed to the next: the
    // arithmetic done depends on the shapes, not on the values. The text embedding is computed
    // once and reused by all eight.
    for (int s = 0; s < 8; ++s)
      benchmark::DoNotOptimize(estimator->prediction(
          platform::DictionaryFeatureProvider({{"noisy_latent", latent},
                                               {"text_emb", *embedding.featureValue("text_emb")},
                                               {"style_ttl", style},
                                               {"latent_mask", latentMask},
                                               {"text_mask", mask},
                                               {"current_step", step},
                                               {"total_step", total}})));
    benchmark::DoNotOptimize(vocoder->prediction(platform::DictionaryFeatureProvider({{"latent", frames}})));
  }
  // Takes the audio of one iteration, not the total, as in BM_FirstChunkOfParagraph.
  state.counters["rtf"] = quedra::bench::realTimeFactor(chunkSeconds);
}
BENCHMARK(BM_ModelsAloneOneChunk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()

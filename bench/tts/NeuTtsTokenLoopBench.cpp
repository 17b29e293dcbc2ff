// The NeuTTS per-token loop on four threads: seeded top-k sampling over the logits, one
// decode step and the logits read back, for the last 64 positions of the 2048-position
// context (the prompt fills the rest). Three roads take the same steps on the same weights:
// the stateful decode model (TorchScript, half-precision state, the converter's form), and
// our decode step (NeuTtsBackbone) in float32 and in int8. The backbone is a synthetic
// stand-in at the project's cache shapes (28 layers, 8 query heads over 4 key-value heads of
// 128 values, 2048 positions) with biases on q, k and v, rotary positions, a gated (SiLU)
// 3072-wide feed-forward and logits over 151,680 text and 65,536 speech tokens, the
// embedding tied to them; random weights, four layer sets used in turn by the 28 layers so
// that the weights written stay near 1.1 GB. Our step runs on 4 threads and on 1: beside busy
// processes every thread of a step waits for the slowest at each layer's end.
//   flock /tmp/bigmem.lock taskset -c 4-7 build/bench/tts/bench_neutts_token_loop
//   build/bench/tts/bench_neutts_token_loop --write-model DIR   (the decode model alone, for
//   the ONNX Runtime reference in bench/tts/neutts_onnx_reference)
//   build/bench/tts/bench_neutts_token_loop --small   (a stand-in of 2 layers and 4,096 tokens
//   at the same cache shapes, for a smoke run: its figures say nothing)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBackbone.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/RandomArray.hpp"
#include "platform/ml/Model.hpp"
#include "tests/Rivulet/tts/neutts/support/DecodeStepSource.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using platform::StepPrecision;
using quedra::bench::randomArray;
namespace C = rivulet::NeuTtsConstants;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;
constexpr int kThreads = 4;
constexpr std::int64_t kHidden = 1024;
constexpr std::int64_t kKv = C::kvHeads * C::headDim;
constexpr std::int64_t kIntermediate = 3072;
constexpr std::int64_t kTokens = 64;
constexpr std::int64_t kPromptLength = C::maxContext - 1 - kTokens;

// The stand-in's size: the project's, or the smoke run's (--small), chosen before any road is made.
struct StandInSize {
  std::int64_t vocab = 151680 + C::codebookSize;
  std::int64_t layers = C::layerCount;
  std::int64_t sets = 4;  // layer i reads set i % sets
};
StandInSize standIn;

// The converter's decode step at the stand-in's shapes.
std::string decodeSource() {
  return rivulet::neutts_testing::decodeStepSource({.vocab = standIn.vocab,
                                                    .layers = standIn.layers,
                                                    .sets = standIn.sets,
                                                    .heads = 8,
                                                    .keyValueHeads = C::kvHeads,
                                                    .headSize = C::headDim,
                                                    .context = C::maxContext,
                                                    .embedding = "head"});
}

// The stand-in's weights, as the decode model's attributes (sets stacked).
std::map<std::string, MultiArray> standInWeights() {
  std::mt19937 random(5);
  const auto w = [&](std::int64_t outputs, std::int64_t inputs) {
    return randomArray({standIn.sets, outputs, inputs}, 1.0F / std::sqrt(static_cast<float>(inputs)), random);
  };
  const auto near1 = [&](std::int64_t count) {
    MultiArray array = randomArray({standIn.sets, count}, 0.1F, random);
    for (std::int64_t i = 0; i < array.count(); ++i) array.data<float>()[i] += 1.0F;
    return array;
  };
  MultiArray norm({kHidden}, f32);
  std::fill_n(norm.data<float>(), kHidden, 1.0F);
  return {{"head", randomArray({standIn.vocab, kHidden}, 0.03F, random)},
          {"norm", norm},
          {"in_norm", near1(kHidden)},
          {"wq", w(kHidden, kHidden)},
          {"bq", randomArray({standIn.sets, kHidden}, 0.1F, random)},
          {"wk", w(kKv, kHidden)},
          {"bk", randomArray({standIn.sets, kKv}, 0.1F, random)},
          {"wv", w(kKv, kHidden)},
          {"bv", randomArray({standIn.sets, kKv}, 0.1F, random)},
          {"wo", w(kHidden, kHidden)},
          {"post_norm", near1(kHidden)},
          {"gate", w(kIntermediate, kHidden)},
          {"up", w(kIntermediate, kHidden)},
          {"down", w(kHidden, kIntermediate)}};
}

std::filesystem::path writeDecodeModel(const std::filesystem::path& folder) {
  platform::ModelDescription description{.inputs = {{"input_ids", i32, {1, 1}}, {"cur_len", i32, {1}}},
                                         .outputs = {{"logits", f32, {1, standIn.vocab}}}};
  for (std::int64_t layer = 0; layer < standIn.layers; ++layer)
    for (const char* prefix : {"kv_k_", "kv_v_"})
      description.states.push_back(
          {prefix + std::to_string(layer), MultiArrayDataType::float16, {C::layerCacheValues}});
  return testing_support::writeTorchScriptModel(
      folder, {.source = decodeSource(), .description = description, .attributes = standInWeights()});
}

using Weights = std::map<std::string, MultiArray>;

std::vector<float> values(const Weights& weights, const std::string& name, std::int64_t set = -1) {
  const MultiArray& array = weights.at(name);
  const std::int64_t each = set < 0 ? array.count() : array.count() / standIn.sets;
  const float* from = array.data<float>() + (set < 0 ? 0 : set * each);
  return {from, from + each};
}

// Made anew for each road (the same values), so that no road holds another's copy.
rivulet::NeuTtsBackboneWeights backboneWeights() {
  const Weights weights = standInWeights();
  rivulet::NeuTtsBackboneWeights made{.geometry = {.vocab = standIn.vocab,
                                                   .hidden = kHidden,
                                                   .layers = standIn.layers,
                                                   .heads = 8,
                                                   .keyValueHeads = C::kvHeads,
                                                   .intermediate = kIntermediate},
                                      .embed = values(weights, "head"),
                                      .norm = values(weights, "norm"),
                                      .head = values(weights, "head"),
                                      .layers = {}};
  std::vector<std::shared_ptr<const rivulet::NeuTtsLayerWeights>> sets;
  for (std::int64_t s = 0; s < standIn.sets; ++s)
    sets.push_back(std::make_shared<const rivulet::NeuTtsLayerWeights>(
        rivulet::NeuTtsLayerWeights{.inputNorm = values(weights, "in_norm", s),
                                    .q = values(weights, "wq", s),
                                    .qBias = values(weights, "bq", s),
                                    .k = values(weights, "wk", s),
                                    .kBias = values(weights, "bk", s),
                                    .v = values(weights, "wv", s),
                                    .vBias = values(weights, "bv", s),
                                    .o = values(weights, "wo", s),
                                    .postNorm = values(weights, "post_norm", s),
                                    .gate = values(weights, "gate", s),
                                    .up = values(weights, "up", s),
                                    .down = values(weights, "down", s)}));
  for (std::int64_t layer = 0; layer < standIn.layers; ++layer)
    made.layers.push_back(sets[layer % standIn.sets]);
  return made;
}

// One road's step: the decode model's, or ours at one precision. One road lives at a time,
// so that the weights held stay those of one.
struct Road {
  virtual ~Road() = default;
  virtual std::vector<float> step(std::int64_t id, std::int64_t at, int threads) = 0;
};

struct ModelRoad : Road {
  std::shared_ptr<platform::Model> decode = [] {
    platform::ModelConfiguration configuration;
    configuration.threadCount = kThreads;
    const auto folder = std::filesystem::temp_directory_path() / "quedra-bench-neutts" / "decode";
    std::filesystem::remove_all(folder.parent_path());
    auto model = platform::Model::load(writeDecodeModel(folder), configuration);
    std::filesystem::remove_all(folder.parent_path());
    return model;
  }();
  std::unique_ptr<platform::ModelState> state = decode->makeState();
  MultiArray token{{1, 1}, i32};
  MultiArray position{{1}, i32};
  platform::DictionaryFeatureProvider input{{{"input_ids", token}, {"cur_len", position}}};

  std::vector<float> step(std::int64_t id, std::int64_t at, int) override {
    token.data<std::int32_t>()[0] = static_cast<std::int32_t>(id);
    position.data<std::int32_t>()[0] = static_cast<std::int32_t>(at);
    return rivulet::NeuTtsSynthesizer::floatBuffer(*decode->prediction(input, *state).featureValue("logits"));
  }
};

struct OurRoad : Road {
  explicit OurRoad(StepPrecision precision)
      : backbone(std::make_shared<const rivulet::NeuTtsBackbone>(backboneWeights(), precision)) {}

  std::vector<float> step(std::int64_t id, std::int64_t at, int threads) override {
    auto found = steps.find(threads);
    if (found == steps.end()) found = steps.try_emplace(threads, backbone, threads).first;
    const std::span<const float> logits = found->second.run(id, at);
    return {logits.begin(), logits.end()};
  }

  std::shared_ptr<const rivulet::NeuTtsBackbone> backbone;
  std::map<int, rivulet::NeuTtsBackboneStep> steps;  // one cache per thread count
};

enum class Which { model, float32, int8 };

Road& road(Which which) {
  static std::unique_ptr<Road> current;
  static std::optional<Which> held;
  if (held != which) {
    current.reset();
    if (which == Which::model)
      current = std::make_unique<ModelRoad>();
    else
      current =
          std::make_unique<OurRoad>(which == Which::float32 ? StepPrecision::float32 : StepPrecision::int8);
    held = which;
  }
  return *current;
}

// Sampling, the step and the logits read back, as a synthesis runs them.
void tokenLoop(benchmark::State& state, Which which) {
  Road& r = road(which);
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : kThreads;
  std::mt19937 random(9);
  const std::vector<float> first =
      rivulet::NeuTtsSynthesizer::floatBuffer(randomArray({standIn.vocab}, 1.0F, random));
  std::int64_t tokens = 0;
  for (auto _ : state) {
    // The end token is out of reach, so the loop runs to the context bound.
    const auto generated = rivulet::NeuTtsSynthesizer::generate(
        first, kPromptLength, -1, C::topK, C::temperature, 7,
        [&](std::int64_t id, std::int64_t at) { return r.step(id, at, threads); });
    tokens += static_cast<std::int64_t>(generated.size());
  }
  state.counters["ms_per_token"] = benchmark::Counter(
      static_cast<double>(tokens) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Seconds of speech a second of the loop gives: 50 tokens a second of speech.
  state.counters["speech_per_second"] =
      benchmark::Counter(static_cast<double>(tokens) / 50.0, benchmark::Counter::kIsRate);
}

void BM_TokenLoopDecodeModel(benchmark::State& state) { tokenLoop(state, Which::model); }
void BM_TokenLoopOursFloat32(benchmark::State& state) { tokenLoop(state, Which::float32); }
void BM_TokenLoopOursInt8(benchmark::State& state) { tokenLoop(state, Which::int8); }
// The argument: our step's threads (the decode model's are its own four).
BENCHMARK(BM_TokenLoopDecodeModel)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TokenLoopOursFloat32)
    ->Arg(4)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_TokenLoopOursInt8)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--small") == 0) {
    standIn = {.vocab = 4096, .layers = 2, .sets = 2};
    argv[1] = argv[0];  // the benchmark library reads the rest
    --argc;
    ++argv;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-model") == 0) {
    std::cout << writeDecodeModel(argv[2]).string() << "\n";
    return 0;
  }
  quedra::bench::printProcessorLine();
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}

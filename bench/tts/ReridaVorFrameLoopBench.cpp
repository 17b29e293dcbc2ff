// The ReridaVOR per-frame loop at the real shapes on four threads: a six-layer flow-LM step
// of width 1024 over 512 cached slots per layer (the caches passed in and out each frame),
// the fused flow decoder and a Mimi decoder with carried state, all with random weights.
// The engine's loop (our feeding, reading and state handling around the three models) is
// measured beside the three model calls alone on the same inputs, and the stateful engine
// (the same transformer and flow decoder as one function whose caches stay in the model's
// half-precision state) beside both. Each figure is the time
// of one 80 ms frame; real time needs under 80 ms, the target is under 40 ms.
//   build/bench/tts/bench_reridavor_frame_loop
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorFlow.hpp"
#include "Rivulet/tts/reridavor/ReridaVorKVCache.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiDecoder.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelInputs.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateEngine.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/RandomArray.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

namespace fs = std::filesystem;
using platform::FeatureDictionary;
using platform::MultiArray;
using platform::MultiArrayDataType;
using quedra::bench::randomArray;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr int kThreads = 4;
constexpr int kLayers = 6;
const std::vector<std::int64_t> kCache{2, 1, 512, 16, 64};

MultiArray weights(std::int64_t rows, std::int64_t columns, std::mt19937& random) {
  return randomArray({rows, columns}, 1.0F / std::sqrt(static_cast<float>(rows)), random);
}

// Layer `l`'s query attending over `keys` ([16, 64, slots]) and `values` ([16, slots, 64]),
// then its feed-forward block, each added to h.
std::string attentionAndFeedForward(const std::string& l, const std::string& keys,
                                    const std::string& values) {
  return "    q = (h @ self.wq" + l + ").reshape(16, 1, 64)\n" +
         "    attention = torch.softmax(torch.bmm(q, " + keys + ") / 8.0, dim=-1)\n" +
         "    h = h + torch.bmm(attention, " + values + ").reshape(1, 1024) @ self.wo" + l + "\n" +
         "    h = h + torch.relu(h @ self.f1" + l + ") @ self.f2" + l + "\n";
}

// One step of a pre-norm transformer per layer: the new key and value written at the
// position, attention of the one query over the filled slots, a 4x feed-forward block.
std::string flowStepSource() {
  std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["sequence"].reshape(1, 32)
    x = torch.nan_to_num(x) + inputs["bos_emb"].reshape(1, 32) * 0.0
    h = x @ self.win
    out: Dict[str, Tensor] = {}
)";
  for (int i = 0; i < kLayers; ++i) {
    const std::string l = std::to_string(i);
    source += "    cache = inputs[\"cache" + l + "\"].clone()\n";
    source += "    position = inputs[\"position" + l + "\"]\n";
    source += "    slot = int(position.item()) % 512\n";
    source += "    cache[0, 0, slot] = (h @ self.wk" + l + ").reshape(16, 64)\n";
    source += "    cache[1, 0, slot] = (h @ self.wv" + l + ").reshape(16, 64)\n";
    source += "    keys = cache[0, 0, : slot + 1].permute(1, 2, 0)\n";
    source += "    values = cache[1, 0, : slot + 1].permute(1, 0, 2)\n";
    source += attentionAndFeedForward(l, "keys", "values");
    source += "    out[\"new_cache_" + std::to_string(2 * i + 1) + "_x\"] = cache\n";
    source += "    out[\"new_position_" + l + "\"] = position + 1.0\n";
  }
  source += R"(    out["transformer_out"] = h.reshape(1, 1, 1024)
    out["eos_logit"] = (h[:, :1] * 0.0 - 10.0).reshape(1, 1, 1)
    return out
)";
  return source;
}

// The stateful model's generate function: the step above with its caches in the state
// (512 positions of 1024 half-precision values per layer), then the flow decoder below.
std::string stateGenerateSource() {
  std::string source = R"(
def generate(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.nan_to_num(inputs["sequence"].reshape(1, 32))
    h = x @ self.win
    slot = int(inputs["position"].item()) % 512
)";
  for (int i = 0; i < kLayers; ++i) {
    const std::string l = std::to_string(i);
    source += "    keys = state[\"k_cache" + l + "\"].view(512, 1024)\n";
    source += "    values = state[\"v_cache" + l + "\"].view(512, 1024)\n";
    source += "    keys[slot] = (h @ self.wk" + l + ").reshape(1024).half()\n";
    source += "    values[slot] = (h @ self.wv" + l + ").reshape(1024).half()\n";
    source += "    k = keys[: slot + 1].float().reshape(slot + 1, 16, 64).permute(1, 2, 0)\n";
    source += "    v = values[: slot + 1].float().reshape(slot + 1, 16, 64).permute(1, 0, 2)\n";
    source += attentionAndFeedForward(l, "k", "v");
  }
  source += R"(    condition = h @ self.wc
    x = inputs["latent_init"]
    for step in range(8):
        g = torch.relu(x @ self.wx + condition + float(step) * 0.125)
        g = torch.relu(g @ self.w1)
        x = x + (g @ self.wout) * 0.125
    return {"latent_final": x, "is_eos": (h[:, :1] * 0.0 - 10.0).reshape(1)}
)";
  return source;
}

struct ModelSet {
  std::shared_ptr<platform::Model> step;
  std::shared_ptr<platform::Model> flow;
  std::shared_ptr<platform::Model> mimi;
  std::shared_ptr<platform::Model> stateGenerate;
};

ModelSet writeModels() {
  const fs::path folder = fs::temp_directory_path() / "quedra-bench-reridavor";
  fs::remove_all(folder);
  std::mt19937 random(5);
  using testing_support::writeTorchScriptModel;

  platform::ModelDescription step;
  step.inputs = {{"sequence", f32, {1, 1, 32}}, {"bos_emb", f32, {32}}};
  std::map<std::string, MultiArray> stepWeights{{"win", weights(32, 1024, random)}};
  for (int i = 0; i < kLayers; ++i) {
    const std::string l = std::to_string(i);
    step.inputs.push_back({"cache" + l, f32, kCache});
    step.inputs.push_back({"position" + l, f32, {1}});
    step.outputs.push_back({"new_cache_" + std::to_string(2 * i + 1) + "_x", f32, kCache});
    step.outputs.push_back({"new_position_" + l, f32, {1}});
    for (const char* name : {"wq", "wk", "wv", "wo"}) stepWeights[name + l] = weights(1024, 1024, random);
    stepWeights["f1" + l] = weights(1024, 4096, random);
    stepWeights["f2" + l] = weights(4096, 1024, random);
  }
  step.outputs.push_back({"transformer_out", f32, {1, 1, 1024}});
  step.outputs.push_back({"eos_logit", f32, {1, 1, 1}});
  writeTorchScriptModel(folder / "flowlm_step.mlmodelc",
                        {.source = flowStepSource(), .description = step, .attributes = stepWeights});

  // Eight flow steps of a 512-wide MLP conditioned on the hidden output.
  std::map<std::string, MultiArray> flowWeights{{"wc", weights(1024, 512, random)},
                                                {"wx", weights(32, 512, random)},
                                                {"w1", weights(512, 512, random)},
                                                {"wout", weights(512, 32, random)}};
  platform::ModelDescription state;
  state.functions = {"generate"};
  for (int i = 0; i < kLayers; ++i) {
    for (const char* name : {"k_cache", "v_cache"}) {
      state.states.push_back({name + std::to_string(i), MultiArrayDataType::float16, {1, 512, 16, 64}});
    }
  }
  std::map<std::string, MultiArray> stateWeights = stepWeights;
  stateWeights.insert(flowWeights.begin(), flowWeights.end());
  writeTorchScriptModel(folder / "pocket_state.mlmodelc",
                        {.source = stateGenerateSource(), .description = state, .attributes = stateWeights});
  writeTorchScriptModel(
      folder / "flow_decoder_fused.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    condition = inputs["transformer_out"] @ self.wc
    x = inputs["latent_init"]
    for step in range(8):
        h = torch.relu(x @ self.wx + condition + float(step) * 0.125)
        h = torch.relu(h @ self.w1)
        x = x + (h @ self.wout) * 0.125
    return {"latent_final": x}
)",
       .description = {.inputs = {{"transformer_out", f32, {1, 1024}}, {"latent_init", f32, {1, 32}}},
                       .outputs = {{"latent_final", f32, {1, 32}}}},
       .attributes = flowWeights});

  // A streaming decoder: the latent joins a 16-frame context of width 512, two attention
  // and feed-forward blocks, then a projection to 1920 samples; the context is the state.
  writeTorchScriptModel(
      folder / "mimi_decoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frame = (inputs["latent"] @ self.win).reshape(1, 1, 512)
    context = torch.cat([inputs["attn0_cache"][:, 1:], frame], dim=1)
    h = context
    for block in range(2):
        attention = torch.softmax(torch.bmm(h, h.transpose(1, 2)) / 22.6, dim=-1)
        h = h + torch.bmm(attention, h)
        h = h + torch.relu(h @ self.w1) @ self.w2
    audio = torch.tanh(h[:, -1:] @ self.wout)
    return {"audio": audio.reshape(1, 1, 1920), "next_context": context}
)",
       .description = {.inputs = {{"latent", f32, {1, 32}}, {"attn0_cache", f32, {1, 16, 512}}},
                       .outputs = {{"audio", f32, {1, 1, 1920}}, {"next_context", f32, {1, 16, 512}}}},
       .attributes = {{"win", weights(32, 512, random)},
                      {"w1", weights(512, 2048, random)},
                      {"w2", weights(2048, 512, random)},
                      {"wout", weights(512, 1920, random)}}});
  platform::ModelConfiguration configuration;
  configuration.threadCount = kThreads;
  platform::ModelConfiguration generate = configuration;
  generate.functionName = "generate";
  return {platform::Model::load(folder / "flowlm_step.mlmodelc", configuration),
          platform::Model::load(folder / "flow_decoder_fused.mlmodelc", configuration),
          platform::Model::load(folder / "mimi_decoder.mlmodelc", configuration),
          platform::Model::load(folder / "pocket_state.mlmodelc", generate)};
}

const ModelSet& models() {
  static const ModelSet set = writeModels();
  return set;
}

constexpr int kFramesPerRun = 25;  // two seconds of speech
constexpr int kWarmUpFrames = 5;

// Thousandths of frames per second, inverted: milliseconds per frame.
void msPerFrame(benchmark::State& state) {
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFramesPerRun) / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine's loop: step, flow decode with seeded noise, Mimi decode, next sequence.
void BM_EngineFrameLoop(benchmark::State& state) {
  const ModelSet& set = models();
  const auto stepKeys = rivulet::ReridaVorLayerKeys::discover(
      set.step->modelDescription(), rivulet::ReridaVorLayerKeys::ModelKind::flowlm, kLayers, "flowlm_step");
  const auto mimiKeys = rivulet::ReridaVorMimiKeys::discover(set.mimi->modelDescription());
  const std::vector<float> bos(32, 0.1F);
  const MultiArray bosEmb = rivulet::ReridaVorModelInputs::bosEmbedding(bos);
  const auto run = [&](int frames, bool timed) {
    if (timed) state.PauseTiming();
    rivulet::ReridaVorKVCacheState cache = rivulet::ReridaVorKVCache::empty(kLayers, false);
    rivulet::ReridaVorMimiState mimi;
    mimi.tensors.emplace("attn0_cache", MultiArray({1, 16, 512}, f32));
    rivulet::SeededRNG rng(1);
    MultiArray sequence = rivulet::ReridaVorModelInputs::nanSequence();
    if (timed) state.ResumeTiming();
    for (int frame = 0; frame < frames; ++frame) {
      const auto step = rivulet::ReridaVorFlow::runFlowLMStep(sequence, bosEmb, cache, *set.step, stepKeys);
      const std::vector<float> latent =
          rivulet::ReridaVorFlow::flowDecode(step.transformerOut, 0.7F, *set.flow, rng);
      benchmark::DoNotOptimize(rivulet::ReridaVorMimiDecoder::decode(latent, mimi, *set.mimi, mimiKeys));
      sequence = rivulet::ReridaVorModelInputs::sequenceFromLatent(latent);
    }
  };
  run(kWarmUpFrames, false);  // the tensor runtime optimizes a model over its first calls
  for (auto _ : state) run(kFramesPerRun, true);
  msPerFrame(state);
}

// The stateful engine's loop: noise, one generate call on the state, Mimi decode.
void BM_StatefulEngineFrameLoop(benchmark::State& state) {
  const ModelSet& set = models();
  const auto mimiKeys = rivulet::ReridaVorMimiKeys::discover(set.mimi->modelDescription());
  rivulet::ReridaVorStateEngine engine({set.stateGenerate, set.stateGenerate}, kLayers);
  const auto run = [&](int frames, bool timed) {
    if (timed) state.PauseTiming();
    engine.resetToZero();
    rivulet::ReridaVorMimiState mimi;
    mimi.tensors.emplace("attn0_cache", MultiArray({1, 16, 512}, f32));
    rivulet::SeededRNG rng(1);
    std::vector<float> sequence(32, std::nanf(""));
    if (timed) state.ResumeTiming();
    for (int frame = 0; frame < frames; ++frame) {
      const std::vector<float> noise = rng.gaussianNoise(0.7F, 32);
      auto generated = engine.generateFrame(sequence, noise);
      benchmark::DoNotOptimize(
          rivulet::ReridaVorMimiDecoder::decode(generated.latent, mimi, *set.mimi, mimiKeys));
      sequence = std::move(generated.latent);
    }
  };
  run(kWarmUpFrames, false);
  for (auto _ : state) run(kFramesPerRun, true);
  msPerFrame(state);
}

// The three models alone, fed the arrays they return, with no engine code between them.
void BM_ModelCallsAlone(benchmark::State& state) {
  const ModelSet& set = models();
  const auto run = [&](int frames, bool timed) {
    if (timed) state.PauseTiming();
    FeatureDictionary step{{"sequence", MultiArray({1, 1, 32}, f32)}, {"bos_emb", MultiArray({32}, f32)}};
    for (int i = 0; i < kLayers; ++i) {
      step["cache" + std::to_string(i)] = MultiArray(kCache, f32);
      step["position" + std::to_string(i)] = MultiArray({1}, f32);
    }
    MultiArray context({1, 16, 512}, f32);
    if (timed) state.ResumeTiming();
    for (int frame = 0; frame < frames; ++frame) {
      const auto out = set.step->prediction(platform::DictionaryFeatureProvider(step));
      for (int i = 0; i < kLayers; ++i) {
        step["cache" + std::to_string(i)] =
            *out.featureValue("new_cache_" + std::to_string(2 * i + 1) + "_x");
        step["position" + std::to_string(i)] = *out.featureValue("new_position_" + std::to_string(i));
      }
      MultiArray hidden = out.featureValue("transformer_out")->copy();
      const auto flow = set.flow->prediction(platform::DictionaryFeatureProvider(
          FeatureDictionary{{"transformer_out", MultiArray(hidden.dataPointer(), {1, 1024}, f32, {1024, 1})},
                            {"latent_init", MultiArray({1, 32}, f32)}}));
      const MultiArray latent = *flow.featureValue("latent_final");
      const auto mimi = set.mimi->prediction(platform::DictionaryFeatureProvider(
          FeatureDictionary{{"latent", latent}, {"attn0_cache", context}}));
      context = *mimi.featureValue("next_context");
      benchmark::DoNotOptimize(*mimi.featureValue("audio"));
      step["sequence"] = MultiArray(latent.dataPointer(), {1, 1, 32}, f32, {32, 32, 1});
      step["sequence"] = step["sequence"].copy();
    }
  };
  run(kWarmUpFrames, false);
  for (auto _ : state) run(kFramesPerRun, true);
  msPerFrame(state);
}

BENCHMARK(BM_EngineFrameLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BM_StatefulEngineFrameLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BM_ModelCallsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

QUEDRA_BENCHMARK_MAIN()

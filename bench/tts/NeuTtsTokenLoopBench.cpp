// The NeuTTS per-token loop on four threads: seeded top-k sampling over the logits, one
// step of the stateful decode model and the logits read back, for the last 64 positions of
// the 2048-position context (the prompt fills the rest), beside the decode model's calls
// alone on the same positions. The decode model is a synthetic stand-in at the real cache
// shapes (28 layers, 4 key-value heads of 128 values over 2048 positions, half-precision
// state) with a 1024-wide hidden state normalized before each block, a gated 3072-wide
// feed-forward and logits over 151,680 text and 65,536 speech tokens; random weights, four
// layer sets used in turn by the 28 layers so that the weights written stay near 1.1 GB.
//   flock /tmp/bigmem.lock build/bench/tts/bench_neutts_token_loop
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/RandomArray.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using quedra::bench::randomArray;
namespace C = rivulet::NeuTtsConstants;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;
constexpr int kThreads = 4;
constexpr std::int64_t kVocab = 151680 + C::codebookSize;
constexpr std::int64_t kTokens = 64;
constexpr std::int64_t kPromptLength = C::maxContext - 1 - kTokens;

std::filesystem::path writeDecodeModel() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "quedra-bench-neutts" / "decode";
  std::filesystem::remove_all(folder.parent_path());
  std::mt19937 random(5);
  const auto w = [&](std::int64_t rows, std::int64_t columns, std::int64_t sets = 4) {
    return randomArray({sets, rows, columns}, 1.0F / std::sqrt(static_cast<float>(rows)), random);
  };
  platform::ModelDescription description{.inputs = {{"input_ids", i32, {1, 1}}, {"cur_len", i32, {1}}},
                                         .outputs = {{"logits", f32, {1, kVocab}}}};
  for (std::int64_t layer = 0; layer < C::layerCount; ++layer)
    for (const char* prefix : {"kv_k_", "kv_v_"})
      description.states.push_back(
          {prefix + std::to_string(layer), MultiArrayDataType::float16, {C::layerCacheValues}});
  testing_support::writeTorchScriptModel(
      folder, {.source = R"(
def forward(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    pos = int(inputs["cur_len"][0])
    h = self.embed[inputs["input_ids"].reshape(1).long() % 4096]
    for i in range(28):
        s = i % 4
        h = h * torch.rsqrt((h * h).mean() + 1e-6)
        q = (h @ self.wq[s]).view(8, 1, 128)
        kc = state["kv_k_" + str(i)].view(4, 2048, 128)
        vc = state["kv_v_" + str(i)].view(4, 2048, 128)
        kc[:, pos:pos + 1] = (h @ self.wk[s]).view(4, 1, 128).half()
        vc[:, pos:pos + 1] = (h @ self.wv[s]).view(4, 1, 128).half()
        keys = kc[:, :pos + 1].float().repeat_interleave(2, dim=0)
        values = vc[:, :pos + 1].float().repeat_interleave(2, dim=0)
        attention = torch.softmax(torch.matmul(q, keys.transpose(1, 2)) / 11.3, dim=-1)
        h = h + torch.matmul(attention, values).reshape(1, 1024) @ self.wo[s]
        n = h * torch.rsqrt((h * h).mean() + 1e-6)
        h = h + (torch.relu(n @ self.w1[s]) * (n @ self.w3[s])) @ self.w2[s]
    return {"logits": (h * torch.rsqrt((h * h).mean() + 1e-6)) @ self.head}
)",
               .description = description,
               .attributes = {{"embed", randomArray({4096, 1024}, 1.0F, random)},
                              {"wq", w(1024, 1024)},
                              {"wk", w(1024, 512)},
                              {"wv", w(1024, 512)},
                              {"wo", w(1024, 1024)},
                              {"w1", w(1024, 3072)},
                              {"w3", w(1024, 3072)},
                              {"w2", w(3072, 1024)},
                              {"head", randomArray({1024, kVocab}, 0.03F, random)}}});
  return folder;
}

struct Fixture {
  std::shared_ptr<platform::Model> decode = [] {
    platform::ModelConfiguration configuration;
    configuration.threadCount = kThreads;
    return platform::Model::load(writeDecodeModel(), configuration);
  }();
  std::unique_ptr<platform::ModelState> state = decode->makeState();
  MultiArray token{{1, 1}, i32};
  MultiArray position{{1}, i32};
  platform::DictionaryFeatureProvider input{{{"input_ids", token}, {"cur_len", position}}};

  MultiArray step(std::int64_t id, std::int64_t at) {
    token.data<std::int32_t>()[0] = static_cast<std::int32_t>(id);
    position.data<std::int32_t>()[0] = static_cast<std::int32_t>(at);
    return *decode->prediction(input, *state).featureValue("logits");
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// Sampling, the step and the logits read back, as a synthesis runs them.
void BM_TokenLoop(benchmark::State& state) {
  auto& f = fixture();
  std::mt19937 random(9);
  const std::vector<float> first =
      rivulet::NeuTtsSynthesizer::floatBuffer(randomArray({kVocab}, 1.0F, random));
  std::int64_t tokens = 0;
  for (auto _ : state) {
    // The end token is out of reach, so the loop runs to the context bound.
    const auto generated = rivulet::NeuTtsSynthesizer::generate(
        first, kPromptLength, -1, C::topK, C::temperature, 7, [&](std::int64_t id, std::int64_t at) {
          return rivulet::NeuTtsSynthesizer::floatBuffer(f.step(id, at));
        });
    tokens += static_cast<std::int64_t>(generated.size());
  }
  state.counters["ms_per_token"] = benchmark::Counter(
      static_cast<double>(tokens) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TokenLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The decode model's calls alone on the same positions.
void BM_DecodeCallsAlone(benchmark::State& state) {
  auto& f = fixture();
  std::int64_t tokens = 0;
  for (auto _ : state) {
    for (std::int64_t at = kPromptLength; at < C::maxContext - 1; ++at)
      benchmark::DoNotOptimize(f.step(at % 4096, at));
    tokens += kTokens;
  }
  state.counters["ms_per_token"] = benchmark::Counter(
      static_cast<double>(tokens) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeCallsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

QUEDRA_BENCHMARK_MAIN()

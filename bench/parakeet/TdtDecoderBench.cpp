// Decoding overhead outside the models: the greedy token-and-duration loop against a
// decoder and joint that answer instantly from preallocated arrays. Target: at least
// 100 000 encoder frames per second on one core (an hour of speech is about 45 000).
#include <benchmark/benchmark.h>

#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "platform/ml/Model.hpp"

namespace {

namespace names = rivulet::ParakeetFeatureNames;
using platform::MultiArray;
using platform::MultiArrayDataType;

constexpr std::int64_t kBlank = 8192;
constexpr std::int64_t kFrames = 188;  // one 15 s window

// A model that answers from arrays it owns, without allocating.
class InstantModel : public platform::Model {
 public:
  const platform::ModelDescription& modelDescription() const override { return description_; }
  const platform::ModelConfiguration& configuration() const override { return configuration_; }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState&) override {
    return prediction(input);
  }
  using platform::Model::prediction;
  std::unique_ptr<platform::ModelState> makeState() override { return nullptr; }

 private:
  platform::ModelDescription description_;
  platform::ModelConfiguration configuration_;
};

// Answers from the frame index the encoder output carries in element 0: a token with a
// one-frame duration on every third frame, a blank of one or two frames elsewhere (about
// the token rate of fast speech).
class InstantJoint final : public InstantModel {
 public:
  InstantJoint()
      : token_({1, 1, 1}, MultiArrayDataType::int32),
        probability_({1, 1, 1}, MultiArrayDataType::float32),
        duration_({1, 1, 1}, MultiArrayDataType::int32) {
    probability_.data<float>()[0] = 0.9f;
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    const auto frame = static_cast<std::int64_t>(input.featureValue(names::encoderStep)->data<float>()[0]);
    const bool speaks = frame % 3 == 0;
    token_.data<std::int32_t>()[0] = static_cast<std::int32_t>(speaks ? 100 + frame % 50 : kBlank);
    duration_.data<std::int32_t>()[0] = speaks ? 1 : static_cast<std::int32_t>(1 + frame % 2);
    return platform::DictionaryFeatureProvider(
        {{names::tokenId, token_}, {names::tokenProb, probability_}, {names::duration, duration_}});
  }

 private:
  MultiArray token_, probability_, duration_;
};

class InstantDecoder final : public InstantModel {
 public:
  InstantDecoder()
      : decoder_({1, 640, 1}, MultiArrayDataType::float32),
        hidden_({2, 1, 640}, MultiArrayDataType::float32),
        cell_({2, 1, 640}, MultiArrayDataType::float32) {}
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider&) override {
    return platform::DictionaryFeatureProvider(
        {{names::decoder, decoder_}, {names::hiddenOut, hidden_}, {names::cellOut, cell_}});
  }

 private:
  MultiArray decoder_, hidden_, cell_;
};

void decodeWindows(benchmark::State& state) {
  MultiArray encoder({1, 1024, kFrames}, MultiArrayDataType::float32);
  for (std::int64_t t = 0; t < kFrames; ++t) encoder.setValue({0, 0, t}, static_cast<double>(t));
  InstantJoint joint;
  InstantDecoder decoderModel;
  rivulet::ASRConfig config;
  config.tdtConfig.maxTokensPerChunk = 1000;
  rivulet::TdtDecoderV3 decoder(config);
  rivulet::TdtDecoderState decoderState(2);
  std::int64_t tokens = 0;
  for (auto _ : state) {
    const rivulet::TdtHypothesis hypothesis = decoder.decodeWithTimings(
        encoder, kFrames, kFrames, decoderModel, joint, decoderState, {.initialTimeIndexOverride = 0});
    tokens += static_cast<std::int64_t>(hypothesis.ySequence.size());
    benchmark::DoNotOptimize(hypothesis);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["tokens_per_window"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetLabel("items = encoder frames");
}
BENCHMARK(decodeWindows)->Unit(benchmark::kMicrosecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN()

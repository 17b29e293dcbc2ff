// The NeuTTS language model's decode step on our own kernels: token embedding, per layer
// RMS norm, grouped-query attention with rotary positions (rotate-half) over a cache kept in
// half precision and appended in place, and a gated (SiLU) feed-forward, then the final norm
// and the vocabulary's logits. The network the converter's decode model computes, so a
// synthesis may run either. Linear layers in float32, or in int8 with each step's
// activations quantized over their own range.
//
// NeuTtsBackbone holds the weights, immutable and shared; a NeuTtsBackboneStep holds one
// synthesis's cache and buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBackboneWeights.hpp"
#include "platform/ml/PieceStages.hpp"
#include "platform/ml/StepKeyValueCache.hpp"
#include "platform/ml/StepLinear.hpp"

namespace rivulet {

class NeuTtsBackbone {
 public:
  struct Layer {
    std::vector<float> inputNorm, postNorm;
    platform::StepLinear qkv;  // queries, keys and values in one
    platform::StepLinear o;
    platform::StepLinear gateUp;  // gate and up in one
    platform::StepLinear down;
  };

  // Throws NeuTtsError(missingOutput) for weights whose sizes do not fit the geometry.
  NeuTtsBackbone(const NeuTtsBackboneWeights& weights, platform::StepPrecision precision);

  const NeuTtsBackboneGeometry& geometry() const { return geometry_; }
  const std::vector<float>& embed() const { return embed_; }
  const std::vector<float>& norm() const { return norm_; }
  const platform::StepLinear& head() const { return head_; }
  const Layer& layer(std::int64_t index) const { return *layers_[static_cast<std::size_t>(index)]; }
  std::vector<double> inverseFrequencies() const;

 private:
  NeuTtsBackboneGeometry geometry_;
  std::vector<float> embed_;
  std::vector<float> norm_;
  platform::StepLinear head_;
  std::vector<std::shared_ptr<const Layer>> layers_;
};

class NeuTtsBackboneStep {
 public:
  // Its cache sized for the backbone's context, every position zero; steps run on `threads`
  // operator threads.
  NeuTtsBackboneStep(std::shared_ptr<const NeuTtsBackbone> backbone, int threads);

  // Positions [0, length) from a prefill's caches: layers × key-value heads × context × head
  // size values each, keys after rotation.
  void seed(std::span<const float> keys, std::span<const float> values, std::int64_t length);

  // Runs `token` at `position` (below the context), keeping its keys and values, and returns
  // the next token's logits (valid until the next call).
  std::span<const float> run(std::int64_t token, std::int64_t position);

 private:
  std::shared_ptr<const NeuTtsBackbone> backbone_;
  int threads_;
  platform::StepKeyValueCache cache_;
  std::vector<double> inverseFrequencies_;
  // What each operator thread keeps of its own: a linear layer's input as it reads it.
  struct Slot {
    std::vector<float> normed, gated;
    platform::StepLinear::Input input;
  };

  std::vector<float> x_, qkv_, attended_, gateUp_, logits_;
  std::vector<float> cosines_, sines_;  // the position's rotary angles
  std::vector<Slot> slots_;             // one per operator thread
  platform::PieceStages stages_;
};

}  // namespace rivulet

/*
 * Runs a decoder transformer one token at a time on the CPU. NeuTtsBackbone checks the weights and
 * builds the read-only layers; NeuTtsBackboneStep holds the key/value cache and the working
 * buffers, which run overwrites on every call. seed can fill the cache from an earlier pass, and
 * run then carries one token's embedding through each layer's attention and gated feed-forward to
 * the logits. The threads share the buffers and move through numbered stages, while each keeps its
 * normalized input in its own slot.
 */
#include "Rivulet/tts/neutts/NeuTtsBackbone.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "platform/ml/StepThreads.hpp"

namespace rivulet {
namespace {

// A layer's stages in a step: q, k and v; attention; o; gate and up; down.
constexpr std::int64_t kLayerStages = 5;

using platform::StepLinear;
using platform::StepPrecision;

// StepLinear gets bare pointers with row and column counts, so a wrong length has to be caught
// before one is built.
void checkSize(const std::vector<float>& values, std::int64_t expected, const char* what) {
  if (static_cast<std::int64_t>(values.size()) != expected)
    throw NeuTtsError::missingOutput(std::string("backbone weights ") + what);
}

// The rows of several layers one after another, as one layer: one pass over the operator
// threads instead of one per layer.
StepLinear joined(std::initializer_list<const std::vector<float>*> weights,
                  std::initializer_list<const std::vector<float>*> biases, std::int64_t inputs,
                  StepPrecision precision) {
  std::vector<float> rows, bias;
  for (const auto* part : weights) rows.insert(rows.end(), part->begin(), part->end());
  for (const auto* part : biases) bias.insert(bias.end(), part->begin(), part->end());
  // Every part has `inputs` columns, so the row count follows from the total. With hidden 8 and a
  // kv of 4, q, k and v give 8 + 4 + 4 = 16 rows.
  const auto outputs = static_cast<std::int64_t>(rows.size()) / inputs;
  return StepLinear(rows.data(), bias.empty() ? nullptr : bias.data(), outputs, inputs, precision);
}

std::shared_ptr<const NeuTtsBackbone::Layer> layerOf(const NeuTtsLayerWeights& w,
                                                     const NeuTtsBackboneGeometry& g,
                                                     StepPrecision precision) {
  const std::int64_t kv = g.keyValueHeads * g.headSize();
  checkSize(w.inputNorm, g.hidden, "input norm");
  checkSize(w.postNorm, g.hidden, "post norm");
  checkSize(w.q, g.hidden * g.hidden, "q");
  checkSize(w.qBias, g.hidden, "q bias");
  checkSize(w.k, kv * g.hidden, "k");
  checkSize(w.kBias, kv, "k bias");
  checkSize(w.v, kv * g.hidden, "v");
  checkSize(w.vBias, kv, "v bias");
  checkSize(w.o, g.hidden * g.hidden, "o");
  checkSize(w.gate, g.intermediate * g.hidden, "gate");
  checkSize(w.up, g.intermediate * g.hidden, "up");
  checkSize(w.down, g.hidden * g.intermediate, "down");
  auto layer = std::make_shared<NeuTtsBackbone::Layer>();
  layer->inputNorm = w.inputNorm;
  layer->postNorm = w.postNorm;
  // The order q, k, v fixes where run finds each part in the output: queries at 0, keys at hidden,
  // values at hidden + kv. Changing it here means changing the offsets there.
  layer->qkv = joined({&w.q, &w.k, &w.v}, {&w.qBias, &w.kBias, &w.vBias}, g.hidden, precision);
  layer->o = StepLinear(w.o.data(), nullptr, g.hidden, g.hidden, precision);
  // The gate comes first, so run reads it from 0 and the matching up value from `intermediate`
  // onwards.
  layer->gateUp = joined({&w.gate, &w.up}, {}, g.hidden, precision);
  layer->down = StepLinear(w.down.data(), nullptr, g.hidden, g.intermediate, precision);
  return layer;
}

// x · rsqrt(mean(x²) + eps) · weight.
void rmsNorm(const float* x, const float* weight, float* out, std::int64_t count, float eps) {
  float squares = 0;
  for (std::int64_t i = 0; i < count; ++i) squares += x[i] * x[i];
  // eps keeps the root above zero, so an all-zero input gives zeros instead of a division by zero.
  const float inverse = 1.0F / std::sqrt(squares / static_cast<float>(count) + eps);
  for (std::int64_t i = 0; i < count; ++i) out[i] = x[i] * inverse * weight[i];
}

// Each head's halves turned by the position's angles: x · cos + (−second, first) · sin.
void rotate(float* heads, std::int64_t count, std::int64_t size, const std::vector<float>& cosines,
            const std::vector<float>& sines) {
  const std::int64_t half = size / 2;
  for (std::int64_t head = 0; head < count; ++head) {
    float* x = heads + head * size;
    for (std::int64_t i = 0; i < half; ++i) {
      // Value i pairs with i + half, not with its neighbour: for size 4 the pairs are (0, 2) and
      // (1, 3). Both are read before either is written, because the turn is done in place.
      const float first = x[i];
      const float second = x[i + half];
      const auto c = cosines[static_cast<std::size_t>(i)];
      const auto s = sines[static_cast<std::size_t>(i)];
      x[i] = first * c + -second * s;
      x[i + half] = second * c + first * s;
    }
  }
}

}  // namespace

NeuTtsBackbone::NeuTtsBackbone(const NeuTtsBackboneWeights& weights, StepPrecision precision)
    : geometry_(weights.geometry), embed_(weights.embed), norm_(weights.norm) {
  const NeuTtsBackboneGeometry& g = geometry_;
  // The divisibility rules carry the later arithmetic: hidden splits evenly into heads, each
  // key/value head serves a whole number of query heads, and an even head size lets rotate split a
  // head in two.
  if (g.vocab < 1 || g.hidden < 1 || g.layers < 1 || g.heads < 1 || g.keyValueHeads < 1 ||
      g.intermediate < 1 || g.hidden % g.heads != 0 || g.heads % g.keyValueHeads != 0 ||
      g.headSize() % 2 != 0 || static_cast<std::int64_t>(weights.layers.size()) != g.layers)
    throw NeuTtsError::missingOutput("backbone geometry");
  checkSize(weights.embed, g.vocab * g.hidden, "embed");
  checkSize(weights.norm, g.hidden, "norm");
  checkSize(weights.head, g.vocab * g.hidden, "head");
  head_ = StepLinear(weights.head.data(), nullptr, g.vocab, g.hidden, precision);
  // Layers that point to the same weights share one built Layer, so its matrices are prepared and
  // held once. The map lives only during construction.
  std::map<const NeuTtsLayerWeights*, std::shared_ptr<const Layer>> built;
  for (const auto& layer : weights.layers) {
    if (!layer) throw NeuTtsError::missingOutput("backbone weights layer");
    auto& made = built[layer.get()];
    if (!made) made = layerOf(*layer, g, precision);
    layers_.push_back(made);
  }
}

// One frequency per rotated pair, falling from 1. With head size 4 and theta 10000 they are 1 and
// 0.01.
std::vector<double> NeuTtsBackbone::inverseFrequencies() const {
  const std::int64_t half = geometry_.headSize() / 2;
  std::vector<double> inverse(static_cast<std::size_t>(half));
  for (std::int64_t i = 0; i < half; ++i)
    inverse[static_cast<std::size_t>(i)] =
        1.0 /
        std::pow(geometry_.theta, static_cast<double>(i) * 2.0 / static_cast<double>(geometry_.headSize()));
  return inverse;
}

// The initializers read `backbone_`, since the parameter has already been moved from. At least one
// slot exists even for a thread count of zero or less, and the stage count is five per layer plus
// one for the logits, so 2 layers make 11.
NeuTtsBackboneStep::NeuTtsBackboneStep(std::shared_ptr<const NeuTtsBackbone> backbone, int threads)
    : backbone_(std::move(backbone)),
      threads_(threads),
      cache_({.layers = backbone_->geometry().layers,
              .heads = backbone_->geometry().heads,
              .keyValueHeads = backbone_->geometry().keyValueHeads,
              .headSize = backbone_->geometry().headSize(),
              .context = backbone_->geometry().context}),
      inverseFrequencies_(backbone_->inverseFrequencies()),
      slots_(static_cast<std::size_t>(std::max(threads, 1))),
      stages_(backbone_->geometry().layers * kLayerStages + 1) {
  const NeuTtsBackboneGeometry& g = backbone_->geometry();
  const auto hidden = static_cast<std::size_t>(g.hidden);
  x_.resize(hidden);
  qkv_.resize(static_cast<std::size_t>(g.hidden + 2 * g.keyValueHeads * g.headSize()));
  attended_.resize(hidden);
  gateUp_.resize(static_cast<std::size_t>(2 * g.intermediate));
  logits_.resize(static_cast<std::size_t>(g.vocab));
  for (Slot& slot : slots_) {
    slot.normed.resize(hidden);
    slot.gated.resize(static_cast<std::size_t>(g.intermediate));
  }
  cosines_.resize(inverseFrequencies_.size());
  sines_.resize(inverseFrequencies_.size());
}

// Both spans hold whole layers one after another, each sized for the full context whatever
// `length` is; only `length` itself may be shorter, down to 0.
void NeuTtsBackboneStep::seed(std::span<const float> keys, std::span<const float> values,
                              std::int64_t length) {
  const NeuTtsBackboneGeometry& g = backbone_->geometry();
  const std::int64_t layerValues = g.keyValueHeads * g.context * g.headSize();
  if (static_cast<std::int64_t>(keys.size()) != g.layers * layerValues ||
      static_cast<std::int64_t>(values.size()) != g.layers * layerValues || length < 0 || length > g.context)
    throw NeuTtsError::missingOutput("logits_last/kv_k/kv_v");
  for (std::int64_t layer = 0; layer < g.layers; ++layer)
    cache_.seed(layer, keys.data() + layer * layerValues, values.data() + layer * layerValues, length);
}

std::span<const float> NeuTtsBackboneStep::run(std::int64_t token, std::int64_t position) {
  const NeuTtsBackbone& backbone = *backbone_;
  const NeuTtsBackboneGeometry& g = backbone.geometry();
  // Positions run from 0 to context - 1, the room the cache was built with, so a full context
  // throws here before anything is changed.
  if (position < 0 || position >= g.context) throw NeuTtsError::missingOutput("position");
  const platform::StepThreads threads(threads_);
  // An id outside the vocabulary is moved to the nearest end, so -1 reads row 0 and the embedding
  // copy stays in bounds.
  const std::int64_t id = std::clamp<std::int64_t>(token, 0, g.vocab - 1);
  std::copy_n(backbone.embed().begin() + id * g.hidden, g.hidden, x_.begin());

  // The angles in double, as the converter's rotary table.
  const std::int64_t half = g.headSize() / 2;
  for (std::int64_t i = 0; i < half; ++i) {
    const double angle = static_cast<double>(position) * inverseFrequencies_[static_cast<std::size_t>(i)];
    cosines_[static_cast<std::size_t>(i)] = static_cast<float>(std::cos(angle));
    sines_[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(angle));
  }

  // One parallel region for the whole step, its stages apart by waits for their pieces: a fork
  // and join per stage left the operator threads waiting most of a step.
  float* queries = qkv_.data();
  float* keys = queries + g.hidden;
  float* values = keys + g.keyValueHeads * g.headSize();
  // The number of query heads that share one key/value head: 8 heads over 2 key/value heads make
  // groups of 4.
  const std::int64_t group = g.heads / g.keyValueHeads;
  const std::int64_t size = g.headSize();
  stages_.runOnThreads(static_cast<std::int64_t>(slots_.size()), [&](std::int64_t thread) {
    Slot& slot = slots_[static_cast<std::size_t>(thread)];
    // Each thread counts the stages for itself, so all threads must pass through the same stages
    // in the same order for the numbers to agree.
    std::int64_t stage = 0;
    for (std::int64_t index = 0; index < g.layers; ++index) {
      const NeuTtsBackbone::Layer& layer = backbone.layer(index);
      // The pieces read `slot.input`, which belongs to one thread, so each thread that works on
      // pieces needs its own prepared copy. The product goes to the shared `qkv_`, which the next
      // stage reads only once it is complete.
      stages_.run(
          stage++, layer.qkv.pieces(),
          [&] {
            rmsNorm(x_.data(), layer.inputNorm.data(), slot.normed.data(), g.hidden, g.eps);
            layer.qkv.prepare(slot.normed.data(), slot.input);
          },
          [&](std::int64_t piece) {
            layer.qkv.applyPiece(slot.input, slot.normed.data(), piece, qkv_.data());
          });
      // One piece is one key/value head with its query group, and each writes its own part of
      // `qkv_` and `attended_`. Key and query are rotated before use, and the key and value are
      // appended before attending so that the token can also attend to itself.
      stages_.run(
          stage++, g.keyValueHeads, [] {},
          [&](std::int64_t head) {
            float* headQueries = queries + head * group * size;
            float* headKeys = keys + head * size;
            rotate(headQueries, group, size, cosines_, sines_);
            rotate(headKeys, 1, size, cosines_, sines_);
            cache_.appendHead(index, head, position, headKeys, values + head * size);
            cache_.attendHead(index, head, headQueries, position, attended_.data() + head * group * size);
          });
      stages_.run(
          stage++, layer.o.pieces(), [&] { layer.o.prepare(attended_.data(), slot.input); },
          [&](std::int64_t piece) {
            // `x_` is passed for both of the last arguments: the projection is added onto the
            // running hidden state in place, as the residual connection. The norm of the next
            // stage reads this sum.
            layer.o.applyPiece(slot.input, attended_.data(), piece, x_.data(), x_.data());
          });
      stages_.run(
          stage++, layer.gateUp.pieces(),
          [&] {
            rmsNorm(x_.data(), layer.postNorm.data(), slot.normed.data(), g.hidden, g.eps);
            layer.gateUp.prepare(slot.normed.data(), slot.input);
          },
          [&](std::int64_t piece) {
            layer.gateUp.applyPiece(slot.input, slot.normed.data(), piece, gateUp_.data());
          });
      stages_.run(
          stage++, layer.down.pieces(),
          [&] {
            // The gate passes through SiLU, gate · sigmoid(gate), and scales the up value: gate 2
            // and up 0.5 give about 1.76 · 0.5 = 0.88. For a strongly negative gate the
            // exponential may overflow to infinity, and the quotient then goes to zero.
            for (std::int64_t i = 0; i < g.intermediate; ++i) {
              const float gate = gateUp_[static_cast<std::size_t>(i)];
              slot.gated[static_cast<std::size_t>(i)] =
                  gate / (1.0F + std::exp(-gate)) * gateUp_[static_cast<std::size_t>(g.intermediate + i)];
            }
            layer.down.prepare(slot.gated.data(), slot.input);
          },
          [&](std::int64_t piece) {
            layer.down.applyPiece(slot.input, slot.gated.data(), piece, x_.data(), x_.data());
          });
    }
    const StepLinear& head = backbone.head();
    // After the loop `stage` equals five times the layer count, which is the one extra stage
    // reserved in the constructor.
    stages_.run(
        stage, head.pieces(),
        [&] {
          rmsNorm(x_.data(), backbone.norm().data(), slot.normed.data(), g.hidden, g.eps);
          head.prepare(slot.normed.data(), slot.input);
        },
        [&](std::int64_t piece) { head.applyPiece(slot.input, slot.normed.data(), piece, logits_.data()); });
  });
  // The span refers to this object's own buffer, so the next run overwrites it; a caller that
  // needs the logits longer has to copy them.
  return logits_;
}

}  // namespace rivulet

/*
 * Keeps each layer's attention keys and values as half floats in buffers sized once, and computes
 * one position's attention directly over them. Writes go through seed or append, which place each
 * number by keyAt and valueAt; attendHead then hands the same memory to the tile and block
 * products. A position must be written before it is attended, since the attended range includes
 * it.
 */
#include "platform/ml/StepKeyValueCache.hpp"

#include <ATen/Parallel.h>
#include <c10/util/Half.h>

#include <cmath>
#include <stdexcept>

#include "platform/ml/Float16.hpp"
#include "platform/ml/detail/CacheTileProducts.hpp"
#include "platform/ml/detail/SoftmaxKernels.hpp"

namespace platform {
namespace {

std::uint16_t halfOf(float value) { return Float16::fromFloat(value).bits; }

const c10::Half* asHalves(const std::uint16_t* bits) { return reinterpret_cast<const c10::Half*>(bits); }

}  // namespace

StepKeyValueCache::StepKeyValueCache(const StepAttentionShape& shape) : shape_(shape) {
  // The test on keyValueHeads comes before the remainder, so a zero throws instead of dividing by
  // zero.
  if (shape.layers < 1 || shape.heads < 1 || shape.keyValueHeads < 1 || shape.headSize < 1 ||
      shape.context < 1 || shape.heads % shape.keyValueHeads != 0)
    throw std::invalid_argument("StepKeyValueCache: unusable shape");
  // Rounded up, so a context ending inside a tile still has storage for that whole tile.
  tiles_ = (shape.context + detail::kKeyTilePositions - 1) / detail::kKeyTilePositions;
  blocks_ = (shape.headSize + detail::kValueBlockWidth - 1) / detail::kValueBlockWidth;
  const std::int64_t heads = shape.layers * shape.keyValueHeads;
  keys_.assign(static_cast<std::size_t>(heads * tiles_ * detail::kKeyTilePositions * shape.headSize), 0);
  values_.assign(static_cast<std::size_t>(heads * blocks_ * detail::kValueBlockWidth * shape.context), 0);
  scores_.assign(static_cast<std::size_t>(2 * shape.heads * tiles_ * detail::kKeyTilePositions), 0.0F);
}

std::uint16_t* StepKeyValueCache::keysOf(std::int64_t layer, std::int64_t head) {
  return keys_.data() +
         (layer * shape_.keyValueHeads + head) * tiles_ * detail::kKeyTilePositions * shape_.headSize;
}

std::uint16_t* StepKeyValueCache::valuesOf(std::int64_t layer, std::int64_t head) {
  return values_.data() +
         (layer * shape_.keyValueHeads + head) * blocks_ * detail::kValueBlockWidth * shape_.context;
}

// Within a tile, the positions of one dimension lie side by side. With 16 positions a tile and
// headSize 64, position 18, dimension 3 gives (1 * 64 + 3) * 16 + 2 = 1074.
std::int64_t StepKeyValueCache::keyAt(std::int64_t position, std::int64_t dimension) const {
  return (position / detail::kKeyTilePositions * shape_.headSize + dimension) * detail::kKeyTilePositions +
         position % detail::kKeyTilePositions;
}

// A block holds a few dimensions for the whole context, position after position. With blocks 16
// wide and context 100, position 5, dimension 20 gives (1 * 100 + 5) * 16 + 4 = 1684. Position
// must stay below context, or the index runs into the next block.
std::int64_t StepKeyValueCache::valueAt(std::int64_t position, std::int64_t dimension) const {
  return (dimension / detail::kValueBlockWidth * shape_.context + position) * detail::kValueBlockWidth +
         dimension % detail::kValueBlockWidth;
}

void StepKeyValueCache::seed(std::int64_t layer, const float* keys, const float* values,
                             std::int64_t length) {
  for (std::int64_t head = 0; head < shape_.keyValueHeads; ++head) {
    // Source heads are spaced by the full context even when length is shorter; cached positions
    // from length on keep what they held.
    const float* headKeys = keys + head * shape_.context * shape_.headSize;
    const float* headValues = values + head * shape_.context * shape_.headSize;
    std::uint16_t* keyTiles = keysOf(layer, head);
    std::uint16_t* valueBlocks = valuesOf(layer, head);
    for (std::int64_t position = 0; position < length; ++position)
      for (std::int64_t d = 0; d < shape_.headSize; ++d) {
        keyTiles[keyAt(position, d)] = halfOf(headKeys[position * shape_.headSize + d]);
        valueBlocks[valueAt(position, d)] = halfOf(headValues[position * shape_.headSize + d]);
      }
  }
}

void StepKeyValueCache::appendHead(std::int64_t layer, std::int64_t head, std::int64_t position,
                                   const float* keys, const float* values) {
  std::uint16_t* keyTiles = keysOf(layer, head);
  std::uint16_t* valueBlocks = valuesOf(layer, head);
  for (std::int64_t d = 0; d < shape_.headSize; ++d) {
    keyTiles[keyAt(position, d)] = halfOf(keys[d]);
    valueBlocks[valueAt(position, d)] = halfOf(values[d]);
  }
}

void StepKeyValueCache::append(std::int64_t layer, std::int64_t position, const float* keys,
                               const float* values) {
  for (std::int64_t head = 0; head < shape_.keyValueHeads; ++head)
    appendHead(layer, head, position, keys + head * shape_.headSize, values + head * shape_.headSize);
}

void StepKeyValueCache::attendHead(std::int64_t layer, std::int64_t head, const float* queries,
                                   std::int64_t position, float* context) {
  const std::int64_t group = shape_.heads / shape_.keyValueHeads;
  const std::int64_t columns = position + 1;
  const std::int64_t stride = tiles_ * detail::kKeyTilePositions;
  const float root = std::sqrt(static_cast<float>(shape_.headSize));
  // Each key-value head has its own scratch, group rows of scores and then group rows of weights.
  // It is not split by layer, so two calls for the same head must not overlap, even on different
  // layers.
  float* scores = scores_.data() + head * group * 2 * stride;
  float* weights = scores + group * stride;
  // Whole tiles: the scores past the position are written, never read.
  detail::scoresOverKeyTiles(queries, group, shape_.headSize, asHalves(keysOf(layer, head)),
                             (columns + detail::kKeyTilePositions - 1) / detail::kKeyTilePositions, scores,
                             stride);
  for (std::int64_t row = 0; row < group; ++row) {
    float* rowScores = scores + row * stride;
    for (std::int64_t c = 0; c < columns; ++c) rowScores[c] /= root;
    // Weights are packed at columns per row, not at the scores' stride, which is the spacing
    // passed to the product below.
    detail::softmaxRows(rowScores, weights + row * columns, 1, columns);
  }
  detail::contextOverValueBlocks(weights, group, columns, columns, asHalves(valuesOf(layer, head)),
                                 shape_.context, shape_.headSize, context);
}

void StepKeyValueCache::attend(std::int64_t layer, const float* queries, std::int64_t position,
                               float* context) {
  // Floats per key-value head in queries and context: 8 heads over 2 key-value heads of size 64
  // give 256, so key-value head 1 starts at query head 4.
  const std::int64_t span = shape_.heads / shape_.keyValueHeads * shape_.headSize;
  at::parallel_for(0, shape_.keyValueHeads, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t head = begin; head < end; ++head)
      attendHead(layer, head, queries + head * span, position, context + head * span);
  });
}

}  // namespace platform

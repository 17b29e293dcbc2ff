#include "platform/ml/StepKeyValueCache.hpp"

#include <ATen/Parallel.h>
#include <c10/util/Half.h>

#include <cmath>
#include <stdexcept>

#include "platform/ml/Float16.hpp"
#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/SoftmaxKernels.hpp"

namespace platform {
namespace {

std::uint16_t halfOf(float value) { return Float16::fromFloat(value).bits; }

const c10::Half* asHalves(const std::uint16_t* bits) { return reinterpret_cast<const c10::Half*>(bits); }

}  // namespace

StepKeyValueCache::StepKeyValueCache(const StepAttentionShape& shape) : shape_(shape) {
  if (shape.layers < 1 || shape.heads < 1 || shape.keyValueHeads < 1 || shape.headSize < 1 ||
      shape.context < 1 || shape.heads % shape.keyValueHeads != 0)
    throw std::invalid_argument("StepKeyValueCache: unusable shape");
  const auto values =
      static_cast<std::size_t>(shape.layers * shape.keyValueHeads * shape.headSize * shape.context);
  keys_.assign(values, 0);
  values_.assign(values, 0);
  scores_.assign(static_cast<std::size_t>(2 * shape.heads * shape.context), 0.0F);
}

std::uint16_t* StepKeyValueCache::keysOf(std::int64_t layer, std::int64_t head) {
  return keys_.data() + (layer * shape_.keyValueHeads + head) * shape_.headSize * shape_.context;
}

std::uint16_t* StepKeyValueCache::valuesOf(std::int64_t layer, std::int64_t head) {
  return values_.data() + (layer * shape_.keyValueHeads + head) * shape_.headSize * shape_.context;
}

void StepKeyValueCache::seed(std::int64_t layer, const float* keys, const float* values,
                             std::int64_t length) {
  for (std::int64_t head = 0; head < shape_.keyValueHeads; ++head) {
    const float* headKeys = keys + head * shape_.context * shape_.headSize;
    const float* headValues = values + head * shape_.context * shape_.headSize;
    std::uint16_t* keyColumns = keysOf(layer, head);
    std::uint16_t* valueRows = valuesOf(layer, head);
    for (std::int64_t position = 0; position < length; ++position)
      for (std::int64_t d = 0; d < shape_.headSize; ++d) {
        keyColumns[d * shape_.context + position] = halfOf(headKeys[position * shape_.headSize + d]);
        valueRows[position * shape_.headSize + d] = halfOf(headValues[position * shape_.headSize + d]);
      }
  }
}

void StepKeyValueCache::appendHead(std::int64_t layer, std::int64_t head, std::int64_t position,
                                   const float* keys, const float* values) {
  std::uint16_t* keyColumns = keysOf(layer, head);
  std::uint16_t* valueRow = valuesOf(layer, head) + position * shape_.headSize;
  for (std::int64_t d = 0; d < shape_.headSize; ++d) {
    keyColumns[d * shape_.context + position] = halfOf(keys[d]);
    valueRow[d] = halfOf(values[d]);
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
  const float root = std::sqrt(static_cast<float>(shape_.headSize));
  float* scores = scores_.data() + head * group * 2 * shape_.context;
  float* weights = scores + group * shape_.context;
  detail::rowsTimesColumns(queries, asHalves(keysOf(layer, head)), scores, group, shape_.headSize,
                           shape_.context, 0, columns);
  for (std::int64_t row = 0; row < group; ++row) {
    float* rowScores = scores + row * shape_.context;
    for (std::int64_t c = 0; c < columns; ++c) rowScores[c] /= root;
    detail::softmaxRows(rowScores, weights + row * columns, 1, columns);
  }
  detail::rowsTimesColumns(weights, asHalves(valuesOf(layer, head)), context, group, columns, shape_.headSize,
                           0, shape_.headSize);
}

void StepKeyValueCache::attend(std::int64_t layer, const float* queries, std::int64_t position,
                               float* context) {
  const std::int64_t span = shape_.heads / shape_.keyValueHeads * shape_.headSize;
  at::parallel_for(0, shape_.keyValueHeads, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t head = begin; head < end; ++head)
      attendHead(layer, head, queries + head * span, position, context + head * span);
  });
}

}  // namespace platform

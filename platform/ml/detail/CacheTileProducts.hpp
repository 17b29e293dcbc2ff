// The two products of a decoding step's attention over a half-precision cache laid out in the
// order they read it. Keys transposed whole (each dimension a row over every position) made a
// head's scores read a stretch of each of its 128 rows in turn, and values one row per
// position made each pass of the context take a few values of every row: both came from
// memory at a fraction of the rate of one stream. Here keys lie in tiles of a few positions,
// each tile every dimension of them, and values in blocks of a few dimensions, each block
// every position of them: each product reads one stretch from start to end.
#pragma once

#include <c10/util/Half.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Positions of a key tile: `size` rows of this many values, position by position.
constexpr std::int64_t kKeyTilePositions = 16;
// Dimensions of a value block: one row of this many values per position, the dimensions past
// the head's size zero.
constexpr std::int64_t kValueBlockWidth = 32;

// For each of `rows` queries (`size` values each, one after another) its products with the
// positions of `tiles` key tiles into scores[row · stride + position], every position of each
// tile (stride at least tiles · kKeyTilePositions). Each score a fused multiply-add per
// dimension from zero, in dimension order: the same bits on every vector width.
void scoresOverKeyTiles(const float* queries, std::int64_t rows, std::int64_t size, const c10::Half* keys,
                        std::int64_t tiles, float* scores, std::int64_t stride, Lanes lanes = widestLanes());

// For each of `rows` weight rows (weights[row · stride + position]) the sum over positions [0,
// columns) of its weights times their values, from value blocks of `length` positions each,
// into context[row · size + dimension]. Each value a fused multiply-add per position from
// zero, in position order: the same bits on every vector width.
void contextOverValueBlocks(const float* weights, std::int64_t rows, std::int64_t stride,
                            std::int64_t columns, const c10::Half* values, std::int64_t length,
                            std::int64_t size, float* context, Lanes lanes = widestLanes());

}  // namespace platform::detail

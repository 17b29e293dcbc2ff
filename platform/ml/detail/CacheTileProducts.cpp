/*
 * Computes attention scores from half-precision keys and context vectors from half-precision
 * values, with queries, weights and results in float32. Both entry points pick a path by `lanes`.
 * A vector path enters a function compiled for its instruction set, loops over tiles or blocks
 * there, and hands each group of rows to a recursive template that turns the row count into a
 * constant for registerBlockedProduct; the remaining path is a plain scalar loop. Scores and
 * weights share one layout, row · stride + position, so the array the first product fills can
 * serve as the second's input. No state outlives a call.
 */
#include "platform/ml/detail/CacheTileProducts.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ml/detail/LaneVectors.hpp"
#include "platform/ml/detail/RegisterBlockedProduct.hpp"

namespace platform::detail {
namespace {

// `rows` (1 to Rows) queries times one key tile's positions.
template <typename Vectors, int Rows>
void tileScoresOf(std::int64_t rows, const float* queries, std::int64_t size, const c10::Half* tile,
                  float* scores, std::int64_t stride) {
  // Ends the recursion: at zero rows the body is empty, so no kernel with zero or negative rows is
  // instantiated.
  if constexpr (Rows > 0) {
    if (rows == Rows)
      return registerBlockedProduct<Vectors, Rows, kKeyTilePositions / Vectors::kLanes>(
          queries, size, tile, kKeyTilePositions, size, scores, stride);
    // Steps the constant down until it equals the runtime count: 3 rows entering at Rows = 8 pass
    // through 7, 6, 5 and 4 before the kernel for 3 runs.
    tileScoresOf<Vectors, Rows - 1>(rows, queries, size, tile, scores, stride);
  }
}

// `rows` (1 to Rows) weight rows times one value block's positions [0, columns) into `out`
// (rows × kValueBlockWidth).
template <typename Vectors, int Rows>
void blockContextOf(std::int64_t rows, const float* weights, std::int64_t stride, std::int64_t columns,
                    const c10::Half* block, float* out) {
  // The same descent from a runtime count to a constant as in tileScoresOf; here the summed length
  // is `columns`, the positions, and not the head's size.
  if constexpr (Rows > 0) {
    if (rows == Rows)
      return registerBlockedProduct<Vectors, Rows, kValueBlockWidth / Vectors::kLanes>(
          weights, stride, block, kValueBlockWidth, columns, out, kValueBlockWidth);
    blockContextOf<Vectors, Rows - 1>(rows, weights, stride, columns, block, out);
  }
}

// Rows a pass takes at most: eight sums in registers beside the loaded values.
template <typename Vectors>
constexpr int kScoreRows = 8 * Vectors::kLanes / kKeyTilePositions;
// A context row is 32 sums wide, twice a score row, so half as many rows fit: 4 with sixteen
// lanes, 2 with eight.
template <typename Vectors>
constexpr int kContextRows = 8 * Vectors::kLanes / kValueBlockWidth;

// Each tile read once: the passes over its rows find it in the first-level cache.
template <typename Vectors>
void scoresInVectors(const float* queries, std::int64_t rows, std::int64_t size, const c10::Half* keys,
                     std::int64_t tiles, float* scores, std::int64_t stride) {
  constexpr int kRows = kScoreRows<Vectors>;
  for (std::int64_t t = 0; t < tiles; ++t) {
    const c10::Half* tile = keys + t * size * kKeyTilePositions;
    // The last pass takes what is left: 20 rows at 8 a pass go as 8, 8 and 4.
    for (std::int64_t r = 0; r < rows; r += kRows)
      tileScoresOf<Vectors, kRows>(std::min<std::int64_t>(kRows, rows - r), queries + r * size, size, tile,
                                   scores + r * stride + t * kKeyTilePositions, stride);
  }
}

// Goes block by block outside and rows inside, so the passes over the rows reuse one block's
// values. `columns` must not exceed `length`, or the products would run on into the next block.
template <typename Vectors>
void contextInVectors(const float* weights, std::int64_t rows, std::int64_t stride, std::int64_t columns,
                      const c10::Half* values, std::int64_t length, std::int64_t size, float* context) {
  constexpr int kRows = kContextRows<Vectors>;
  // The kernel writes full rows of kValueBlockWidth, while a context row has only `size` values;
  // written straight to `context`, the last block's padding would spill into the next row or past
  // the end.
  alignas(64) float sums[kRows * kValueBlockWidth];
  for (std::int64_t first = 0; first < size; first += kValueBlockWidth) {
    // `length`, not `columns`, separates the blocks, so a cache with room for more positions than
    // are in use is still addressed correctly.
    const c10::Half* block = values + first / kValueBlockWidth * length * kValueBlockWidth;
    // With a size of 80 the blocks start at 0, 32 and 64, and the last one copies 16 of its 32
    // sums.
    const std::int64_t width = std::min(kValueBlockWidth, size - first);
    for (std::int64_t r = 0; r < rows; r += kRows) {
      const std::int64_t count = std::min<std::int64_t>(kRows, rows - r);
      blockContextOf<Vectors, kRows>(count, weights + r * stride, stride, columns, block, sums);
      for (std::int64_t row = 0; row < count; ++row)
        std::copy_n(sums + row * kValueBlockWidth, width, context + (r + row) * size + first);
    }
  }
}

// `flatten` pulls the templates into this function, so that their vector code is compiled for the
// target named here. The processor must support that target before this is called.
__attribute__((target("avx512f"), flatten)) void scoresSixteen(const float* queries, std::int64_t rows,
                                                               std::int64_t size, const c10::Half* keys,
                                                               std::int64_t tiles, float* scores,
                                                               std::int64_t stride) {
  scoresInVectors<SixteenLanes>(queries, rows, size, keys, tiles, scores, stride);
}

// F16C is named besides AVX2 and FMA because converting eight half floats is an extension of its
// own; AVX-512F includes the conversion for sixteen.
__attribute__((target("avx2,fma,f16c"), flatten)) void scoresEight(const float* queries, std::int64_t rows,
                                                                   std::int64_t size, const c10::Half* keys,
                                                                   std::int64_t tiles, float* scores,
                                                                   std::int64_t stride) {
  scoresInVectors<EightLanes>(queries, rows, size, keys, tiles, scores, stride);
}

__attribute__((target("avx512f"), flatten)) void contextSixteen(const float* weights, std::int64_t rows,
                                                                std::int64_t stride, std::int64_t columns,
                                                                const c10::Half* values, std::int64_t length,
                                                                std::int64_t size, float* context) {
  contextInVectors<SixteenLanes>(weights, rows, stride, columns, values, length, size, context);
}

__attribute__((target("avx2,fma,f16c"), flatten)) void contextEight(const float* weights, std::int64_t rows,
                                                                    std::int64_t stride, std::int64_t columns,
                                                                    const c10::Half* values,
                                                                    std::int64_t length, std::int64_t size,
                                                                    float* context) {
  contextInVectors<EightLanes>(weights, rows, stride, columns, values, length, size, context);
}

}  // namespace

void scoresOverKeyTiles(const float* queries, std::int64_t rows, std::int64_t size, const c10::Half* keys,
                        std::int64_t tiles, float* scores, std::int64_t stride, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return scoresSixteen(queries, rows, size, keys, tiles, scores, stride);
    case Lanes::eight:
      return scoresEight(queries, rows, size, keys, tiles, scores, stride);
    case Lanes::one:
      break;
  }
  // One lane: the tiled layout is the same, only walked one score at a time.
  for (std::int64_t t = 0; t < tiles; ++t)
    for (std::int64_t r = 0; r < rows; ++r)
      for (std::int64_t p = 0; p < kKeyTilePositions; ++p) {
        float sum = 0.0F;
        // The dimension picks a row of 16 within the tile and the position a place in that row:
        // with size 128, tile 1, dimension 2 and position 3 read keys[(128 + 2) · 16 + 3] =
        // keys[2083]. Keeping the fused operation and this order keeps the bits equal to the
        // vector paths'.
        for (std::int64_t d = 0; d < size; ++d)
          sum = std::fma(queries[r * size + d],
                         static_cast<float>(keys[(t * size + d) * kKeyTilePositions + p]), sum);
        scores[r * stride + t * kKeyTilePositions + p] = sum;
      }
}

void contextOverValueBlocks(const float* weights, std::int64_t rows, std::int64_t stride,
                            std::int64_t columns, const c10::Half* values, std::int64_t length,
                            std::int64_t size, float* context, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return contextSixteen(weights, rows, stride, columns, values, length, size, context);
    case Lanes::eight:
      return contextEight(weights, rows, stride, columns, values, length, size, context);
    case Lanes::one:
      break;
  }
  for (std::int64_t r = 0; r < rows; ++r)
    for (std::int64_t d = 0; d < size; ++d) {
      // Points at the dimension's value for position 0; later positions follow kValueBlockWidth
      // apart. Dimension 37 with a length of 100 starts at 1 · 100 · 32 + 5 = 3205.
      const c10::Half* block =
          values + d / kValueBlockWidth * length * kValueBlockWidth + d % kValueBlockWidth;
      // With no columns the sum stays zero and is still stored, so `context` is overwritten and
      // never added to.
      float sum = 0.0F;
      for (std::int64_t c = 0; c < columns; ++c)
        sum = std::fma(weights[r * stride + c], static_cast<float>(block[c * kValueBlockWidth]), sum);
      context[r * size + d] = sum;
    }
}

}  // namespace platform::detail

// A bank of filters over one channel of samples, each output the largest magnitude of three
// adjacent filter outputs: a segmentation model's band-pass filters, then their absolute
// values pooled by threes. The tensor library wrote the whole convolution (164 MB for 32
// windows of 10 s) and read it back twice to keep a third of it; here each pooled value is
// computed from three filter outputs held in registers.
//
// A filter whose taps are exactly symmetric (w[k] == w[taps - 1 - k]) or antisymmetric (w[k]
// == -w[taps - 1 - k]), as band-pass filters built from their left half are, takes half the
// products: the two samples a pair of equal taps multiplies are added (or subtracted) first,
// once for all the filters of that kind. Other filters take every product.
//
// Each sum runs from the bias over the (folded) taps in order, one fused multiply-add each,
// and the pooling takes the largest magnitude's bits (a NaN wins, as in the library's
// pooling), in every vector width: the 512-bit, 256-bit and plain forms give the same bits
// on any thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Pooled outputs of `outputs` filter outputs by threes: the whole groups, and with
// `partialLast` a last group of fewer too (the pooling's ceiling mode).
inline std::int64_t pooledByThrees(std::int64_t outputs, bool partialLast) {
  return partialLast ? (outputs + 2) / 3 : outputs / 3;
}

// How a filter's taps meet its samples: each its own, or each pair of equal (opposite) taps
// the sum (difference) of the two samples they multiply.
enum class TapFold { none, sum, difference };

class PooledMagnitudeConvolution {
 public:
  // `weights`: filters × taps, dense. `bias`: one per filter, or null for none.
  PooledMagnitudeConvolution(const float* weights, const float* bias, std::int64_t filters, std::int64_t taps,
                             std::int64_t stride);

  std::int64_t filters() const { return filters_; }

  // The filter outputs along `length` samples: none when the taps do not fit.
  std::int64_t outputsAlong(std::int64_t length) const {
    return length < taps_ ? 0 : (length - taps_) / stride_ + 1;
  }

  // How many filters take half the products.
  std::int64_t foldedFilters() const;

  // `input`: `rows` rows of `length` samples, dense. `output`: rows × filters × `pooled`,
  // dense, `pooled` being pooledByThrees(outputsAlong(length), either).
  void run(const float* input, std::int64_t rows, std::int64_t length, std::int64_t pooled, float* output,
           Lanes lanes = widestLanes()) const;

 private:
  // Filters of one kind, in blocks of kBlockFilters: each block's taps (the first half of them
  // when folded) one after the other, each tap's weights side by side.
  struct Group {
    TapFold fold;
    std::int64_t taps;
    std::vector<std::int64_t> filters;  // their places in the bank
    std::vector<float> weights;         // blocks × taps × kBlockFilters
    std::vector<float> bias;            // blocks × kBlockFilters
  };

  struct Piece;
  void runPiece(const Piece& piece, Lanes lanes) const;

  std::int64_t filters_;
  std::int64_t taps_;
  std::int64_t stride_;
  std::int64_t foldedTaps_;                  // (taps + 1) / 2
  std::int64_t phaseLength_;                 // samples of each phase of a pass's samples
  std::vector<std::int64_t> sampleOffsets_;  // of each tap's samples among a pass's phases
  std::vector<std::int64_t> mirrorOffsets_;  // of the samples of tap taps - 1 - k, for each k
  std::vector<Group> groups_;
};

}  // namespace platform::detail

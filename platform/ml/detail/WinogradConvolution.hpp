// A 3×3 convolution of stride 1 and padding 1 on bfloat16 channels-last activations by
// Winograd's F(2×2, 3×3): each 2×2 block of outputs comes from the 4×4 block of inputs around
// it in 16 products per channel pair instead of 36. The blocks of inputs and the weights are
// transformed in float32 and multiplied in bfloat16 with float32 sums, as the direct
// convolution multiplies; the sums are transformed back in float32, with the bias, a residual
// and a relu, and rounded to bfloat16 once. Rounding the transformed blocks and weights adds
// to the error of bfloat16 factors: against a float64 convolution of a trunk's relu'd
// activations, the root-mean-square error came out 1.3 to 1.5 times the direct bfloat16
// convolution's.
//
// A speaker-embedding trunk is such convolutions nearly all through, and the matrix library's
// direct ones already ran at the bfloat16 rate of a Zen 4's cores
// (bench_channels_last_convolution): fewer products was what was left. Processors with matrix units keep the
// library's direct ones, which run on those units.
//
// Thread-compatible: concurrent const use is safe.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <vector>

namespace platform::detail {

class WinogradConvolution {
 public:
  // Whether it computes, on this processor, a convolution of weights of `sizes` (outputs,
  // inputs, kernel rows, kernel columns) with these settings: 3×3, stride, dilation and
  // padding 1, channels in sixteens, on a processor with bfloat16 vector products and no
  // matrix units to run the direct convolution on.
  static bool takes(const std::vector<std::int64_t>& sizes, const std::vector<std::int64_t>& stride,
                    const std::vector<std::int64_t>& padding, const std::vector<std::int64_t>& dilation);

  // `weight` float (outputs, inputs, 3, 3) and `bias` float (outputs) or undefined; the
  // transformed weights are held in bfloat16, `weight` is not kept.
  WinogradConvolution(const at::Tensor& weight, const at::Tensor& bias);

  // The convolution of `x` (bfloat16, channels-last, batch × inputs × rows × columns) into
  // `result` (bfloat16, channels-last, batch × outputs × rows × columns), which holds the
  // residual to add where `addResidual`; then the relu, where `relu`. Runs on the calling
  // thread's operator threads.
  void run(const at::Tensor& x, const at::Tensor& result, bool addResidual, bool relu) const;

 private:
  std::int64_t inputs_ = 0;
  std::int64_t outputs_ = 0;
  // For each of the 16 places of a transformed block, the outputs in panels of 16: for each
  // pair of inputs, the 16 outputs' two weights side by side (bfloat16).
  at::Tensor weights_;
  at::Tensor bias_;  // float32, zeros where the convolution has none
};

}  // namespace platform::detail

// Two-dimensional convolutions on bfloat16 activations laid out channels-last (batch, rows,
// columns, channels), with the bias, a residual sum and a relu done by the convolution
// itself. The matrix library's fastest bfloat16 convolutions take activations in that layout;
// on the blocked layout its own tensors keep, it takes others, a few percent slower on a
// speaker-embedding trunk's shapes. A sum or relu on its own reads and writes the whole
// activation once more. The 3×3 convolutions of stride 1 take fewer products where the
// processor runs them (WinogradConvolution.hpp).
#pragma once

#include <cstdint>
#include <vector>

namespace at {
class Tensor;
}
namespace c10 {
struct IValue;
}

namespace platform::detail {

// The settings of one convolution: those of a `torch.conv2d` call (one group), and what
// follows it in the graph that the convolution does itself.
struct ChannelsLastSettings {
  std::vector<std::int64_t> stride;
  std::vector<std::int64_t> padding;
  std::vector<std::int64_t> dilation;
  bool residual = false;  // a tensor of the result's shape added to it (before the relu)
  bool relu = false;
};

// The constant the operators below take for `weight` (float32, outputs × inputs × rows × columns) and `bias`
// (float32, or undefined). The weights are held once, in bfloat16, in the layout the kernels read.
c10::IValue channelsLastConvolution(const at::Tensor& weight, const at::Tensor& bias,
                                    const ChannelsLastSettings& settings);

// The operators of a trunk on these convolutions, as the graph names them.
// "(Tensor x, <the constant>) -> Tensor"
inline constexpr const char* kChannelsLastConvolution = "quedra::channels_last_convolution";
// "(Tensor x, Tensor residual, <the constant>) -> Tensor", for settings with a residual. The
// result takes the residual's memory when nothing else holds it (its last use).
inline constexpr const char* kChannelsLastConvolutionAdd = "quedra::channels_last_convolution_add";
// "(Tensor x) -> Tensor": x in bfloat16, channels-last.
inline constexpr const char* kToChannelsLastBfloat16 = "quedra::to_channels_last_bfloat16";
// "(Tensor x) -> Tensor": x in float32, dense in its own order of dimensions.
inline constexpr const char* kToDenseFloat = "quedra::to_dense_float";

}  // namespace platform::detail

/*
 * Swaps matching graph convolutions for one operator of our own and runs that operator. While the
 * graph is rewritten, the transposition before a convolution is looked through, and its constants
 * are checked and packed into an object that the graph then holds as a constant. At run time the
 * operator hands its frames to that object, which falls back to the tensor library for input it
 * does not handle and otherwise spreads an item's output frames over the threads. The kernel
 * follows from the widest vector lanes. Threads write separate output frames and only read the
 * shared weights, so they need no lock.
 */
#include "platform/ml/detail/TimeMajorDepthwiseConv.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/LinearConstants.hpp"

namespace platform::detail {
namespace {

// Frames per piece of work spread over the threads.
constexpr std::int64_t kFramesPerPiece = 8;

struct Frames {
  const float* input;  // time × channels, dense
  float* output;       // time × channels, dense
  std::int64_t time;
  std::int64_t channels;
};

// The taps `weights` (taps × channels) and `bias` (channels) over output frames [first, end).
void convolvePlain(const Frames& frames, const float* weights, const float* bias, std::int64_t taps,
                   std::int64_t padding, std::int64_t first, std::int64_t end) {
  const std::int64_t channels = frames.channels;
  for (std::int64_t t = first; t < end; ++t) {
    float* out = frames.output + t * channels;
    // The sum is built up in the output row itself, so the output must not overlap the input.
    std::copy(bias, bias + channels, out);
    for (std::int64_t tap = 0; tap < taps; ++tap) {
      const std::int64_t source = t + tap - padding;
      // Taps that fall in the padding would add zeros, so they are skipped: with padding 2 and 5
      // taps, frame 0 has sources -2 to 2 and uses only the last three.
      if (source < 0 || source >= frames.time) continue;
      const float* in = frames.input + source * channels;
      const float* w = weights + tap * channels;
      // std::fma rounds once, as the vector kernels' instructions do; a separate multiply and add
      // could give other last bits on this path.
      for (std::int64_t c = 0; c < channels; ++c) out[c] = std::fma(in[c], w[c], out[c]);
    }
  }
}

// Output frame `t`, whose taps [firstTap, endTap) reach input frames, in vectors.
__attribute__((target("avx512f"))) void frameWide(const Frames& frames, const float* weights,
                                                  const float* bias, std::int64_t padding, std::int64_t t,
                                                  std::int64_t firstTap, std::int64_t endTap) {
  const std::int64_t channels = frames.channels;
  float* out = frames.output + t * channels;
  // The channels are the outer loop so that a vector's sum stays in a register over the taps and
  // is stored once.
  for (std::int64_t c = 0; c < channels; c += 16) {
    // The mask covers the channels left. With 20 channels the second round has 4, so the mask is
    // (1 << 4) - 1 = 0xF; masked loads and stores do not touch memory past the row's end, which
    // may be the end of the buffer.
    const auto lanes = static_cast<__mmask16>(channels - c >= 16 ? 0xFFFF : (1u << (channels - c)) - 1);
    __m512 sum = _mm512_maskz_loadu_ps(lanes, bias + c);
    for (std::int64_t tap = firstTap; tap < endTap; ++tap) {
      const float* in = frames.input + (t + tap - padding) * channels + c;
      sum = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(lanes, in),
                            _mm512_maskz_loadu_ps(lanes, weights + tap * channels + c), sum);
    }
    _mm512_mask_storeu_ps(out + c, lanes, sum);
  }
}

__attribute__((target("avx2,fma"))) void frameEight(const Frames& frames, const float* weights,
                                                    const float* bias, std::int64_t padding, std::int64_t t,
                                                    std::int64_t firstTap, std::int64_t endTap) {
  const std::int64_t channels = frames.channels;
  float* out = frames.output + t * channels;
  std::int64_t c = 0;
  for (; c + 8 <= channels; c += 8) {
    __m256 sum = _mm256_loadu_ps(bias + c);
    for (std::int64_t tap = firstTap; tap < endTap; ++tap) {
      const float* in = frames.input + (t + tap - padding) * channels + c;
      sum = _mm256_fmadd_ps(_mm256_loadu_ps(in), _mm256_loadu_ps(weights + tap * channels + c), sum);
    }
    _mm256_storeu_ps(out + c, sum);
  }
  // The channels that do not fill a vector, one at a time in the same tap order: of 20 channels,
  // the loop above does 0 to 15 and this one 16 to 19.
  for (; c < channels; ++c) {
    float sum = bias[c];
    for (std::int64_t tap = firstTap; tap < endTap; ++tap)
      sum = std::fma(frames.input[(t + tap - padding) * channels + c], weights[tap * channels + c], sum);
    out[c] = sum;
  }
}

using FrameKernel = void (*)(const Frames&, const float*, const float*, std::int64_t, std::int64_t,
                             std::int64_t, std::int64_t);

// Output frames [first, end) in vectors, each over the taps that reach input frames.
void convolveInVectors(FrameKernel frame, const Frames& frames, const float* weights, const float* bias,
                       std::int64_t taps, std::int64_t padding, std::int64_t first, std::int64_t end) {
  for (std::int64_t t = first; t < end; ++t) {
    // The vector kernels do no bounds check, so this clipping keeps their reads inside the input.
    // With 10 input frames, 5 taps and padding 2, frame 0 gets taps 2 to 4 and frame 9 gets 0 to
    // 2, since 10 - 9 + 2 = 3. If no tap reaches the input the range is empty and the frame is
    // just the bias.
    const std::int64_t firstTap = std::max<std::int64_t>(0, padding - t);
    const std::int64_t endTap = std::min<std::int64_t>(taps, frames.time - t + padding);
    frame(frames, weights, bias, padding, t, firstTap, endTap);
  }
}

// One convolution's constants: weights tap-major (taps × channels) and the bias.
class TimeMajorDepthwiseConv : public torch::CustomClassHolder {
 public:
  // The convolution of these constants; none when they are not a depthwise one's.
  static c10::intrusive_ptr<TimeMajorDepthwiseConv> from(const c10::IValue& weight, const c10::IValue& bias,
                                                         std::int64_t padding) {
    if (!weight.isTensor()) return {};
    const at::Tensor w = weight.toTensor();
    // One weight channel per output (size(1) of 1) is what lets the kernels pair input and output
    // channels by index. Weights that need gradients are refused because the kernels work on raw
    // pointers, which automatic differentiation cannot follow.
    if (w.scalar_type() != at::kFloat || w.layout() != at::kStrided || w.dim() != 3 || w.size(1) != 1 ||
        w.requires_grad() || padding < 0) {
      return {};
    }
    at::Tensor b;
    if (!floatLayerBias(bias, w.size(0), false, b)) return {};
    return c10::make_intrusive<TimeMajorDepthwiseConv>(w, b, padding);
  }

  // The weight comes as channels × 1 × taps. t() only swaps strides, so contiguous() is needed to
  // lay the values out as the kernels index them, tap * channels + c. An undefined bias becomes
  // zeros for the kernels, which then need no case for it, while bias_ keeps it undefined for the
  // fallback.
  TimeMajorDepthwiseConv(const at::Tensor& weight, const at::Tensor& bias, std::int64_t padding)
      : weight_(weight),
        bias_(bias),
        padding_(padding),
        tapMajor_(weight.reshape({weight.size(0), weight.size(2)}).t().contiguous()),
        biasOrZero_(bias.defined() ? bias.contiguous() : at::zeros({weight.size(0)}, weight.options())) {}

  // `frames`: batch × time × channels. Returns batch × channels × time (the convolution's
  // own shape) lying time-major.
  at::Tensor forward(const at::Tensor& frames) const {
    const std::int64_t channels = weight_.size(0);
    const std::int64_t taps = weight_.size(2);
    // Other types, layouts and shapes, such as a single item without a batch dimension, take the
    // tensor library's convolution, so the rewrite need not prove the input's shape. So does an
    // input too short for one output frame (1 frame, padding 1 and 5 taps: 3 < 5), for which
    // conv1d raises its own error.
    if (frames.scalar_type() != at::kFloat || frames.layout() != at::kStrided || frames.dim() != 3 ||
        frames.size(2) != channels || frames.requires_grad() || frames.size(1) + 2 * padding_ < taps) {
      return at::conv1d(frames.transpose(-2, -1), weight_, bias_, 1, padding_, 1, channels);
    }
    // Dense frames are copied nowhere here; others are made dense. `x` must live until the loops
    // end, since the pieces hold bare pointers into it.
    const at::Tensor x = frames.contiguous();
    const std::int64_t batch = x.size(0);
    // For 188 frames, 9 taps and padding 4 this is 188 + 8 - 9 + 1 = 188; the check above keeps it
    // at 1 or more.
    const std::int64_t time = x.size(1) + 2 * padding_ - taps + 1;
    // Left uninitialised: the kernels start each output value from the bias and never read what
    // was there.
    at::Tensor y = at::empty({batch, time, channels}, x.options());
    const Lanes lanes = widestLanes();
    for (std::int64_t item = 0; item < batch; ++item) {
      // Output frame t reads input frames t - padding .. t - padding + taps - 1.
      const Frames piece{x.data_ptr<float>() + item * x.size(1) * channels,
                         y.data_ptr<float>() + item * time * channels, x.size(1), channels};
      at::parallel_for(0, time, kFramesPerPiece, [&](std::int64_t first, std::int64_t end) {
        const float* weights = tapMajor_.data_ptr<float>();
        const float* bias = biasOrZero_.data_ptr<float>();
        if (lanes == Lanes::one) return convolvePlain(piece, weights, bias, taps, padding_, first, end);
        // Any lane count other than one and sixteen goes to the eight-lane kernel.
        convolveInVectors(lanes == Lanes::sixteen ? frameWide : frameEight, piece, weights, bias, taps,
                          padding_, first, end);
      });
    }
    // Only the strides change, so the result has the convolution's shape while its memory stays
    // one dense row of channels per frame.
    return y.transpose(1, 2);
  }

 private:
  at::Tensor weight_;  // channels × 1 × taps, for the fallback
  at::Tensor bias_;    // or undefined
  std::int64_t padding_;
  at::Tensor tapMajor_;    // taps × channels
  at::Tensor biasOrZero_;  // channels
};

at::Tensor timeMajorDepthwiseConv(const at::Tensor& frames,
                                  const c10::intrusive_ptr<TimeMajorDepthwiseConv>& convolution) {
  return convolution->forward(frames);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  // The class is registered before the operator, whose schema names it and could not be parsed
  // without it.
  library.class_<TimeMajorDepthwiseConv>("TimeMajorDepthwiseConv");
  library.def(
      "time_major_depthwise_conv(Tensor frames, __torch__.torch.classes.quedra.TimeMajorDepthwiseConv "
      "convolution) -> Tensor",
      &timeMajorDepthwiseConv);
}

// The time-major frames `conv` convolves: the input of the transposition of their last two
// dimensions that feeds it.
torch::jit::Value* timeMajorFramesOf(const torch::jit::Node& conv) {
  static const c10::Symbol transpose = c10::Symbol::fromQualString("aten::transpose");
  const torch::jit::Node* swap = conv.input(0)->node();
  if (swap->kind() != transpose || swap->inputs().size() != 3) return nullptr;
  const std::optional<c10::IValue> first = constantOf(swap->input(1));
  const std::optional<c10::IValue> second = constantOf(swap->input(2));
  // Dimensions computed at run time, or given by name, are no match, and the convolution stays as
  // it is.
  if (!first || !second || !first->isInt() || !second->isInt()) return nullptr;
  const std::int64_t a = std::min(first->toInt(), second->toInt());
  const std::int64_t b = std::max(first->toInt(), second->toInt());
  // (1, 2) on three dimensions, or the same written from the end.
  const bool lastTwo =
      (a == 1 && b == 2) || (a == -2 && b == -1) || (a == 1 && b == -1) || (a == -2 && b == 2);
  return lastTwo ? swap->input(0) : nullptr;
}

c10::intrusive_ptr<TimeMajorDepthwiseConv> convolutionOf(const torch::jit::Node& node) {
  static const c10::Symbol conv1d = c10::Symbol::fromQualString("aten::conv1d");
  // The seven inputs are input, weight, bias, stride, padding, dilation and groups, so inputs 3
  // and 5 below must be 1.
  if (node.kind() != conv1d || node.inputs().size() != 7) return {};
  const std::optional<c10::IValue> weight = constantOf(node.input(1));
  const std::optional<c10::IValue> bias = constantOf(node.input(2));
  const std::optional<std::vector<std::int64_t>> padding = constantInts(node.input(4));
  const std::optional<c10::IValue> groups = constantOf(node.input(6));
  // The groups must equal the output channels: 8 groups with 16 outputs, two per input channel,
  // are refused here, as the kernels have one output per input channel.
  if (!weight || !bias || !padding || padding->size() != 1 || !groups || !groups->isInt() ||
      !isConstantInts(node.input(3), 1, 1) || !isConstantInts(node.input(5), 1, 1) || !weight->isTensor() ||
      weight->toTensor().dim() != 3 || groups->toInt() != weight->toTensor().size(0)) {
    return {};
  }
  return TimeMajorDepthwiseConv::from(*weight, *bias, padding->front());
}

}  // namespace

int useTimeMajorDepthwiseConv(torch::jit::Graph& graph) {
  return replaceEach(graph, [&](torch::jit::Node& node) {
    // The kind is tested first because timeMajorFramesOf reads the node's first input, which other
    // nodes may not have.
    torch::jit::Value* frames =
        node.kind() == c10::Symbol::fromQualString("aten::conv1d") ? timeMajorFramesOf(node) : nullptr;
    if (!frames) return false;
    // Comes after the cheaper match on the input, since a successful result has already rearranged
    // the weights.
    c10::intrusive_ptr<TimeMajorDepthwiseConv> convolution = convolutionOf(node);
    if (!convolution) return false;
    // The object goes in as a constant before the node, so the weights are rearranged once for the
    // graph and not on each call. The new call takes the frames from before the transposition,
    // which is not removed here and may have other users.
    replaceWithCall(graph, node, "quedra::time_major_depthwise_conv",
                    {frames, constantBefore(graph, node, c10::IValue(std::move(convolution)))});
    return true;
  });
}

}  // namespace platform::detail

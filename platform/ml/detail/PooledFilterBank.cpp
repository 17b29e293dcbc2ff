/*
 * Replaces a convolution, its absolute value and a maximum over groups of three in a TorchScript
 * graph by one operator call that computes all three. usePooledFilterBank matches the chain
 * backwards from the pooling, and bankOf and PooledFilterBank::from turn the convolution's
 * constants into a bank, or into none, which leaves the graph as it was. The bank goes into the
 * graph as a constant; at run time pooledFilterBank hands it the input, and forward chooses
 * between its own kernel and the library's three operators.
 */
#include "platform/ml/detail/PooledFilterBank.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/PooledMagnitudeConvolution.hpp"

namespace platform::detail {
namespace {

// Shared by the match and the library path. The kernel's side counts its groups through
// pooledByThrees, so this value cannot change alone.
constexpr std::int64_t kPool = 3;

// One filter bank's constants: the library's for the inputs ours does not take, and ours.
class PooledFilterBank : public torch::CustomClassHolder {
 public:
  // The bank of these constants; none when they are not float filters over one channel.
  static c10::intrusive_ptr<PooledFilterBank> from(const c10::IValue& weight, const c10::IValue& bias,
                                                   std::int64_t stride, bool partialLast) {
    if (!weight.isTensor() || stride < 1) return {};
    const at::Tensor w = weight.toTensor();
    // The kernel works on raw float pointers, which autograd does not see, so a weight that needs
    // a gradient is left to the library; the same holds for the bias and the input.
    if (w.scalar_type() != at::kFloat || w.layout() != at::kStrided || w.dim() != 3 || w.size(1) != 1 ||
        w.size(0) < 1 || w.size(2) < 1 || w.requires_grad()) {
      return {};
    }
    // Stays undefined when the bias is None, which the constructor passes to the kernel as a null
    // pointer.
    at::Tensor b;
    if (bias.isTensor()) {
      b = bias.toTensor();
      if (b.scalar_type() != at::kFloat || b.layout() != at::kStrided || b.dim() != 1 ||
          b.size(0) != w.size(0) || b.requires_grad()) {
        return {};
      }
    } else if (!bias.isNone()) {
      return {};
    }
    return c10::make_intrusive<PooledFilterBank>(w, b, stride, partialLast);
  }

  // ours_ is built from the arguments, not from the members. Where contiguous() has to copy, the
  // copy lives until the initializer of ours_ ends, so the pointers are valid during that call.
  PooledFilterBank(const at::Tensor& weight, const at::Tensor& bias, std::int64_t stride, bool partialLast)
      : weight_(weight),
        bias_(bias),
        stride_(stride),
        partialLast_(partialLast),
        ours_(weight.contiguous().data_ptr<float>(),
              bias.defined() ? bias.contiguous().data_ptr<float>() : nullptr, weight.size(0), weight.size(2),
              stride) {}

  // `x`: batch × 1 × samples. Returns batch × filters × pooled values.
  at::Tensor forward(const at::Tensor& x) const {
    // Fewer than three outputs, or a pooling of nothing: the library's sizes (or errors).
    if (x.scalar_type() != at::kFloat || x.layout() != at::kStrided || x.dim() != 3 || x.size(1) != 1 ||
        x.size(0) < 1 || x.requires_grad() || ours_.outputsAlong(x.size(2)) < kPool) {
      // weight_ and bias_ are kept for this path, which must give what the replaced nodes gave:
      // stride equal to the kernel, no padding, dilation 1, and partialLast as the ceil mode.
      return at::max_pool1d(at::abs(at::conv1d(x, weight_, bias_, stride_)), kPool, kPool, 0, 1,
                            partialLast_);
    }
    // Held in a local because run reads through its pointer; for an input with gaps this is a
    // dense copy.
    const at::Tensor samples = x.contiguous();
    // Eight convolution outputs make two groups of three, or three groups when a partial last one
    // counts.
    const std::int64_t pooled = pooledByThrees(ours_.outputsAlong(x.size(2)), partialLast_);
    // The memory starts uninitialized, so run has to write each of the batch × filters × pooled
    // values.
    at::Tensor y = at::empty({x.size(0), ours_.filters(), pooled}, x.options());
    ours_.run(samples.data_ptr<float>(), x.size(0), x.size(2), pooled, y.data_ptr<float>());
    return y;
  }

 private:
  at::Tensor weight_;  // filters × 1 × taps
  at::Tensor bias_;    // or undefined
  std::int64_t stride_;
  bool partialLast_;
  PooledMagnitudeConvolution ours_;
};

at::Tensor pooledFilterBank(const at::Tensor& x, const c10::intrusive_ptr<PooledFilterBank>& bank) {
  return bank->forward(x);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  // The class is registered first because the operator's schema names it.
  library.class_<PooledFilterBank>("PooledFilterBank");
  library.def("pooled_filter_bank(Tensor x, __torch__.torch.classes.quedra.PooledFilterBank bank) -> Tensor",
              &pooledFilterBank);
}

// The exact input count also guards the callers, which go on to read inputs by position.
bool isNode(const torch::jit::Node* node, const char* kind, std::size_t inputs) {
  return node->kind() == c10::Symbol::fromQualString(kind) && node->inputs().size() == inputs &&
         node->outputs().size() == 1;
}

// Whether `pool` takes the largest of each three values, none shared, padded or spread; and
// with `partialLast` whether a last group of fewer counts.
bool poolsByThrees(const torch::jit::Node& pool, bool& partialLast) {
  // The inputs are the values, kernel, stride, padding, dilation and ceil mode. Each setting must
  // be a constant, as the bank is built once for all calls.
  if (!isNode(&pool, "aten::max_pool1d", 6) || !isConstantInts(pool.input(1), 1, kPool) ||
      !isConstantInts(pool.input(3), 1, 0) || !isConstantInts(pool.input(4), 1, 1)) {
    return false;
  }
  // No stride is the kernel's.
  const std::optional<std::vector<std::int64_t>> stride = constantInts(pool.input(2));
  if (!stride || !(stride->empty() || *stride == std::vector<std::int64_t>{kPool})) return false;
  const std::optional<c10::IValue> ceil = constantOf(pool.input(5));
  if (!ceil || !ceil->isBool()) return false;
  partialLast = ceil->toBool();
  return true;
}

// The bank `pool` computes with the convolution `conv`; none when it is not one.
c10::intrusive_ptr<PooledFilterBank> bankOf(const torch::jit::Node& conv, bool partialLast) {
  // Padding 0, dilation 1 and one group are required since the bank has no place for other values;
  // the stride may vary and is passed on.
  if (!isNode(&conv, "aten::conv1d", 7) || !isConstantInts(conv.input(4), 1, 0) ||
      !isConstantInts(conv.input(5), 1, 1) || !isConstant(conv.input(6), 1)) {
    return {};
  }
  const std::optional<std::vector<std::int64_t>> stride = constantInts(conv.input(3));
  const std::optional<c10::IValue> weight = constantOf(conv.input(1));
  const std::optional<c10::IValue> bias = constantOf(conv.input(2));
  if (!stride || stride->size() != 1 || !weight || !bias) return {};
  return PooledFilterBank::from(*weight, *bias, stride->front(), partialLast);
}

}  // namespace

int usePooledFilterBank(torch::jit::Graph& graph) {
  return replaceEach(graph, [&](torch::jit::Node& pool) {
    bool partialLast = false;
    if (!poolsByThrees(pool, partialLast)) return false;
    const torch::jit::Node& magnitude = *pool.input(0)->node();
    // A second use of the magnitudes, or of the convolution's output below, would still need that
    // value, and the work would then be done twice.
    if (!isNode(&magnitude, "aten::abs", 1) || magnitude.output()->uses().size() != 1) return false;
    const torch::jit::Node& conv = *magnitude.input(0)->node();
    // The output count is tested first because output() requires exactly one. The node's kind is
    // left to bankOf.
    if (conv.outputs().size() != 1 || conv.output()->uses().size() != 1) return false;
    c10::intrusive_ptr<PooledFilterBank> bank = bankOf(conv, partialLast);
    if (!bank) return false;
    // The call takes the convolution's own input, bypassing all three nodes. Its name must match
    // the operator registered above.
    replaceWithCall(graph, pool, "quedra::pooled_filter_bank",
                    {conv.input(0), constantBefore(graph, pool, c10::IValue(std::move(bank)))});
    return true;
  });
}

}  // namespace platform::detail

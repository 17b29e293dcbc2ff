#include "platform/ml/detail/FixedSplitElementwise.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/ScopedThreadCount.hpp"

namespace platform::detail {
namespace {

// Elements per piece: a multiple of every vector width's unrolled step, so only the last
// piece ends in scalar elements, and always the same ones.
constexpr std::int64_t kBlock = 8192;

bool takesFixedSplit(const at::Tensor& x) {
  return x.scalar_type() == at::kFloat && x.layout() == at::kStrided && !x.requires_grad() && x.numel() > 0;
}

// `apply(out, in)` on pieces of `perPiece` whole entries of the first dimension of `x` into
// `y`, the pieces spread over the threads: where a piece starts never depends on the thread
// count.
template <typename Apply>
void inPieces(const at::Tensor& x, at::Tensor& y, std::int64_t perPiece, Apply apply) {
  const std::int64_t count = x.size(0);
  const std::int64_t pieces = (count + perPiece - 1) / perPiece;
  if (pieces == 1) {  // a recurrent step's gates: waking the pool would cost more than the piece
    apply(y, x);
    return;
  }
  const bool inference = c10::InferenceMode::is_enabled();
  at::parallel_for(0, pieces, 1, [&](std::int64_t first, std::int64_t end) {
    const c10::InferenceMode mode(inference);  // the pool's threads do not inherit the caller's
    const std::int64_t begin = first * perPiece;
    const std::int64_t length = std::min(count, end * perPiece) - begin;
    at::Tensor out = y.narrow(0, begin, length);
    apply(out, x.narrow(0, begin, length));
  });
}

// The elements of `x`, dense in some order of its dimensions (a transposed view of dense
// rows), in the order they lie in memory.
at::Tensor asLaid(const at::Tensor& x) { return x.as_strided({x.numel()}, {1}, x.storage_offset()); }

bool isDenseInSomeOrder(const at::Tensor& x) {
  if (!x.is_non_overlapping_and_dense()) return false;
  for (std::int64_t dim = 0; dim < x.dim(); ++dim) {
    if (x.stride(dim) < 0) return false;
  }
  return true;
}

// `apply(out, in)` on whole blocks of the input's elements, in the order they lie: a
// transposed view is not copied first, and the result lies as the input does.
template <typename Apply>
at::Tensor blockwise(const at::Tensor& input, Apply apply) {
  const at::Tensor x = isDenseInSomeOrder(input) ? input : input.contiguous();
  at::Tensor y = at::empty_strided(x.sizes(), x.strides(), x.options());
  at::Tensor flatY = asLaid(y);
  inPieces(asLaid(x), flatY, kBlock, apply);
  return y;
}

// Pieces are dense runs here (narrowed from dense elements or rows).
at::Tensor silu(const at::Tensor& x) {
  if (!takesFixedSplit(x)) return at::silu(x);
  return blockwise(x, [](at::Tensor& out, const at::Tensor& in) {
    detail::silu(in.data_ptr<float>(), out.data_ptr<float>(), in.numel());
  });
}

at::Tensor sigmoid(const at::Tensor& x) {
  if (!takesFixedSplit(x)) return at::sigmoid(x);
  return blockwise(x, [](at::Tensor& out, const at::Tensor& in) {
    detail::sigmoid(in.data_ptr<float>(), out.data_ptr<float>(), in.numel());
  });
}

at::Tensor log(const at::Tensor& x) {
  if (!takesFixedSplit(x)) return at::log(x);
  return blockwise(x, [](at::Tensor& out, const at::Tensor& in) { at::log_out(out, in); });
}

at::Tensor tanh(const at::Tensor& x) {
  if (!takesFixedSplit(x)) return at::tanh(x);
  return blockwise(x, [](at::Tensor& out, const at::Tensor& in) { at::tanh_out(out, in); });
}

// The tensor library's gelu spreads even a decoder step's 2048 values over the threads, which
// costs more than computing them (13.7 µs on 4 threads against 9.3 on one): each piece runs
// on its thread alone.
at::Tensor gelu(const at::Tensor& x, c10::string_view approximate) {
  if (!takesFixedSplit(x)) return at::gelu(x, approximate);
  return blockwise(x, [approximate](at::Tensor& out, const at::Tensor& in) {
    const ScopedThreadCount alone(1);
    at::gelu_out(out, in, approximate);
  });
}

// The gated halves of the last dimension, a piece being whole rows: each row then starts and
// ends its vector loop at the same elements whatever the piece it falls in.
at::Tensor glu(const at::Tensor& input, std::int64_t dim) {
  const std::int64_t last = input.dim() - 1;
  if (!takesFixedSplit(input) || input.dim() == 0 || (dim != -1 && dim != last) || input.size(-1) % 2 != 0) {
    return at::glu(input, dim);
  }
  const at::Tensor x = input.contiguous();
  const std::int64_t width = x.size(-1);
  const std::int64_t rows = x.numel() / width;
  std::vector<std::int64_t> shape = x.sizes().vec();
  shape.back() = width / 2;
  at::Tensor y = at::empty(shape, x.options());
  at::Tensor rowsY = y.view({rows, width / 2});
  const std::int64_t half = width / 2;
  inPieces(x.view({rows, width}), rowsY, std::max<std::int64_t>(1, kBlock / width),
           [half](at::Tensor& out, const at::Tensor& in) {
             for (std::int64_t row = 0; row < in.size(0); ++row) {
               const float* values = in.data_ptr<float>() + row * 2 * half;
               gatedBySigmoid(values, values + half, out.data_ptr<float>() + row * half, half);
             }
           });
  return y;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("fixed_split_silu(Tensor x) -> Tensor", &silu);
  library.def("fixed_split_sigmoid(Tensor x) -> Tensor", &sigmoid);
  library.def("fixed_split_tanh(Tensor x) -> Tensor", &tanh);
  library.def("fixed_split_log(Tensor x) -> Tensor", &log);
  library.def("fixed_split_glu(Tensor x, int dim) -> Tensor", &glu);
  library.def("fixed_split_gelu(Tensor x, str approximate) -> Tensor", &gelu);
}

}  // namespace

int useFixedSplitElementwise(torch::jit::Graph& graph) {
  struct Route {
    c10::Symbol kind;
    std::size_t inputs;
    const char* name;
  };
  static const std::array<Route, 6> routes{{
      {c10::Symbol::fromQualString("aten::glu"), 2, "quedra::fixed_split_glu"},
      {c10::Symbol::fromQualString("aten::gelu"), 2, "quedra::fixed_split_gelu"},
      {c10::Symbol::fromQualString("aten::silu"), 1, "quedra::fixed_split_silu"},
      {c10::Symbol::fromQualString("aten::sigmoid"), 1, "quedra::fixed_split_sigmoid"},
      {c10::Symbol::fromQualString("aten::tanh"), 1, "quedra::fixed_split_tanh"},
      {c10::Symbol::fromQualString("aten::log"), 1, "quedra::fixed_split_log"},
  }};
  return replaceEach(graph, [&](torch::jit::Node& node) {
    const auto route = std::find_if(routes.begin(), routes.end(),
                                    [&](const Route& entry) { return entry.kind == node.kind(); });
    if (route == routes.end() || node.outputs().size() != 1 || node.inputs().size() != route->inputs)
      return false;
    std::vector<torch::jit::Value*> inputs(node.inputs().begin(), node.inputs().end());
    replaceWithCall(graph, node, route->name, inputs);
    return true;
  });
}

}  // namespace platform::detail

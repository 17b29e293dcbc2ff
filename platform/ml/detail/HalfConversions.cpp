/*
 * Converts dense tensors between float and float16 with vector instructions, and routes a graph's
 * type conversions to that code. useHalfConversions turns matching aten::to nodes into calls of
 * the operator registered here, which runs convertFloatType. That makes the input contiguous,
 * allocates the result and passes raw pointers to narrowToHalf or widenToFloat. Those pick a
 * kernel by lane count, and a scalar loop finishes what the kernel left. Any other type pair goes
 * to the tensor library.
 */
#include "platform/ml/detail/HalfConversions.hpp"

#include <ATen/ATen.h>
#include <c10/util/Half.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"

namespace platform::detail {
namespace {

// Fixes the rounding in the instruction instead of taking the thread's current mode. Ties go to
// the even neighbour: between 2048 and 4096 float16 steps by 2, so 2049 becomes 2048 and 2051
// becomes 2052.
constexpr int kRounding = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// Each returns how many leading values it converted; the plain loop takes the rest.
__attribute__((target("avx512f"))) std::int64_t narrowSixteen(const float* in, c10::Half* out,
                                                              std::int64_t count) {
  std::int64_t i = 0;
  // Whole vectors only, so no load or store passes the end: a count of 35 converts 32 values and
  // returns 32, leaving 3 to the caller.
  for (; i + 16 <= count; i += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm512_maskz_cvtps_ph(0xFFFF, _mm512_loadu_ps(in + i), kRounding));
  }
  return i;
}

__attribute__((target("avx2,f16c"))) std::int64_t narrowEight(const float* in, c10::Half* out,
                                                              std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_cvtps_ph(_mm256_loadu_ps(in + i), kRounding));
  }
  return i;
}

__attribute__((target("avx512f"))) std::int64_t widenSixteen(const c10::Half* in, float* out,
                                                             std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm512_storeu_ps(out + i, _mm512_maskz_cvtph_ps(0xFFFF, halves));
  }
  return i;
}

__attribute__((target("avx2,f16c"))) std::int64_t widenEight(const c10::Half* in, float* out,
                                                             std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  }
  return i;
}

// `count` floats to float16 and back, with the processor's conversions where it has them.
void narrowToHalf(const float* in, c10::Half* out, std::int64_t count) {
  // The kernels are compiled for instruction sets of their own, so the choice among them has to be
  // made at run time, before the call.
  const Lanes lanes = widestLanes();
  std::int64_t i = lanes == Lanes::sixteen ? narrowSixteen(in, out, count)
                   : lanes == Lanes::eight ? narrowEight(in, out, count)
                                           : 0;
  for (; i < count; ++i) out[i] = c10::Half(in[i]);
}

void widenToFloat(const c10::Half* in, float* out, std::int64_t count) {
  const Lanes lanes = widestLanes();
  std::int64_t i = lanes == Lanes::sixteen ? widenSixteen(in, out, count)
                   : lanes == Lanes::eight ? widenEight(in, out, count)
                                           : 0;
  for (; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("convert_float_type(Tensor x, int type) -> Tensor", &convertFloatType);
}

}  // namespace

at::Tensor convertFloatType(const at::Tensor& x, std::int64_t type) {
  const auto wanted = static_cast<at::ScalarType>(type);
  // Writing through raw pointers records no gradient and needs plain strided memory, so tensors
  // that require gradients or have another layout take the library's conversion.
  const bool ours = x.layout() == at::kStrided && !x.requires_grad() &&
                    ((x.scalar_type() == at::kFloat && wanted == at::kHalf) ||
                     (x.scalar_type() == at::kHalf && wanted == at::kFloat));
  if (!ours) return x.to(wanted);
  // The kernels walk memory linearly, so a transposed or sliced tensor is first copied into
  // row-major order; a tensor already so laid out is used as it is.
  const at::Tensor dense = x.contiguous();
  at::Tensor y = at::empty(dense.sizes(), dense.options().dtype(wanted));
  if (wanted == at::kHalf) {
    narrowToHalf(dense.data_ptr<float>(), y.data_ptr<c10::Half>(), dense.numel());
  } else {
    widenToFloat(dense.data_ptr<c10::Half>(), y.data_ptr<float>(), dense.numel());
  }
  return y;
}

int useHalfConversions(torch::jit::Graph& graph) {
  static const c10::Symbol to = c10::Symbol::fromQualString("aten::to");
  return replaceEach(graph, [&](torch::jit::Node& node) {
    // to(x, type, non_blocking, copy, memory_format)
    if (node.kind() != to || node.inputs().size() != 5 || node.outputs().size() != 1) return false;
    const std::optional<c10::IValue> type = constantOf(node.input(1));
    const std::optional<c10::IValue> format = constantOf(node.input(4));
    // The type must be known now to choose the node. A copy must not be asked for, because
    // convertFloatType can return its own argument, which would break the promise of a fresh
    // tensor.
    if (!type || !type->isInt() || !format || !format->isNone() || !isConstant(node.input(3), 0))
      return false;
    const auto wanted = static_cast<at::ScalarType>(type->toInt());
    if (wanted != at::kHalf && wanted != at::kFloat) return false;
    replaceWithCall(graph, node, "quedra::convert_float_type", {node.input(0), node.input(1)});
    return true;
  });
}

}  // namespace platform::detail

/*
 * Builds matrix products for one thread, keeps them by shape and runs them on plain float
 * pointers. The shape's three descriptions serve twice: to build the kernel and to wrap the
 * pointers of each call, so both agree on the layout. Each build through `blocked` and each run
 * holds a thread count of one for its duration.
 */
#include "platform/ml/detail/OneThreadProduct.hpp"

#include <ATen/ATen.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/ml/detail/ScopedThreadCount.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;

KernelCache<DenseProductShape, OneThreadProduct>& products() {
  static KernelCache<DenseProductShape, OneThreadProduct> cache;
  return cache;
}

}  // namespace

dnnl::memory::desc DenseProductShape::left() const {
  return {{rows, inner}, DataType::f32, dnnl::memory::dims{inner, 1}};
}

// The strides carry the transposition. With inner 3 and columns 2, element (i, j) lies at 2i + j
// row by row, and at i + 3j when transposed.
dnnl::memory::desc DenseProductShape::right() const {
  return {{inner, columns},
          DataType::f32,
          transposed ? dnnl::memory::dims{1, inner} : dnnl::memory::dims{columns, 1}};
}

dnnl::memory::desc DenseProductShape::result() const {
  return {{rows, columns}, DataType::f32, dnnl::memory::dims{columns, 1}};
}

// The kernel and the `blocked_` test both read `description_`, so that member must stay declared
// before them. The test asks whether the implementation's name starts with "brg".
OneThreadProduct::OneThreadProduct(const DenseProductShape& shape)
    : shape_(shape),
      description_(dnnl::matmul::desc(shape.left(), shape.right(), shape.result()), withCallScratchpad(),
                   cpuEngine()),
      kernel_(Kernel::of<dnnl::matmul>(description_)),
      blocked_(std::string(description_.impl_info_str()).rfind("brg", 0) == 0) {}

std::shared_ptr<const OneThreadProduct> OneThreadProduct::blocked(const DenseProductShape& shape) {
  // Built for one thread, as each runs on one.
  const ScopedThreadCount one(1);
  // The cache key includes the calling thread's count, so the count must be set before this
  // lookup. A kernel that is not blocked is cached too, which spares building it again just to
  // return null.
  std::shared_ptr<const OneThreadProduct> product = products().get(shape);
  return product->blocked_ ? product : nullptr;
}

std::int64_t OneThreadProduct::scratchFloats() const { return scratchFloatsOf(kernel_); }

void OneThreadProduct::run(const float* x, const float* y, float* out, dnnl::stream& stream,
                           float* scratch) const {
  // One thread for the library, which would otherwise spread a product run outside a parallel
  // region (a team of one) over the calling thread's count.
  const ScopedThreadCount one(1);
  kernel_.run(arguments(x, y, out), stream, scratch);
}

void OneThreadProduct::run(const float* x, const float* y, float* out) const {
  const ScopedThreadCount one(1);
  kernel_.run(arguments(x, y, out));
}

std::unordered_map<int, dnnl::memory> OneThreadProduct::arguments(const float* x, const float* y,
                                                                  float* out) const {
  // The casts only satisfy the memory constructor: the product reads its source and weights and
  // writes the destination.
  return {{DNNL_ARG_SRC, dnnl::memory(shape_.left(), cpuEngine(), const_cast<float*>(x))},
          {DNNL_ARG_WEIGHTS, dnnl::memory(shape_.right(), cpuEngine(), const_cast<float*>(y))},
          {DNNL_ARG_DST, dnnl::memory(shape_.result(), cpuEngine(), out)}};
}

// One allocation serves all threads: with 4 threads of 32 floats it holds 128, and thread 2 starts
// at float 64.
ThreadWorkspaces::ThreadWorkspaces(std::int64_t threads, std::int64_t floats)
    : floats_(floats), memory_(at::empty({std::max<std::int64_t>(threads * floats, 1)}, at::kFloat)) {
  for (std::int64_t thread = 0; thread < threads; ++thread) streams_.emplace_back(cpuEngine());
}

}  // namespace platform::detail

// Running tensor operations on a chosen number of operator threads, and comparing their
// results bit for bit, for tests that compare results across thread counts. Includes libtorch.
#pragma once

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <omp.h>

#include <cstring>
#include <utility>

namespace testing_support {

// The result of `call()` with the calling thread's operator threads set to `threads`; the
// earlier count is restored after.
template <typename Call>
auto onOperatorThreads(int threads, Call&& call) {
  at::get_num_threads();  // the tensor library sets its own count once, before ours
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  auto result = std::forward<Call>(call)();
  omp_set_num_threads(before);
  return result;
}

// Whether two tensors hold the very same bits: shape, type and every byte. An empty tensor
// may have no storage at all, which memcmp must not be handed.
inline bool sameBits(const at::Tensor& a, const at::Tensor& b) {
  return a.sizes() == b.sizes() && a.scalar_type() == b.scalar_type() &&
         (a.nbytes() == 0 ||
          std::memcmp(a.contiguous().data_ptr(), b.contiguous().data_ptr(), a.nbytes()) == 0);
}

}  // namespace testing_support

// Running tensor operations on a chosen number of operator threads, for tests that compare
// results across thread counts. Includes libtorch.
#pragma once

#include <ATen/Parallel.h>
#include <omp.h>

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

}  // namespace testing_support

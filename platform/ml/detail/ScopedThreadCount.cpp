#include "platform/ml/detail/ScopedThreadCount.hpp"

#include <ATen/Parallel.h>
#include <omp.h>

namespace platform::detail {

void setThreadCount(int threads) {
  at::get_num_threads();  // the per-thread first-use set-up runs before, so it cannot undo this
  if (omp_get_max_threads() != threads) omp_set_num_threads(threads);
}

ScopedThreadCount::ScopedThreadCount(int threads) : previous_(omp_get_max_threads()) {
  setThreadCount(threads);
}

ScopedThreadCount::~ScopedThreadCount() { setThreadCount(previous_); }

}  // namespace platform::detail

/*
 * Sets the operator thread count, at least 1, for the object's lifetime; the count read before the
 * change returns on destruction.
 */
#include "platform/ml/StepThreads.hpp"

#include <omp.h>

#include <algorithm>

#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/ScopedThreadCount.hpp"

namespace platform {

StepThreads::StepThreads(int threads) : previous_(omp_get_max_threads()) {
  const int count = std::max(threads, 1);
  detail::setThreadCount(count);
  detail::placeOperatorTeam(count);
}

StepThreads::~StepThreads() { detail::setThreadCount(previous_); }

}  // namespace platform

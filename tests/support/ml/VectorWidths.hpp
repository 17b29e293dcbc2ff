// The vector widths of the hand-written kernels this processor runs, for tests that hold
// every width to the plain loop's results.
#pragma once

#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace testing_support {

// The plain loop first, then each wider one the processor has.
inline std::vector<platform::detail::Lanes> runnableLanes() {
  using platform::detail::Lanes;
  using platform::detail::widestLanes;
  std::vector<Lanes> lanes{Lanes::one};
  if (widestLanes() != Lanes::one) lanes.push_back(Lanes::eight);
  if (widestLanes() == Lanes::sixteen) lanes.push_back(Lanes::sixteen);
  return lanes;
}

}  // namespace testing_support

/*
 * Reads the team size inside the parallel region, since outside it OpenMP reports 1.
 */
#include "tests/support/ml/OperatorTeam.hpp"

#include <omp.h>

namespace testing_support {

int startOperatorTeam(int threads) {
  int team = 0;
#pragma omp parallel num_threads(threads)
  {
#pragma omp single
    team = omp_get_num_threads();
  }
  return team;
}

}  // namespace testing_support

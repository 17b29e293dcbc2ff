// Starting a team of OpenMP operator threads, for tests of what becomes of it.
#pragma once

namespace testing_support {

// Starts the calling thread's team of `threads` operator threads, as a model call does, and
// returns how many threads ran in it: fewer than asked where OpenMP makes smaller teams.
int startOperatorTeam(int threads);

}  // namespace testing_support

// The calling thread's team of OpenMP operator threads: where its threads run, and giving it
// back.
//
// A team's threads start on the core of the thread that makes them. Beside busy processes
// no core is idle, and the scheduler leaves a thread that keeps running where its cache is:
// two threads of a call shared one core for whole calls while another core ran only a busy
// process, and since a call's threads wait for each other at every operator's end, the call
// took twice as long (an encoder window 530 ms against 170). So each thread of a new team is
// moved once to a core of its own; the scheduler stays free to move it afterwards. A core
// held by a thread running a call of its own beside (holdCoreOf) comes last: a team thread
// on it would halve both.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::detail {

// The least one thread's share of a product computes (in multiply-adds): below it, waking a
// thread of the team costs more than the work it takes over.
inline constexpr std::int64_t kLeastThreadShare = 32 * 1024;

// The fewest pieces of `pieceWork` multiply-adds each that are worth a thread: a grain for
// at::parallel_for.
inline std::int64_t leastPiecesPerThread(std::int64_t pieceWork) {
  return std::max<std::int64_t>(1, kLeastThreadShare / std::max<std::int64_t>(pieceWork, 1));
}

// Thread `thread` of this process runs a model call beside other threads' calls, until as
// many releaseCoreOf calls: teams placed meanwhile take the core it last ran on last.
// Thread-safe.
void holdCoreOf(pid_t thread);
void releaseCoreOf(pid_t thread);
// The processors the threads holding a core beside the calling thread's calls (itself left
// out) last ran on, in order.
std::vector<int> processorsHeldBeside();

// Before a call on `threads` threads (the thread's OpenMP count already set to it): spreads
// the calling thread's team over the cores this process may use, once per team and again after
// a core was held or released beside it. Not within a parallel region.
void placeOperatorTeam(int threads);

// Ends the calling thread's team (its next call starts a new one).
void releaseOperatorTeam();

}  // namespace platform::detail

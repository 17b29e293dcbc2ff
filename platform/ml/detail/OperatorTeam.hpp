// The calling thread's team of OpenMP operator threads: where its threads run, and giving it
// back.
//
// A team's threads start on the core of the thread that makes them. Beside busy processes
// no core is idle, and the scheduler leaves a thread that keeps running where its cache is:
// two threads of a call shared one core for whole calls while another core ran only a busy
// process, and since a call's threads wait for each other at every operator's end, the call
// took twice as long (an encoder window 530 ms against 170). So each thread of a new team is
// moved once to a core of its own; the scheduler stays free to move it afterwards.
#pragma once

namespace platform::detail {

// Before a call on `threads` threads (the thread's OpenMP count already set to it): spreads
// the calling thread's team over the cores this process may use, once per team. Not within
// a parallel region.
void placeOperatorTeam(int threads);

// Ends the calling thread's team (its next call starts a new one).
void releaseOperatorTeam();

}  // namespace platform::detail

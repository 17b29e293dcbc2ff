// The heap settings model calls want: the large buffers of one call kept in the process's
// heap for the next, on every thread, rather than mapped afresh each time.
//
// Loading a model applies them. They reach only the threads that have no heap of their own
// yet, so a process that starts threads before its first load (the application) applies
// them first thing.
#pragma once

namespace platform {

// Applied once per process; later calls do nothing. Thread-safe.
void keepModelBuffersInTheHeap();

}  // namespace platform

// Keeps the large buffers model calls free in the process's heap for the next call.
//
// By default the C library maps every allocation above 32 MB afresh and unmaps it when it is
// freed, and gives the top of the heap back once 64 MB of it is free. An encoder call
// allocates and frees buffers that size every time (the first convolution's output of a 15 s
// window is 49 MB), so each call paid the page faults of fresh memory again: more time than
// the arithmetic on those buffers. Memory freed stays with the process until the next
// explicit trim (after a model load).
#pragma once

namespace platform::detail {

// Applied once per process; later calls do nothing.
void reuseLargeBuffers();

}  // namespace platform::detail

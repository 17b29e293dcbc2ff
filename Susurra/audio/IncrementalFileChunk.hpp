// One chunk of an incremental file load: its samples with the index of its first sample in
// the whole file's 16 kHz sequence, and the signal the consumer gives once it has finished
// with the chunk (which frees its slot for the producer). A plain value; the signal may be
// called from any thread, and calls after the first do nothing.
#pragma once

#include <functional>

#include "Susurra/decoding/AudioChunk.hpp"

namespace susurra {

struct IncrementalFileChunk {
  AudioChunk audioChunk;
  std::function<void()> completionSignal;
};

}  // namespace susurra

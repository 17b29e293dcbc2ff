// The callbacks of a transcription. Both may be called from any thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Susurra/results/TranscriptionSegment.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"

namespace susurra {

// Receives the progress of the window being decoded; an answer of false asks for an early
// stop of that window, true or nothing lets it go on.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress&)>;

// Receives the segments of each window as they are found.
using SegmentDiscoveryCallback = std::function<void(const std::vector<TranscriptionSegment>&)>;

}  // namespace susurra

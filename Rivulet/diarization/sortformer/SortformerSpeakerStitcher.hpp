// Matches the speaker slots of one offline window to the recording's slots: the window's
// slot order is arbitrary, so over the frames it shares with what is already merged, the
// assignment with the largest cross-correlation is chosen (every permutation is tried;
// four speakers make 24). Stateless; thread-safe.
#pragma once

#include <span>
#include <vector>

namespace rivulet::SortformerSpeakerStitcher {

// result[window slot] = global slot. `global` and `window` are frame-major with
// `numSpeakers` values per frame; the first `frames` frames are compared. The identity when
// there is nothing to compare (no frames, no speakers, too few values) and on ties.
std::vector<int> alignment(std::span<const float> global, std::span<const float> window, int frames,
                           int numSpeakers);

}  // namespace rivulet::SortformerSpeakerStitcher

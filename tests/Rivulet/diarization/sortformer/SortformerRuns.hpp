// What the Sortformer diarizer tests read and feed: a timeline's finalized segments as turns,
// and a recording fed to the streaming diarizer in pieces as if live.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimeline.hpp"

namespace rivulet::testing {

struct Turn {
  std::int64_t slot;
  float start, end;
  bool operator==(const Turn&) const = default;
};

// Each finalized segment as a turn of its slot, slot by slot.
inline std::vector<Turn> turns(const DiarizerTimeline& timeline) {
  std::vector<Turn> out;
  for (const auto& [slot, speaker] : timeline.speakers()) {
    for (const auto& segment : speaker->finalizedSegments())
      out.push_back({slot, segment.startTime(), segment.endTime()});
  }
  return out;
}

// The turns in the order they start.
inline std::vector<Turn> turnsByStart(const DiarizerTimeline& timeline) {
  std::vector<Turn> out = turns(timeline);
  std::sort(out.begin(), out.end(), [](const Turn& a, const Turn& b) { return a.start < b.start; });
  return out;
}

// Feeds the samples in pieces of the given sizes (cycled), processing after each.
inline void stream(SortformerDiarizer& diarizer, const std::vector<float>& samples,
                   const std::vector<std::size_t>& sizes) {
  std::size_t at = 0;
  for (std::size_t i = 0; at < samples.size(); ++i) {
    const std::size_t n = std::min(sizes[i % sizes.size()], samples.size() - at);
    diarizer.process(std::span<const float>(samples).subspan(at, n), std::nullopt);
    at += n;
  }
}

}  // namespace rivulet::testing

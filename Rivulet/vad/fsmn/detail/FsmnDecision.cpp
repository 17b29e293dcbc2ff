/*
 * Turns silence probabilities into segments in one pass. A ring of the last 20 speech flags and
 * its running sum drive the window decision; that decision opens a segment, and a run of
 * non-speech decisions or the length limit closes it.
 */
#include "Rivulet/vad/fsmn/detail/FsmnDecision.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rivulet::detail {
namespace {

constexpr float kSpeechFrame = 0.2f;  // silence probability at most this: a speech frame
constexpr std::size_t kWindow = 20;
constexpr int kSwitchSum = 15;
constexpr std::int64_t kLookBack = 35;
constexpr std::int64_t kHangOver = 80;
constexpr std::int64_t kEndPlacement = 70;
constexpr std::int64_t kLongestSegment = 6000;
constexpr std::int64_t kFrameMs = 10;

}  // namespace

std::vector<FsmnVadSegment> decideFsmnSegments(std::span<const float> silence) {
  std::array<int, kWindow> ring{};
  std::size_t oldest = 0;
  int sum = 0;
  bool speech = false;  // the window decision
  bool inSegment = false;
  std::int64_t start = 0;
  std::int64_t silenceRun = 0;
  std::vector<FsmnVadSegment> segments;
  const auto frames = static_cast<std::int64_t>(silence.size());
  for (std::int64_t i = 0; i < frames; ++i) {
    const int flag = silence[static_cast<std::size_t>(i)] <= kSpeechFrame ? 1 : 0;
    // The ring starts as zeros, so the earliest switch to speech is at frame 14, the fifteenth.
    sum += flag - ring[oldest];
    ring[oldest] = flag;
    oldest = (oldest + 1) % kWindow;
    const bool wasSpeech = speech;
    if (!speech && sum >= kSwitchSum)
      speech = true;
    else if (speech && sum <= kSwitchSum)
      speech = false;

    if (speech) {
      if (!wasSpeech && !inSegment) {
        inSegment = true;
        // A switch at frame 100 starts the segment at 65, or 650 ms; one at frame 14 is held at 0.
        start = std::max<std::int64_t>(i - kLookBack, 0);
      }
      silenceRun = 0;
    } else if (inSegment && ++silenceRun >= kHangOver) {
      // If the 80th non-speech decision falls on frame 300, the segment ends at frame 230, or 2300
      // ms.
      segments.push_back({start * kFrameMs, (i - kEndPlacement) * kFrameMs});
      inSegment = false;
      continue;
    }
    if (inSegment && i - start >= kLongestSegment) {
      segments.push_back({start * kFrameMs, i * kFrameMs});
      inSegment = false;
      // Without this, ongoing speech would show no new switch, and no segment could open until it
      // paused.
      speech = false;
    }
  }
  if (inSegment) segments.push_back({start * kFrameMs, frames * kFrameMs});
  return segments;
}

}  // namespace rivulet::detail

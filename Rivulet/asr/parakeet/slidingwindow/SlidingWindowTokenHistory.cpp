/*
 * Holds the tokens of a stream and uses them to strip repeats from the next window. tokens_ and
 * timestamps_ run in parallel, one global frame per token, while a window's own frames count from
 * its start and are shifted by that start before comparison. removeSeen only edits the caller's
 * lists; the history grows through append.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTokenHistory.hpp"

#include <algorithm>
#include <cstdlib>

namespace rivulet {
namespace {

// At 16 kHz a frame covers 80 ms, so the tolerance of 25 frames is 2 s and the back-off of 5 is
// 0.4 s.
constexpr std::int64_t kSamplesPerFrame = 1280;
constexpr std::int64_t kDuplicateLookBack = 12;
constexpr std::int64_t kDuplicateFrameTolerance = 25;
constexpr std::int64_t kFloorBackOffFrames = 5;

}  // namespace

void SlidingWindowTokenHistory::clear() {
  tokens_.clear();
  timestamps_.clear();
}

std::int64_t SlidingWindowTokenHistory::emissionFloor(std::int64_t windowStartSample) const {
  const std::int64_t largest = *std::max_element(timestamps_.begin(), timestamps_.end());
  // With the largest frame 200 and a window starting at sample 128000, which is frame 100, the
  // floor is 200 - 100 - 5 = 95. The inner clamp covers a history whose frames are all -1.
  return std::max<std::int64_t>(
      0, std::max<std::int64_t>(largest, 0) - windowStartSample / kSamplesPerFrame - kFloorBackOffFrames);
}

void SlidingWindowTokenHistory::removeSeen(std::vector<std::int64_t>& tokens,
                                           std::vector<std::int64_t>& frames, std::vector<float>& confidences,
                                           std::int64_t windowStartSample, const AsrManager& inner) const {
  if (tokens_.empty() || tokens.empty()) return;
  const std::int64_t frameOffset = windowStartSample / kSamplesPerFrame;
  // Shifts a copy, because the caller's frames must stay relative to the window.
  std::vector<std::int64_t> shifted = frames;
  for (std::int64_t& frame : shifted) frame += frameOffset;
  auto [kept, removed] = inner.duplicateTokenRemover().removeDuplicateTokenSequence(
      tokens_, tokens, kDuplicateLookBack, timestamps_, shifted, kDuplicateFrameTolerance);
  tokens = std::move(kept);
  // Named init-capture: clang before 16 cannot capture a structured binding.
  const auto drop = [removed = removed](auto& list) {
    // Clamped because frames and confidences may be shorter than the token list.
    list.erase(list.begin(),
               list.begin() + std::min<std::int64_t>(removed, static_cast<std::int64_t>(list.size())));
  };
  drop(frames);
  drop(confidences);
  // The run matcher needs two tokens, so a last window that re-decodes only the final
  // token before its emission floor would repeat it: the same token at the same frame
  // is the same emission.
  if (removed == 0 && !tokens.empty() && !frames.empty() && tokens.front() == tokens_.back() &&
      std::llabs(frames.front() + frameOffset - timestamps_.back()) <= 1) {
    tokens.erase(tokens.begin());
    frames.erase(frames.begin());
    if (!confidences.empty()) confidences.erase(confidences.begin());
  }
}

void SlidingWindowTokenHistory::append(const std::vector<std::int64_t>& tokens,
                                       const std::vector<std::int64_t>& globalFrames) {
  tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
  // Padding with -1 keeps both vectors the same length; surplus frames are ignored.
  for (std::size_t i = 0; i < tokens.size(); ++i)
    timestamps_.push_back(i < globalFrames.size() ? globalFrames[i] : -1);
}

}  // namespace rivulet

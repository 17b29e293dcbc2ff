/*
 * Scores how well each cached frame represents each speaker and picks the frames to keep. The
 * steps build on one another: logPredScores makes the scores, disableLowScores sets unfit ones to
 * minus infinity, boostTopKScores raises the best of each speaker, and topKIndices selects across
 * all speakers. Minus infinity is the shared mark for a frame that must not be chosen, and it
 * survives any finite boost.
 */
#include "Rivulet/diarization/sortformer/detail/SpeakerCacheScores.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace rivulet::detail {
namespace {

constexpr float kLn2 = 0.6931472f;
constexpr float kSpeech = 0.5f;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

std::size_t at(int frame, int speaker, int speakers) {
  return static_cast<std::size_t>(frame) * static_cast<std::size_t>(speakers) +
         static_cast<std::size_t>(speaker);
}

}  // namespace

// A score is ln p of the speaker plus ln(1 - p) of every other one, plus ln 2, so it favours a
// speaker talking alone. Probabilities 0.9 and 0.1 give the first speaker about 0.48 and the
// second -3.91; 0.9 and 0.9, an overlap, give both about -1.71.
std::vector<float> logPredScores(const std::vector<float>& preds, int frames, int speakers, float threshold) {
  std::vector<float> scores(static_cast<std::size_t>(frames) * static_cast<std::size_t>(speakers));
  std::vector<float> negative(static_cast<std::size_t>(speakers));
  for (int i = 0; i < frames; ++i) {
    float negativeSum = 0;
    for (int k = 0; k < speakers; ++k) {
      const float p = preds[at(i, k, speakers)];
      // The cap keeps the logarithm finite for a positive threshold: p = 1 gives ln(threshold).
      negative[static_cast<std::size_t>(k)] = std::log1p(-std::min(std::max(p, 0.0f), 1.0f - threshold));
      negativeSum += negative[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < speakers; ++k) {
      const float p = preds[at(i, k, speakers)];
      const float positive = std::log(std::clamp(p, threshold, std::numeric_limits<float>::max()));
      scores[at(i, k, speakers)] = positive - negative[static_cast<std::size_t>(k)] + kLn2 + negativeSum;
    }
  }
  return scores;
}

void disableLowScores(const std::vector<float>& preds, std::vector<float>& scores, int frames, int speakers,
                      int minPositive) {
  // Counted in a pass of its own, since the second pass overwrites the scores being counted.
  std::vector<int> positive(static_cast<std::size_t>(speakers), 0);
  for (int i = 0; i < frames; ++i) {
    for (int k = 0; k < speakers; ++k) {
      if (preds[at(i, k, speakers)] > kSpeech && scores[at(i, k, speakers)] > 0)
        ++positive[static_cast<std::size_t>(k)];
    }
  }
  for (int i = 0; i < frames; ++i) {
    for (int k = 0; k < speakers; ++k) {
      float& score = scores[at(i, k, speakers)];
      if (!(preds[at(i, k, speakers)] > kSpeech)) {
        score = kMinusInfinity;
      } else if (score <= 0 && positive[static_cast<std::size_t>(k)] >= minPositive) {
        score = kMinusInfinity;
      }
    }
  }
}

void boostTopKScores(std::vector<float>& scores, int frames, int speakers, int k, float amount) {
  std::vector<int> order;
  for (int s = 0; s < speakers; ++s) {
    order.clear();
    for (int i = 0; i < frames; ++i) {
      if (scores[at(i, s, speakers)] != kMinusInfinity) order.push_back(i);
    }
    const auto count = static_cast<std::size_t>(
        std::min<std::size_t>(order.size(), static_cast<std::size_t>(std::max(k, 0))));
    // Equal scores go to the earlier frame, which keeps the choice deterministic. Boosts are added
    // only after sorting, as the comparison reads the live scores.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                      [&](int a, int b) {
                        const float va = scores[at(a, s, speakers)], vb = scores[at(b, s, speakers)];
                        return va != vb ? va > vb : a < b;
                      });
    for (std::size_t j = 0; j < count; ++j) scores[at(order[j], s, speakers)] += amount;
  }
}

TopKSlots topKIndices(const std::vector<float>& scores, int frames, int speakers, int slots,
                      int silenceFrames, int maxIndex) {
  if (slots <= 0) return {};
  const int total = frames * speakers;
  // Flat indices run through all frames of one speaker before the next: with 10 frames, 23 is
  // frame 3 of speaker 2. A frame can thus be picked once for each speaker.
  auto valueOf = [&](int flat) { return scores[at(flat % frames, flat / frames, speakers)]; };
  std::vector<int> candidates(static_cast<std::size_t>(total));
  std::iota(candidates.begin(), candidates.end(), 0);
  const auto chosen = static_cast<std::size_t>(std::min(total, slots));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(chosen),
                    candidates.end(), [&](int a, int b) {
                      const float va = valueOf(a), vb = valueOf(b);
                      return va != vb ? va > vb : a < b;
                    });
  // maxIndex marks an unfilled slot and must exceed every flat index, so that the sort below puts
  // such slots last.
  std::vector<int> picked(static_cast<std::size_t>(slots), maxIndex);
  for (std::size_t j = 0; j < chosen; ++j) {
    if (valueOf(candidates[j]) != kMinusInfinity) picked[j] = candidates[j];
  }
  // Restores time order within each speaker's group after the ranking by score.
  std::sort(picked.begin(), picked.end());
  TopKSlots result{std::vector<int>(picked.size(), 0), std::vector<bool>(picked.size(), true)};
  for (std::size_t j = 0; j < picked.size(); ++j) {
    if (picked[j] == maxIndex) continue;
    const int frame = picked[j] % frames;
    // The reserve sits at the end of the frames: with 10 frames and 2 of silence, flat index 28 is
    // frame 8 and its slot stays disabled.
    if (frame >= frames - silenceFrames) continue;
    result.indices[j] = frame;
    result.disabled[j] = false;
  }
  return result;
}

}  // namespace rivulet::detail

// The scores by which a full speaker cache is compressed: how clearly each cached frame
// speaks for each speaker, which (frame, speaker) pairs are ruled out, the boosts of each
// speaker's best frames, and the choice of the frames that stay. Scores and probabilities
// are frame-major: speaker k of frame i at i × speakers + k.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace rivulet::detail {

// ln(max(p, θ)) − ln(1 − min(max(p, 0), 1 − θ)) + ln 2 + Σ_j ln(1 − min(max(p_j, 0), 1 − θ)).
std::vector<float> logPredScores(const std::vector<float>& preds, int frames, int speakers, float threshold);

// Pairs whose probability is at most 0.5 score −∞; so do non-positive scores of a speaker
// with at least minPositive frames that are both speech and positive.
void disableLowScores(const std::vector<float>& preds, std::vector<float>& scores, int frames, int speakers,
                      int minPositive);

// Adds `amount` to each speaker's k best finite-or-+∞ scores (ties: the earlier frame).
void boostTopKScores(std::vector<float>& scores, int frames, int speakers, int k, float amount);

struct TopKSlots {
  std::vector<int> indices;    // frame of each slot, ascending by (speaker, frame); 0 when disabled
  std::vector<bool> disabled;  // unfilled, −∞ or a silence-reserve frame
};

// The `slots` best (speaker, frame) pairs, ranked by score, ties by speaker-major position.
// Frames at or beyond frames − silenceFrames are the silence reserve and come back disabled.
TopKSlots topKIndices(const std::vector<float>& scores, int frames, int speakers, int slots,
                      int silenceFrames, int maxIndex);

}  // namespace rivulet::detail

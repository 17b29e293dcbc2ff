// Cleans synthesized mono speech in place: a first-order high-pass against rumble, a
// high-shelf de-esser and a first-order low-pass smoother, singly or chained with fixed
// corners (80 Hz, 6 kHz, 10 kHz). Single-precision arithmetic, one pass per filter, no
// allocation. Pure functions of their arguments; the buffer belongs to the caller.
#pragma once

#include <span>

namespace rivulet::AudioPostProcessor {

// Rumble removal; then, when `deEssAmount` is negative (decibels), the de-esser; then,
// when `smoothing` is set, the smoother.
void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount, bool smoothing);
void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz);
// A negative `reductionDb` lowers the band above the corner, a positive one raises it.
void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb);
void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz);

}  // namespace rivulet::AudioPostProcessor

// The seven-stage Kokoro chain: ids and one voice style into 24 kHz audio. Albert encodes
// the ids, PostAlbert predicts per-token durations, Alignment expands the encodings over
// them, Prosody predicts pitch and energy, Noise makes the harmonic source, Vocoder and Tail
// make the waveform. Half-precision stages get half-precision copies. Stateless; the chain
// runs on the calling thread, one stage after another.
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "Rivulet/tts/kokoro/KokoroAneSynthesisResult.hpp"

namespace rivulet {

class KokoroAneModelStore;

namespace KokoroAneSynthesizer {

// Throws KokoroAneError (invalidVoicePack for a style of the wrong length, modelNotLoaded,
// predictionFailed, unexpectedOutputShape, nonFiniteModelOutput, acousticFramesExceedCap)
// and CancellationError between stages.
KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed,
                                    KokoroAneModelStore& store, std::stop_token stop = {});

// Each value rounded to the nearest frame count, an exact half to the even one as the
// publisher's network does, and clamped to 1...2000 frames. Throws
// KokoroAneError(nonFiniteModelOutput) for a NaN or infinite value.
std::vector<std::int32_t> predictedDurations(std::span<const float> durations);

}  // namespace KokoroAneSynthesizer
}  // namespace rivulet

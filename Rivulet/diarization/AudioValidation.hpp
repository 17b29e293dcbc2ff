// Checks of audio (length, silence, emptiness) and of embeddings (finite values, a usable
// norm) before diarization. Pure functions; thread-safe.
#pragma once

#include <span>

#include "Rivulet/diarization/AudioValidationResult.hpp"

namespace rivulet::AudioValidation {

// False for an empty embedding or one holding NaN or an infinity; otherwise true exactly
// when its Euclidean norm exceeds 0.1.
bool validateEmbedding(std::span<const float> embedding);

// Duration is samples / 16000. Issues, in order: "Audio too short (minimum 1 second)"
// below one second, "No audio data" without samples, "Audio too quiet or silent" when the
// RMS energy is below 0.01.
AudioValidationResult validateAudio(std::span<const float> samples);

// Root mean square of the samples; 0 for none.
float calculateRMSEnergy(std::span<const float> samples);

}  // namespace rivulet::AudioValidation

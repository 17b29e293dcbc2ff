// A tiny mel and encoder model pair with the Whisper feature names, written by tests: the
// mel model takes 1600 samples and gives the log10 energy of ten 160-sample frames on 4
// bins [1, 4, 1, 10]; the encoder multiplies the bins by a fixed 8 × 4 weight [1, 8, 1, 10].
#pragma once

#include <filesystem>

namespace susurra::test {

inline constexpr std::int64_t kTinyWindow = 1600;

// Writes "MelSpectrogram.mlmodelc" and "AudioEncoder.mlmodelc" into `folder`.
void writeTinyWhisperModels(const std::filesystem::path& folder);

}  // namespace susurra::test

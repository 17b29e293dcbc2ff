// Audio for the tiny preprocessor-driven recognizer sets: every frame of `frameSamples`
// samples holds one code c as the constant sample c / 64, and the tiny preprocessor gives
// each frame's code (its mean sample × 64, rounded) as the first of its 560 feature values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::testing {

// Samples holding `codes`, one frame each (0 is silence).
std::vector<float> codedSpeech(const std::vector<std::int64_t>& codes, std::int64_t frameSamples);

// What the tiny preprocessor gives for frames holding `codes`: [1, codes, 560] features, each
// frame's code its first value, the others zero; for scripted preprocessors.
platform::MultiArray codedFeatures(const std::vector<std::int64_t>& codes);

// Writes `folder`/<baseName>.mlmodelc: "waveform" [1, N] in, "features" [1, N / frame, 560] out.
void writeCodedPreprocessor(const std::filesystem::path& folder, const std::string& baseName,
                            std::int64_t frameSamples);

// The samples as a 16-bit 16 kHz WAV file at `path`,
// for the file road of the recognizers.
void writeWav(const std::filesystem::path& path, const std::vector<float>& samples);

}  // namespace rivulet::testing

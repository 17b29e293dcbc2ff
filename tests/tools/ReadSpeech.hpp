// Real read speech for the converted-model suites: the recordings of Debian's
// pocketsphinx-testdata, resampled to 16 kHz mono. Plain functions.
#pragma once

#include <filesystem>
#include <vector>

namespace rivulet::testing {

// The package's read-speech recordings, in name order.
std::vector<std::filesystem::path> readSpeechFiles();

// Those recordings one after the other, each after half a second of silence.
std::vector<float> readSpeech();

}  // namespace rivulet::testing

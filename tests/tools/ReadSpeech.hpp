// Real read speech for the converted-model suites: the recordings of Debian's
// pocketsphinx-testdata, resampled to 16 kHz mono, and what their readers said. Plain
// functions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rivulet::testing {

// The package's read-speech recordings, in name order.
std::vector<std::filesystem::path> readSpeechFiles();

// Those recordings one after the other, each after half a second of silence.
std::vector<float> readSpeech();

// A recording with the words its transcription gives.
struct ReadUtterance {
  std::filesystem::path file;
  std::string reference;
};

// Every recording the package transcribes: the read book passages, then the spoken cards.
std::vector<ReadUtterance> transcribedSpeech();

}  // namespace rivulet::testing

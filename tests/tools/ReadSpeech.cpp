#include "tests/tools/ReadSpeech.hpp"

#include <algorithm>

#include "Rivulet/audio/AudioConverter.hpp"

namespace rivulet::testing {

std::vector<std::filesystem::path> readSpeechFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/pocketsphinx/test/data/librivox"))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<float> readSpeech() {
  const AudioConverter converter;
  std::vector<float> samples;
  for (const auto& file : readSpeechFiles()) {
    samples.insert(samples.end(), 8000, 0.0f);
    const std::vector<float> speech = converter.resampleAudioFile(file);
    samples.insert(samples.end(), speech.begin(), speech.end());
  }
  return samples;
}

}  // namespace rivulet::testing

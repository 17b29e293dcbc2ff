/*
 * Finds the installed recordings and reads their transcription files, for suites that need speech
 * with or without its words. One path lists the librivox folder and joins its audio into a single
 * sample buffer; the other parses transcription lines into pairs of recording path and words, and
 * loads no audio.
 */
#include "tests/tools/ReadSpeech.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "Rivulet/audio/AudioConverter.hpp"

namespace rivulet::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kData = "/usr/share/pocketsphinx/test/data";

// "<s> words </s> (name)" lines: the recording name.wav beside the file says the words.
std::vector<ReadUtterance> transcriptions(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string() + " (Debian's pocketsphinx-testdata)");
  // For "<s> a b </s> (x)" the first group is " a b ", spaces kept, and the second is "x", giving
  // x.wav; lines of another shape are skipped.
  static const std::regex line(R"(<s>(.*)</s>\s*\((.+)\))");
  std::vector<ReadUtterance> utterances;
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_search(text, match, line))
      utterances.push_back({file.parent_path() / (match[2].str() + ".wav"), match[1].str()});
  }
  return utterances;
}

}  // namespace

std::vector<fs::path> readSpeechFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(kData) / "librivox"))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  // Directory iteration has no set order, so sorting keeps the joined audio the same on each
  // machine.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<float> readSpeech() {
  const AudioConverter converter;
  std::vector<float> samples;
  for (const auto& file : readSpeechFiles()) {
    // At 16 kHz, 8000 zeros last half a second; a one-second recording thus adds 24000 samples.
    samples.insert(samples.end(), 8000, 0.0f);
    const std::vector<float> speech = converter.resampleAudioFile(file);
    samples.insert(samples.end(), speech.begin(), speech.end());
  }
  return samples;
}

std::vector<ReadUtterance> transcribedSpeech() {
  std::vector<ReadUtterance> utterances = transcriptions(fs::path(kData) / "librivox" / "transcription");
  const std::vector<ReadUtterance> cards = transcriptions(fs::path(kData) / "cards" / "cards.transcription");
  // Cards stay last: the dictation test rotates the final five entries to the front.
  utterances.insert(utterances.end(), cards.begin(), cards.end());
  return utterances;
}

}  // namespace rivulet::testing

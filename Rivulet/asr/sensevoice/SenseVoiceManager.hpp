// The SenseVoice recognizer: 16 kHz mono audio, from a file or as samples, into text.
// Preprocessor, one encoder pass with the manager's language and text-normalization ids,
// greedy CTC collapse, then the model's "<|...|>" tags removed. At most 1800 feature frames
// are recognized; longer input is cut with a warning.
//
// Thread-safe: calls keep their state to themselves and the models' predictions are
// thread-safe. Errors: ASRError(processingFailed) when a model answers without, or with a
// malformed, expected output; model, array and file-conversion errors pass through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/sensevoice/SenseVoiceModels.hpp"

namespace rivulet {

class SenseVoiceManager {
 public:
  // Throws ASRError(processingFailed) when a model of the set is missing.
  SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm);
  // A manager over SenseVoiceModels::downloadAndLoad with the default language (0) and
  // text normalization (15).
  static SenseVoiceManager load(SenseVoiceEncoderPrecision precision,
                                const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  std::string transcribe(const std::filesystem::path& audioFile) const;
  std::string transcribe(const std::vector<float>& audio) const;

  std::int32_t language() const { return language_; }
  std::int32_t textNorm() const { return textNorm_; }

  // Ids without blanks and repeats (a blank separates two equal ids).
  static std::vector<std::int64_t> collapse(const std::vector<std::int64_t>& ids);
  // `text` without any "<|...|>" tag (no "|" inside), spaces and tabs trimmed from both ends.
  static std::string stripTags(const std::string& text);

 private:
  SenseVoiceModels models_;
  std::int32_t language_;
  std::int32_t textNorm_;
};

}  // namespace rivulet

// Language detection for one Whisper main object: one window through the mel and encoder
// stages, then a single decoder step scoring the language tokens. Loads the models first
// when they are not loaded. Thread-safe as far as the stages are.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace susurra {

class ModelLoader;
class SusurraStages;

class LanguageDetector {
 public:
  // The detected language code and the log-probability of every language scored.
  using LanguageDetection = std::pair<std::string, std::map<std::string, float>>;

  // Both are borrowed for the detector's lifetime.
  LanguageDetector(SusurraStages& stages, ModelLoader& models);

  // The first 30 s of every channel of the file, mixed to 16 kHz mono, whatever the
  // object's own channel choice. Throws WhisperError(loadAudioFailed) "Resource path does
  // not exist ..." for a missing file, and the reader's errors.
  static std::vector<float> openingSamples(const std::filesystem::path& audioPath);

  // Throws WhisperError(decodingFailed) "Language detection not supported for this model"
  // for an English-only model, WhisperError(tokenizerUnavailable) without a tokenizer,
  // WhisperError(transcriptionFailed) when a stage gives nothing, and
  // WhisperError(decodingFailed) "Language detection failed" for the decoder's failure.
  LanguageDetection detect(const std::vector<float>& audioArray);

 private:
  SusurraStages& stages_;
  ModelLoader& models_;
};

}  // namespace susurra

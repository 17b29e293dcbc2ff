#include "Quedra/speech/LocalSpeech.hpp"

#include <filesystem>

#include "Quedra/speech/ParakeetEngine.hpp"
#include "Quedra/speech/SpeechEngine.hpp"
#include "Quedra/speech/SpeechError.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::LocalSpeech {
namespace {

// The three compiled models a Whisper model folder holds, each a folder with the
// TorchScript archive and its description.
constexpr const char* kWhisperModels[] = {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc",
                                          "TextDecoder.mlmodelc"};

bool hasWhisperModels(const std::filesystem::path& folder) {
  std::error_code error;
  for (const char* model : kWhisperModels)
    for (const char* file : {"model.pt", "model.json"})
      if (!std::filesystem::is_regular_file(folder / model / file, error)) return false;
  return true;
}

}  // namespace

std::shared_ptr<TranscriptionEngine> load(const std::string& model,
                                          std::function<void(const std::string&)> progress,
                                          std::function<void(double)> onFraction) {
  if (model == kParakeetID) return ParakeetEngine::load(progress, onFraction);
  throw SpeechError(SpeechError::Code::whisperUnavailable);
}

bool isCached(const std::string& model) {
  if (model == kParakeetID) return ParakeetEngine::isCached();
  // A folder that was downloaded but lacks a model would never load; it does not count.
  const auto saved = platform::UserDefaults::standard().string("modelPath." + model);
  return saved && !saved->empty() && hasWhisperModels(*saved);
}

}  // namespace quedra::LocalSpeech

#include "Quedra/speech/whisper/WhisperFamily.hpp"

#include "Quedra/speech/whisper/WhisperEngine.hpp"
#include "Quedra/speech/whisper/WhisperLoader.hpp"

namespace quedra {

bool WhisperFamily::serves(const std::string&) const { return true; }

bool WhisperFamily::isCached(const std::string& model) const {
  // A folder that was downloaded but lacks a model would never load; it does not count.
  return WhisperLoader::folderOnDisk(model).has_value();
}

std::shared_ptr<TranscriptionEngine> WhisperFamily::load(const std::string& model,
                                                         const ProgressText& progress,
                                                         const ProgressFraction& onFraction) const {
  return WhisperLoader::load(model, progress, onFraction);
}

}  // namespace quedra

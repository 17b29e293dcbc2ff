/*
 * Looks up the family of a model id and forwards the call to it with the id, keeping nothing
 * between calls.
 */
#include "Quedra/speech/registry/LocalSpeech.hpp"

#include "Quedra/speech/ModelFamily.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/ModelFamilies.hpp"

namespace quedra::LocalSpeech {

std::shared_ptr<TranscriptionEngine> load(const std::string& model,
                                          std::function<void(const std::string&)> progress,
                                          std::function<void(double)> onFraction) {
  // The family is an object that lives as long as the program, so the reference stays valid
  // throughout a long load; errors pass through uncaught.
  return ModelFamilies::forModel(model).load(model, progress, onFraction);
}

void convertAgain(const std::string& model, std::function<void(const std::string&)> progress,
                  std::function<void(double)> onFraction) {
  ModelFamilies::forModel(model).convertAgain(model, progress, onFraction);
}

bool isCached(const std::string& model) { return ModelFamilies::forModel(model).isCached(model); }

}  // namespace quedra::LocalSpeech

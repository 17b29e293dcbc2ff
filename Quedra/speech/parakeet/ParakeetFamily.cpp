/*
 * Matches one model id and hands the other calls to ParakeetLoader, which does the work and keeps
 * no state here.
 */
#include "Quedra/speech/parakeet/ParakeetFamily.hpp"

#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Quedra/speech/parakeet/ParakeetLoader.hpp"

namespace quedra {

bool ParakeetFamily::serves(const std::string& model) const {
  return model == ParakeetConfiguration::kModelID;
}

// The id goes unread here and below, since the loader knows a single model;
// ModelFamilies::forModel has matched it through `serves` first.
bool ParakeetFamily::isCached(const std::string&) const { return ParakeetLoader::isCached(); }

std::shared_ptr<TranscriptionEngine> ParakeetFamily::load(const std::string&, const ProgressText& progress,
                                                          const ProgressFraction& onFraction) const {
  return ParakeetLoader::load(progress, onFraction);
}

void ParakeetFamily::convertAgain(const std::string&, const ProgressText& progress,
                                  const ProgressFraction& onFraction) const {
  ParakeetLoader::convertAgain(progress, onFraction);
}

}  // namespace quedra

// The Parakeet family: the one model ParakeetConfiguration names, loaded by ParakeetLoader
// into a ParakeetEngine. Stateless; thread-safe.
#pragma once

#include "Quedra/speech/ModelFamily.hpp"

namespace quedra {

class ParakeetFamily final : public ModelFamily {
 public:
  // True for ParakeetConfiguration::kModelID alone.
  bool serves(const std::string& model) const override;
  bool isCached(const std::string& model) const override;
  std::shared_ptr<TranscriptionEngine> load(const std::string& model, const ProgressText& progress,
                                            const ProgressFraction& onFraction) const override;
  void convertAgain(const std::string& model, const ProgressText& progress,
                    const ProgressFraction& onFraction) const override;
};

}  // namespace quedra

// The Whisper family: every model id names a Whisper variant to it, since a variant is
// whatever set the converter makes; ModelFamilies therefore asks it last. Its sets are
// found and loaded by WhisperLoader into a WhisperEngine. Stateless; thread-safe.
#pragma once

#include "Quedra/speech/ModelFamily.hpp"

namespace quedra {

class WhisperFamily final : public ModelFamily {
 public:
  // True for every id.
  bool serves(const std::string& model) const override;
  bool isCached(const std::string& model) const override;
  std::shared_ptr<TranscriptionEngine> load(const std::string& model, const ProgressText& progress,
                                            const ProgressFraction& onFraction) const override;
};

}  // namespace quedra

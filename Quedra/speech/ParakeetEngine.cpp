#include "Quedra/speech/ParakeetEngine.hpp"

#include "Quedra/Error.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"

namespace quedra::ParakeetEngine {

std::shared_ptr<TranscriptionEngine> load(const std::function<void(const std::string&)>& progress,
                                          const std::function<void(double)>&) {
  progress("Preparing Parakeet\u2026 downloading if needed, then loading");
  throw Error("The Parakeet recognizer is not available in this build.");
}

bool isCached() { return false; }

}  // namespace quedra::ParakeetEngine

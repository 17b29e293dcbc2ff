// The English grapheme-to-phoneme model: one word the lexicon does not know into a list
// of phoneme strings, by a character-level encoder-decoder pair with greedy decoding (at
// most 64 steps, the decoder rerun over the whole sequence each step). Its vocabulary
// ("g2p_vocab.json") and models are loaded once, lazily, on the CPU, and kept; a failed
// load is retried on the next call. Thread-safe: calls are served one at a time.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/common/G2PModelLoading.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class G2PModel {
 public:
  static constexpr int maxDecodeSteps = 64;

  struct Options {
    // The model folder; by default the synthesis cache's "Models/kokoro".
    std::optional<std::filesystem::path> folder{};
    G2PLoadFailurePolicy loadFailure = G2PLoadFailurePolicy::raise;
    G2PModelLoader loader{};  // by default platform::Model::load
  };

  // The process-wide instance on the synthesis cache, raising load failures.
  static G2PModel& shared();

  explicit G2PModel(Options options);

  // Loads the vocabulary and both models unless loaded. Throws G2PModelError, TTSError
  // (the cache folder) or platform::ModelError (a model that does not load).
  void ensureModelsAvailable();

  // The phonemes of `word` (its characters looked up as they are, unknown ones as the
  // unknown id), or nothing when the model produced none. Throws what loading throws
  // (unless the policy says to return nothing) and G2PModelError for a failed prediction.
  std::optional<std::vector<std::string>> phonemize(std::string_view word);

 private:
  void loadIfNeeded() QUEDRA_REQUIRES(mutex_);

  Options options_;
  platform::Mutex mutex_;
  std::optional<std::map<std::string, std::int64_t, std::less<>>> graphemeToId_ QUEDRA_GUARDED_BY(mutex_);
  std::optional<std::map<std::int64_t, std::string>> idToPhoneme_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t bosTokenId_ QUEDRA_GUARDED_BY(mutex_) = 1;
  std::int64_t eosTokenId_ QUEDRA_GUARDED_BY(mutex_) = 2;
  std::int64_t unkTokenId_ QUEDRA_GUARDED_BY(mutex_) = 3;
  std::shared_ptr<platform::Model> encoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> decoder_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet

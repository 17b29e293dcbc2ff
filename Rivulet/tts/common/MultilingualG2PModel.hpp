// The multilingual grapheme-to-phoneme model: one word of one of nine languages into its
// phoneme characters, by a byte-level encoder-decoder pair (input: the word's UTF-8 bytes
// behind the language tag, each byte b as id b + 3; output: bytes of the pronunciation)
// with greedy decoding of at most 128 steps. Models are loaded once, lazily, on the CPU,
// and kept; a failed load is retried on the next call. Thread-safe: calls are served one
// at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/common/G2PModelLoading.hpp"
#include "Rivulet/tts/common/MultilingualG2PLanguage.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class MultilingualG2PModel {
 public:
  static constexpr std::int32_t padTokenId = 0;
  static constexpr std::int32_t eosTokenId = 1;
  static constexpr std::int32_t byteOffset = 3;
  static constexpr int maxDecodeSteps = 128;

  struct Options {
    // The model folder; by default the synthesis cache's "Models/kokoro".
    std::optional<std::filesystem::path> folder{};
    G2PLoadFailurePolicy loadFailure = G2PLoadFailurePolicy::raise;
    G2PModelLoader loader{};  // by default platform::Model::load
  };

  // The process-wide instance on the synthesis cache, raising load failures.
  static MultilingualG2PModel& shared();

  explicit MultilingualG2PModel(Options options);

  // Throws MultilingualG2PError, TTSError (the cache folder) or platform::ModelError.
  void ensureModelsAvailable();

  // The pronunciation's characters, horizontal white space left out; nothing when the
  // output is empty or not UTF-8. Throws what loading throws (unless the policy says to
  // return nothing) and MultilingualG2PError for a failed prediction.
  std::optional<std::vector<std::string>> phonemize(std::string_view word, MultilingualG2PLanguage language);

 private:
  void loadIfNeeded() QUEDRA_REQUIRES(mutex_);

  Options options_;
  platform::Mutex mutex_;
  std::shared_ptr<platform::Model> encoder_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<platform::Model> decoder_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet

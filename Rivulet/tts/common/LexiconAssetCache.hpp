// The English pronunciation lexicon ("us_lexicon_cache.json" in a model folder), loaded
// once and cut down to the phoneme inventory of the model that will speak it. An entry
// with a token outside that inventory is dropped whole: keeping the rest of its tokens
// would give the word a wrong pronunciation, while a dropped word still reaches the
// grapheme-to-phoneme model. Each engine owns one instance. Thread-safe: loads and reads
// are serialized by one lock.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class LexiconAssetCache {
 public:
  using Table = std::map<std::string, std::vector<std::string>, std::less<>>;
  struct Lexicons {
    Table word;           // the file's "lower" table
    Table caseSensitive;  // the file's "caseSensitive" table
  };

  static constexpr const char* fileName = "us_lexicon_cache.json";

  LexiconAssetCache() = default;

  // Loads the lexicon from `modelFolder` unless it is loaded already (a loaded cache with an
  // empty case-sensitive table loads again). Throws TTSError(processingFailed): the file is
  // missing or no "lower" entry survives the filter (the cache is left as it was), or the
  // file is unreadable or malformed (the cache is emptied).
  void ensureLoaded(const std::filesystem::path& modelFolder,
                    const std::set<std::string, std::less<>>& allowedTokens);

  // Both tables as they stand (empty before a successful load).
  Lexicons lexicons() const;

 private:
  mutable platform::Mutex mutex_;
  Table wordToPhonemes_ QUEDRA_GUARDED_BY(mutex_);
  Table caseSensitiveWordToPhonemes_ QUEDRA_GUARDED_BY(mutex_);
  bool isLoaded_ QUEDRA_GUARDED_BY(mutex_) = false;
};

}  // namespace rivulet

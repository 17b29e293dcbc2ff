// The Kokoro phoneme vocabulary ("vocab.json": one-character keys to integer ids) and the
// encoding of a phoneme string into the ids the chain takes. Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class KokoroAneVocab {
 public:
  // Keys are user-perceived characters as UTF-8 text.
  using Map = std::map<std::string, std::int32_t, std::less<>>;

  explicit KokoroAneVocab(Map map) : map_(std::move(map)) {}

  // Members whose key is one character and whose value is an integer within 32 bits are
  // kept; others are skipped. Throws KokoroAneError(vocabMissing, vocabParseFailed) or
  // platform::PosixError for an unreadable file.
  static KokoroAneVocab load(const std::filesystem::path& file);

  // [0, ids of the known characters..., 0]. Throws KokoroAneError(phonemeSequenceTooLong)
  // for more than 510 characters.
  std::vector<std::int32_t> encode(std::string_view phonemes) const;

  const Map& map() const { return map_; }

 private:
  Map map_;
};

}  // namespace rivulet

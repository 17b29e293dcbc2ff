// The Kokoro phoneme vocabulary ("vocab.json": one-character keys to integer ids) and the
// encoding of a phoneme string into the ids the chain takes. A character is one code point,
// as the publisher reads its phoneme strings: a combining mark (the nasal tilde U+0303) is
// a character of its own, never part of its base letter's. Immutable; thread-safe.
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
  // Keys are single code points as UTF-8 text.
  using Map = std::map<std::string, std::int32_t, std::less<>>;

  explicit KokoroAneVocab(Map map) : map_(std::move(map)) {}

  // Members whose key is one code point and whose value is an integer within 32 bits are
  // kept; others are skipped. Throws KokoroAneError(vocabMissing, vocabParseFailed) or
  // platform::PosixError for an unreadable file.
  static KokoroAneVocab load(const std::filesystem::path& file);

  // [0, ids of the known characters..., 0]. Throws KokoroAneError(phonemeSequenceTooLong)
  // for more than 510 characters.
  std::vector<std::int32_t> encode(std::string_view phonemes) const;

  // The characters of a phoneme string, known or not: the voice row is chosen by this count.
  static std::size_t characterCount(std::string_view phonemes);

  const Map& map() const { return map_; }

 private:
  Map map_;
};

}  // namespace rivulet
